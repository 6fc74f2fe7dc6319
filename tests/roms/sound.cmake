# Our own GB sound test program, assembled with sdcc's sdasgb/sdldgb and given a GB
# header by makebin. Without those tools the acceptance test that plays it is added
# as disabled (tests/acceptance/sound.cmake), so ctest lists it.
find_program(SOUND_SDASGB sdasgb)
find_program(SOUND_SDLDGB sdldgb)
find_program(SOUND_MAKEBIN makebin)
set(SOUND_TEST_ROM ${CMAKE_CURRENT_BINARY_DIR}/roms/sound_tones.gb)
# The same program with the colour flag, so it runs in GBC mode (the save state tests).
set(SOUND_TEST_ROM_GBC ${CMAKE_CURRENT_BINARY_DIR}/roms/sound_tones_gbc.gb)
if(SOUND_SDASGB AND SOUND_SDLDGB AND SOUND_MAKEBIN)
  set(SOUND_TEST_ROM_BUILT ON)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/roms/sound_tones)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/roms)
  add_custom_command(OUTPUT ${out}.gb ${out}_gbc.gb
                     COMMAND ${SOUND_SDASGB} -o ${out}.rel ${CMAKE_CURRENT_LIST_DIR}/sound_tones.s
                     COMMAND ${SOUND_SDLDGB} -n -i ${out}.ihx ${out}.rel
                     COMMAND ${SOUND_MAKEBIN} -Z -yn SOUNDTONES ${out}.ihx ${out}.gb
                     COMMAND ${SOUND_MAKEBIN} -Z -yc -yn SOUNDTONES ${out}.ihx ${out}_gbc.gb
                     DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sound_tones.s
                     COMMENT "Assembling tests/roms/sound_tones.s")
  add_custom_target(sound_test_roms ALL DEPENDS ${out}.gb ${out}_gbc.gb)
else()
  set(SOUND_TEST_ROM_BUILT OFF)
  message(STATUS "sdasgb/sdldgb/makebin not found: the sound test program is not built")
endif()
