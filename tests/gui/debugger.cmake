# The debugger windows in the desktop program under Xvfb: every window opened from the
# Debug menu (and F11) shows content at its size; F7 steps; one instance each; closing
# the ROM closes them with auto_close_debugger. Screenshots stay in debugger_gui/.
find_program(DEBUGGER_XVFB_RUN xvfb-run)
find_program(DEBUGGER_XDOTOOL xdotool)
find_program(DEBUGGER_IMPORT import)
add_test(NAME debugger_gui_windows
         COMMAND ${DEBUGGER_XVFB_RUN} -a -s "-screen 0 1600x1000x24" ${CMAKE_CURRENT_LIST_DIR}/debugger.sh
                 $<TARGET_FILE:brindlecast> ${CMAKE_CURRENT_BINARY_DIR}/debugger_gui
                 ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb
                 ${BRINDLECAST_TESTROMS}/gba/gba-tests/ppu/hello.gba
                 ${SGB_TEST_ROM_DIR}/sgb_border.gb)
set_tests_properties(debugger_gui_windows PROPERTIES LABELS gui TIMEOUT 240)
if(NOT DEBUGGER_XVFB_RUN OR NOT DEBUGGER_XDOTOOL OR NOT DEBUGGER_IMPORT OR NOT SGB_TEST_ROMS_BUILT)
  set_tests_properties(debugger_gui_windows PROPERTIES DISABLED ON)
endif()
