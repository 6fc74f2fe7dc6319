# Our own GB test programs for the Super Game Boy and the printer, assembled with
# sdcc's sdasgb/sdldgb and given a GB header by makebin. Without those tools the
# acceptance tests that run them are added as disabled, so ctest lists them.
find_program(SDASGB_PROGRAM sdasgb)
find_program(SDLDGB_PROGRAM sdldgb)
find_program(MAKEBIN_PROGRAM makebin)
set(SGB_TEST_ROM_DIR ${CMAKE_CURRENT_BINARY_DIR}/roms)
file(MAKE_DIRECTORY ${SGB_TEST_ROM_DIR})

if(SDASGB_PROGRAM AND SDLDGB_PROGRAM AND MAKEBIN_PROGRAM)
  set(SGB_TEST_ROMS_BUILT ON)
  # name; makebin header options
  foreach(rom "sgb_border;-ys;-yn;SGBBORDER" "printer;-yn;PRINTER")
    list(GET rom 0 name)
    list(SUBLIST rom 1 -1 header)
    set(src ${CMAKE_CURRENT_LIST_DIR}/${name}.s)
    set(out ${SGB_TEST_ROM_DIR}/${name})
    add_custom_command(OUTPUT ${out}.gb
                       COMMAND ${SDASGB_PROGRAM} -o ${out}.rel ${src}
                       COMMAND ${SDLDGB_PROGRAM} -n -i ${out}.ihx ${out}.rel
                       COMMAND ${MAKEBIN_PROGRAM} -Z ${header} ${out}.ihx ${out}.gb
                       DEPENDS ${src}
                       COMMENT "Assembling tests/roms/${name}.s")
    list(APPEND sgb_test_rom_files ${out}.gb)
  endforeach()
  add_custom_target(sgb_test_roms ALL DEPENDS ${sgb_test_rom_files})
else()
  set(SGB_TEST_ROMS_BUILT OFF)
  message(STATUS "sdasgb/sdldgb/makebin not found: the SGB and printer test programs are not built")
endif()
