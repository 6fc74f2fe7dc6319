# The desktop program: its window-less rules as unit tests, and the real program under
# Xvfb driven by xdotool.
include(${CMAKE_CURRENT_LIST_DIR}/common.cmake)
file(GLOB FRONTEND_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/unit/*.cpp)
add_executable(unit_frontend ${FRONTEND_UNIT_SOURCES})
target_link_libraries(unit_frontend PRIVATE brindlecast_frontend_logic brindlecast_shell
                      brindlecast_platform_headless GTest::gtest GTest::gtest_main)
gtest_discover_tests(unit_frontend PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

if(BRINDLECAST_HAVE_TESTROMS)
  brindlecast_window_test(gui_desktop 540
    ${CMAKE_CURRENT_LIST_DIR}/desktop_test.sh $<TARGET_FILE:brindlecast>
    ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb ${CMAKE_CURRENT_BINARY_DIR}/gui_desktop)
else()
  testroms_left_out(gui_desktop)
endif()

# The save paths of the desktop program, with our own battery and clock cartridges.
if(SAVEGAME_ROMS_BUILT AND Python3_FOUND)
  brindlecast_window_test(gui_saves 600
    ${CMAKE_CURRENT_LIST_DIR}/saves.sh $<TARGET_FILE:brindlecast> ${SAVEGAME_ROM_DIR}/savegame.gb
    ${SAVEGAME_ROM_DIR}/savegame_rtc.gb ${CMAKE_CURRENT_LIST_DIR}/../roms/savegame_picture.py
    ${CMAKE_CURRENT_BINARY_DIR}/gui_saves)
else()
  brindlecast_window_test(gui_saves 600 ${CMAKE_CURRENT_LIST_DIR}/saves.sh)
  set_tests_properties(gui_saves PROPERTIES DISABLED ON)
endif()

# Save states, their message, frame advance and rewind, on our animated GBA program.
if(GBADEV_ROMS_DIR)
  brindlecast_window_test(gui_states 420
    ${CMAKE_CURRENT_LIST_DIR}/states_test.sh $<TARGET_FILE:brindlecast> $<TARGET_FILE:brindlecast-headless>
    ${GBADEV_ROMS_DIR}/scene.gba ${CMAKE_CURRENT_BINARY_DIR}/gui_states)
endif()
