# The installed program from a read-only folder keeps its settings and screenshots
# in the user's folders.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
brindlecast_window_test(gui_installed 300
  ${CMAKE_CURRENT_LIST_DIR}/installed_test.sh ${CMAKE_BINARY_DIR} ${BRINDLECAST_GBA_TESTROMS}/ppu/hello.gba
  ${CMAKE_CURRENT_BINARY_DIR}/gui_installed)
