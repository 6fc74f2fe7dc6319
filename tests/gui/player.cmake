# What a player uses besides the menus of old: a game controller and a dropped file
# (given by tests/gui/test_input.c, preloaded into the program), key bindings kept across a restart, the recent list,
# ROMs in archives, fullscreen with a whole-multiple picture, the Configuration
# window's buttons and keys, menus from the keyboard. Our joypad program shows the
# buttons the game sees (tests/roms/joypad_show.s).
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
pkg_check_modules(GUI_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GUI_LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
add_library(gui_test_input MODULE ${CMAKE_CURRENT_LIST_DIR}/test_input.c)
target_link_libraries(gui_test_input PRIVATE PkgConfig::GUI_SDL2 ${CMAKE_DL_LIBS})
set_target_properties(gui_test_input PROPERTIES PREFIX "")
add_executable(gui_make_archive ${CMAKE_CURRENT_LIST_DIR}/make_archive.cpp)
target_link_libraries(gui_make_archive PRIVATE PkgConfig::GUI_LIBARCHIVE)
brindlecast_window_test(gui_player 420
  ${CMAKE_CURRENT_LIST_DIR}/player.sh $<TARGET_FILE:brindlecast> ${JOYPAD_TEST_ROM}
  ${CMAKE_CURRENT_BINARY_DIR}/gui_player $<TARGET_FILE:gui_test_input> $<TARGET_FILE:gui_make_archive>)
if(NOT JOYPAD_TEST_ROM_BUILT)
  set_tests_properties(gui_player PROPERTIES DISABLED ON)
endif()
