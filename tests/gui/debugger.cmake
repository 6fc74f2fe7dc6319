# The debugger windows in the desktop program under Xvfb: every window opened from the
# Debug menu (and F11) shows content at its size; F7 steps; one instance each; closing
# the ROM closes them with auto_close_debugger. Pictures stay in debugger_gui/.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
if(BRINDLECAST_HAVE_TESTROMS)
  brindlecast_window_test(debugger_gui_windows 900
    ${CMAKE_CURRENT_LIST_DIR}/debugger.sh $<TARGET_FILE:brindlecast> ${CMAKE_CURRENT_BINARY_DIR}/debugger_gui
    ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb ${BRINDLECAST_GBA_TESTROMS}/ppu/hello.gba
    ${SGB_TEST_ROM_DIR}/sgb_border.gb ${SAVEGAME_ROM_DIR}/savegame.gb ${CMAKE_CURRENT_LIST_DIR}/../roms/savegame_picture.py)
  if(NOT SGB_TEST_ROMS_BUILT OR NOT SAVEGAME_ROMS_BUILT)
    set_tests_properties(debugger_gui_windows PROPERTIES DISABLED ON)
  endif()
else()
  testroms_left_out(debugger_gui_windows)
endif()
