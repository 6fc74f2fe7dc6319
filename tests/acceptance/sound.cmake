# Sound end to end. cpu_instrs beeps once its last test has passed: the WAV of the
# run is silent until then and holds a steady tone afterwards (about 29 s in on a
# GBC, 53 s on a DMG).
add_executable(sound_wav_check ${CMAKE_CURRENT_LIST_DIR}/sound/wav_check.cpp)
foreach(run "GBC;20;25" "GB;45;50")
  list(GET run 0 hw)
  list(GET run 1 silent)
  list(GET run 2 tone)
  add_test(NAME sound_cpu_instrs_wav_${hw}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless>
                   -DROM=${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb -DHARDWARE=${hw} -DFRAMES=4000
                   -DWAV=${CMAKE_CURRENT_BINARY_DIR}/sound_cpu_instrs_${hw}.wav
                   -DCHECK=$<TARGET_FILE:sound_wav_check> -DSILENT=${silent} -DTONE=${tone}
                   -P ${CMAKE_CURRENT_LIST_DIR}/sound/run_wav.cmake)
  set_tests_properties(sound_cpu_instrs_wav_${hw} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()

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
