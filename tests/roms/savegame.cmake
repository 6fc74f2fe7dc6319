# savegame.s built twice: an MBC1 cartridge with battery RAM (savegame.gb) and an MBC3
# with a clock and battery RAM (savegame_rtc.gb), both GBC-compatible. The save tests
# and the end-to-end picture tests run them.
find_program(SDASGB_PROGRAM sdasgb)
find_program(SDLDGB_PROGRAM sdldgb)
find_program(MAKEBIN_PROGRAM makebin)
set(SAVEGAME_ROM_DIR ${CMAKE_CURRENT_BINARY_DIR}/roms)
file(MAKE_DIRECTORY ${SAVEGAME_ROM_DIR})

if(SDASGB_PROGRAM AND SDLDGB_PROGRAM AND MAKEBIN_PROGRAM)
  set(SAVEGAME_ROMS_BUILT ON)
  set(src ${CMAKE_CURRENT_LIST_DIR}/savegame.s)
  set(obj ${SAVEGAME_ROM_DIR}/savegame)
  add_custom_command(OUTPUT ${obj}.ihx
                     COMMAND ${SDASGB_PROGRAM} -o ${obj}.rel ${src}
                     COMMAND ${SDLDGB_PROGRAM} -n -i ${obj}.ihx ${obj}.rel
                     DEPENDS ${src}
                     COMMENT "Assembling tests/roms/savegame.s")
  # name; makebin cartridge type
  foreach(rom "savegame;0x03" "savegame_rtc;0x10")
    list(GET rom 0 name)
    list(GET rom 1 type)
    add_custom_command(OUTPUT ${SAVEGAME_ROM_DIR}/${name}.gb
                       COMMAND ${MAKEBIN_PROGRAM} -Z -yc -yt ${type} -ya 1 -yn SAVEGAME ${obj}.ihx
                               ${SAVEGAME_ROM_DIR}/${name}.gb
                       DEPENDS ${obj}.ihx)
    list(APPEND savegame_rom_files ${SAVEGAME_ROM_DIR}/${name}.gb)
  endforeach()
  add_custom_target(savegame_roms ALL DEPENDS ${savegame_rom_files})
else()
  set(SAVEGAME_ROMS_BUILT OFF)
  message(STATUS "sdasgb/sdldgb/makebin not found: the save game test program is not built")
endif()
