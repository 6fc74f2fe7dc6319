# The desktop program's sound end to end: under Xvfb with SDL's disk audio driver it
# plays our score (tests/roms/sound_tones.s); the file SDL wrote must hold its tones.
find_program(SOUND_XVFB_RUN xvfb-run)
find_program(SOUND_XDOTOOL xdotool)
add_test(NAME sound_gui_disk_audio
         COMMAND ${SOUND_XVFB_RUN} -a -s "-screen 0 1024x768x24" ${CMAKE_CURRENT_LIST_DIR}/sound_gui.sh
                 $<TARGET_FILE:brindlecast> ${SOUND_TEST_ROM} ${CMAKE_CURRENT_BINARY_DIR}/sound_gui.raw
                 $<TARGET_FILE:sound_wav_check>)
set_tests_properties(sound_gui_disk_audio PROPERTIES LABELS gui TIMEOUT 60)
if(NOT SOUND_XVFB_RUN OR NOT SOUND_XDOTOOL OR NOT SOUND_TEST_ROM_BUILT)
  set_tests_properties(sound_gui_disk_audio PROPERTIES DISABLED ON)
endif()
