# Save states through the headless runner: saved at frame N and loaded, M more frames
# give the picture and the sound of the uninterrupted run (our own GB, GBC, SGB and GBA
# programs, and a public test ROM in GBC mode); a damaged state is refused and the game
# runs on from power-on.
add_executable(state_compare ${CMAKE_CURRENT_LIST_DIR}/states/state_compare.cpp)

function(state_roundtrip_test name rom hardware n m)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${rom}
                   -DHARDWARE=${hardware} -DN=${n} -DM=${m} -DOUT=${CMAKE_CURRENT_BINARY_DIR}/${name}
                   -DCOMPARE=$<TARGET_FILE:state_compare> ${ARGN}
                   -P ${CMAKE_CURRENT_LIST_DIR}/states/run_roundtrip.cmake)
  set_tests_properties(${name} PROPERTIES LABELS acceptance TIMEOUT 300)
endfunction()

# The tone program's score changes through the run (tests/roms/sound_tones.s): frame 100
# is in its first tone, 150 in its second.
if(SOUND_TEST_ROM_BUILT)
  state_roundtrip_test(state_roundtrip_gb ${SOUND_TEST_ROM} GB 100 150)
  state_roundtrip_test(state_roundtrip_gbc ${SOUND_TEST_ROM_GBC} Auto 150 100)
  state_roundtrip_test(state_refused_damaged_gb ${SOUND_TEST_ROM} GB 100 60 -DCORRUPT=ON)
endif()
if(SGB_TEST_ROMS_BUILT)
  state_roundtrip_test(state_roundtrip_sgb ${SGB_TEST_ROM_DIR}/sgb_border.gb SGB 60 120)
endif()
if(GBADEV_ROMS_DIR)
  state_roundtrip_test(state_roundtrip_gba_sound ${GBADEV_ROMS_DIR}/dsound.gba Auto 90 120)
  state_roundtrip_test(state_roundtrip_gba_scene ${GBADEV_ROMS_DIR}/scene.gba Auto 50 80)
  state_roundtrip_test(state_refused_damaged_gba ${GBADEV_ROMS_DIR}/scene.gba Auto 50 30 -DCORRUPT=ON)
endif()
if(BRINDLECAST_HAVE_TESTROMS)
  state_roundtrip_test(state_roundtrip_cpu_instrs_gbc ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb GBC 900 400)
else()
  testroms_left_out(state_roundtrip_cpu_instrs_gbc)
endif()
