# The desktop program's sound end to end: under Xvfb with SDL's disk audio driver it
# plays our score (tests/roms/sound_tones.s); the file SDL wrote must hold its tones.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
brindlecast_window_test(sound_gui_disk_audio 300
  ${CMAKE_CURRENT_LIST_DIR}/sound_gui.sh $<TARGET_FILE:brindlecast> ${SOUND_TEST_ROM}
  ${CMAKE_CURRENT_BINARY_DIR}/sound_gui $<TARGET_FILE:sound_wav_check>)
if(NOT SOUND_TEST_ROM_BUILT)
  set_tests_properties(sound_gui_disk_audio PROPERTIES DISABLED ON)
endif()
