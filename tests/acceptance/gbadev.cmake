# GBA picture, save memory: public test ROMs through the headless runner.
add_executable(gbadev_png_diff ${CMAKE_CURRENT_LIST_DIR}/gbadev/png_diff.cpp)
target_link_libraries(gbadev_png_diff PRIVATE PNG::PNG)
set(GBADEV_CHECK ${CMAKE_CURRENT_LIST_DIR}/gbadev/run_check.cmake)
set(GBADEV_TESTS ${BRINDLECAST_GBA_TESTROMS})
set(GBADEV_OUT ${CMAKE_CURRENT_BINARY_DIR}/gbadev)
file(MAKE_DIRECTORY ${GBADEV_OUT})

# The save ROMs end in their final loop with r12 = 0. They run from a copy so that
# the save file the run writes lands in the build tree; each starts without one. The
# contents (MD5) are those a passing run leaves: SRAM with the test's twelve written
# bytes, 128 KB flash with 01 at 0x100 and 02 at 0x10100, the rest erased (0xFF). A
# second run reads that save back and must pass again; SRAM, which the test does not
# erase, must also carry bytes put into the file between the runs.
foreach(case "sram;32768;69493b1bfbdd79b3c4e7cd5174132972;1" "flash64;65536;ecb99e6ffea7be1e5419350f725da86b;0"
             "flash128;131072;396bdb08e1328e3dd01b7eb3c68db39c;0" "none;32768;3df7b33399422731e8e5615785c0536d;1")
  list(GET case 0 name)
  list(GET case 1 size)
  list(GET case 2 md5)
  list(GET case 3 marker)
  configure_file(${GBADEV_TESTS}/save/${name}.gba ${GBADEV_OUT}/${name}.gba COPYONLY)
  add_test(NAME gba_save_${name}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBADEV_OUT}/${name}.gba
                   "-DARGS=--until-idle;--print-regs;--save" -DREGS=r12=00000000
                   -DSAVE=${GBADEV_OUT}/${name}.sav -DSAVE_SIZE=${size} -DSAVE_MD5=${md5} -DSAVE_MARKER=${marker}
                   -P ${GBADEV_CHECK})
  set_tests_properties(gba_save_${name} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()

# Pictures: compared with references of our own, checked by eye when they were made
# (hello shows its text, shades 16 steps of blue, stripes 8-pixel columns, arm its
# "All tests passed" screen).
foreach(case "ppu/hello;30" "ppu/shades;30" "ppu/stripes;30" "arm/arm;300")
  list(GET case 0 rom)
  list(GET case 1 frames)
  get_filename_component(name ${rom} NAME)
  add_test(NAME gba_picture_${name}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBADEV_TESTS}/${rom}.gba
                   "-DARGS=--frames;${frames}" -DPNG=${GBADEV_OUT}/${name}.png
                   -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/gbadev/${name}.png -DDIFF=$<TARGET_FILE:gbadev_png_diff>
                   -P ${GBADEV_CHECK})
  set_tests_properties(gba_picture_${name} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()

# Our own programs (tests/roms/gbadev.cmake). layers draws a still picture whose
# every part was checked by eye (its source lists them); scene is the renderer's
# busiest case (four scrolling layers, 128 objects, blending), kept as a regression
# picture at frame 60, and affine its rotating counterpart (both affine layers, 64
# affine objects; its source says what shows); dsound streams a 256 Hz sawtooth from ROM through DMA 1 into
# FIFO A, which must come out of --wav as a steady tone.
if(GBADEV_ROMS_DIR)
  foreach(case "layers;10" "scene;60" "affine;60")
    list(GET case 0 name)
    list(GET case 1 frames)
    add_test(NAME gba_picture_own_${name}
             COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBADEV_ROMS_DIR}/${name}.gba
                     "-DARGS=--frames;${frames}" -DPNG=${GBADEV_OUT}/own_${name}.png
                     -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/gbadev/${name}.png -DDIFF=$<TARGET_FILE:gbadev_png_diff>
                     -P ${GBADEV_CHECK})
    set_tests_properties(gba_picture_own_${name} PROPERTIES LABELS acceptance TIMEOUT 120)
  endforeach()
  add_test(NAME gba_sound_dsound_wav
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBADEV_ROMS_DIR}/dsound.gba
                   -DWAV=${GBADEV_OUT}/dsound.wav -DCHECK=$<TARGET_FILE:sound_wav_check>
                   -P ${CMAKE_CURRENT_LIST_DIR}/gbadev/run_dsound.cmake)
  set_tests_properties(gba_sound_dsound_wav PROPERTIES LABELS acceptance TIMEOUT 120)
endif()
