# The desktop program: its window-less rules as unit tests, and the real program under
# Xvfb driven by xdotool.
file(GLOB FRONTEND_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/gui/unit/*.cpp)
add_executable(unit_frontend ${FRONTEND_UNIT_SOURCES})
target_link_libraries(unit_frontend PRIVATE brindlecast_frontend_logic brindlecast_shell
                      brindlecast_platform_headless GTest::gtest GTest::gtest_main)
gtest_discover_tests(unit_frontend PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)

find_program(XVFB_EXECUTABLE Xvfb)
find_program(XDOTOOL_EXECUTABLE xdotool)
find_program(IDENTIFY_EXECUTABLE identify)
find_package(Python3 COMPONENTS Interpreter)
if(XVFB_EXECUTABLE AND XDOTOOL_EXECUTABLE AND IDENTIFY_EXECUTABLE AND Python3_FOUND)
  add_test(NAME gui_desktop
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/gui/desktop_test.sh $<TARGET_FILE:brindlecast>
                   ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb ${CMAKE_CURRENT_BINARY_DIR}/gui_desktop)
  set_tests_properties(gui_desktop PROPERTIES LABELS gui TIMEOUT 300 RUN_SERIAL TRUE)
else()
  message(STATUS "Window tests skipped: they need Xvfb, xdotool, ImageMagick and Python 3")
endif()
