# Sound end to end through the headless runner's --wav (the stream as a sound card
# would play it, about 0.1-0.2 s behind the machine: three queued buffers plus the
# ring's backlog). Checks are given to sound_wav_check, comma-separated.
add_executable(sound_wav_check ${CMAKE_CURRENT_LIST_DIR}/sound/wav_check.cpp)

function(sound_wav_test name rom hardware frames checks)
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${rom}
                   -DHARDWARE=${hardware} -DFRAMES=${frames} -DWAV=${CMAKE_CURRENT_BINARY_DIR}/${name}.wav
                   -DCHECK=$<TARGET_FILE:sound_wav_check> -DCHECKS=${checks}
                   -P ${CMAKE_CURRENT_LIST_DIR}/sound/run_wav.cmake)
  set_tests_properties(${name} PROPERTIES LABELS acceptance TIMEOUT 120)
endfunction()

# cpu_instrs beeps once its last test has passed (about 29 s in on a GBC, 53 s on a
# DMG): silent until then, a steady tone afterwards, silent again at the end.
if(BRINDLECAST_HAVE_TESTROMS)
  sound_wav_test(sound_cpu_instrs_wav_GBC ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb GBC 4000
                 "silent:0:20,tone-after:25,silent:40:66.9")
  sound_wav_test(sound_cpu_instrs_wav_GB ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb GB 4000
                 "silent:0:45,tone-after:50,silent:60:66.9")
else()
  testroms_left_out(sound_cpu_instrs_wav_GBC sound_cpu_instrs_wav_GB)
endif()

# Our score (tests/roms/sound_tones.s): pitch and level of the two squares at the
# default volume 64 (a swing of 30 x 8 x 111 / 2), channel 1's length expiry after 1/4 s,
# noise, NR52.
set(tones_checks "silent:0:0.55,tone:0.9:1.45:439:13320,silent:1.8:2.05,tone:2.15:2.33:259:13320")
string(APPEND tones_checks ",silent:2.5:3.55,noise:3.75:4.0,silent:4.3:4.55")
# The 4096 Hz square: band-limited, none of its partials above 11025 Hz folds back.
string(APPEND tones_checks ",tone:4.7:5.5:4096,clean:4.7:5.5:4096:90,silent:5.8:6.5")
sound_wav_test(sound_tones_wav ${SOUND_TEST_ROM} GB 400 "${tones_checks}")
if(NOT SOUND_TEST_ROM_BUILT)
  set_tests_properties(sound_tones_wav PROPERTIES DISABLED ON)
endif()

# The SDL audio device alone, with the disk driver (the stream lands in a file, in
# order and complete) and the dummy driver.
pkg_check_modules(SOUND_SDL2 QUIET IMPORTED_TARGET sdl2)
if(SOUND_SDL2_FOUND)
  add_executable(sound_sdl_device_check ${CMAKE_CURRENT_LIST_DIR}/sound/sdl_device_check.cpp
                 ${BRINDLECAST_ROOT}/frontend/audio_sdl.cpp)
  target_include_directories(sound_sdl_device_check PRIVATE ${BRINDLECAST_ROOT})
  target_link_libraries(sound_sdl_device_check PRIVATE PkgConfig::SOUND_SDL2)
  add_test(NAME sound_sdl_device_disk
           COMMAND sound_sdl_device_check disk ${CMAKE_CURRENT_BINARY_DIR}/sound_sdl_disk.raw)
  add_test(NAME sound_sdl_device_dummy COMMAND sound_sdl_device_check dummy)
  set_tests_properties(sound_sdl_device_disk sound_sdl_device_dummy PROPERTIES LABELS acceptance TIMEOUT 30)
endif()

# blargg's dmg_sound singles on a DMG: each leaves its result in battery RAM.
set(dmg_sound_singles "01-registers" "02-len ctr" "03-trigger" "04-sweep" "05-sweep details"
    "06-overflow on trigger" "07-len sweep period sync" "08-len ctr during power" "09-wave read while on"
    "10-wave trigger while on" "11-regs after power" "12-wave write while on")
foreach(single ${dmg_sound_singles})
  string(SUBSTRING "${single}" 0 2 number)
  set(name sound_dmg_sound_${number})
  if(BRINDLECAST_HAVE_TESTROMS)
    add_test(NAME ${name}
             COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless>
                     "-DROM=${BRINDLECAST_TESTROMS}/gb/blargg/dmg_sound/${single}.gb" -DHARDWARE=GB -DFRAMES=1500
                     -DDIR=${CMAKE_CURRENT_BINARY_DIR}/${name} -P ${CMAKE_CURRENT_LIST_DIR}/sound/run_sram.cmake)
    set_tests_properties(${name} PROPERTIES LABELS acceptance TIMEOUT 120)
  else()
    testroms_left_out(${name})
  endif()
endforeach()
