# Our own GB joypad test program (the screen shows the buttons held), assembled with
# sdasgb/sdldgb and given a GB header by makebin. Without those tools the window test
# that reads it is added as disabled.
find_program(JOYPAD_SDASGB sdasgb)
find_program(JOYPAD_SDLDGB sdldgb)
find_program(JOYPAD_MAKEBIN makebin)
set(JOYPAD_TEST_ROM ${CMAKE_CURRENT_BINARY_DIR}/roms/joypad_show.gb)
if(JOYPAD_SDASGB AND JOYPAD_SDLDGB AND JOYPAD_MAKEBIN)
  set(JOYPAD_TEST_ROM_BUILT ON)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/roms/joypad_show)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/roms)
  add_custom_command(OUTPUT ${out}.gb
                     COMMAND ${JOYPAD_SDASGB} -o ${out}.rel ${CMAKE_CURRENT_LIST_DIR}/joypad_show.s
                     COMMAND ${JOYPAD_SDLDGB} -n -i ${out}.ihx ${out}.rel
                     COMMAND ${JOYPAD_MAKEBIN} -Z -yn JOYPADSHOW ${out}.ihx ${out}.gb
                     DEPENDS ${CMAKE_CURRENT_LIST_DIR}/joypad_show.s
                     COMMENT "Assembling tests/roms/joypad_show.s")
  add_custom_target(joypad_test_roms ALL DEPENDS ${out}.gb)
else()
  set(JOYPAD_TEST_ROM_BUILT OFF)
  message(STATUS "sdasgb/sdldgb/makebin not found: the joypad test program is not built")
endif()
