# savegame.gb's picture on the GB and the GBC, through the headless runner, against the
# picture tests/roms/savegame_picture.py draws from the program's own bytes.
find_program(IMAGEMAGICK_COMPARE compare)
find_package(Python3 COMPONENTS Interpreter)
foreach(hw GB GBC)
  add_test(NAME gb_picture_savegame_${hw}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${SAVEGAME_ROM_DIR}/savegame.gb
                   -DHARDWARE=${hw} -DMODEL=${CMAKE_CURRENT_LIST_DIR}/../roms/savegame_picture.py
                   -DPYTHON=${Python3_EXECUTABLE} -DCOMPARE=${IMAGEMAGICK_COMPARE}
                   -DOUT=${CMAKE_CURRENT_BINARY_DIR}/savegame -P ${CMAKE_CURRENT_LIST_DIR}/savegame/picture_check.cmake)
  set_tests_properties(gb_picture_savegame_${hw} PROPERTIES LABELS acceptance TIMEOUT 120)
  if(NOT SAVEGAME_ROMS_BUILT OR NOT IMAGEMAGICK_COMPARE OR NOT Python3_FOUND)
    set_tests_properties(gb_picture_savegame_${hw} PROPERTIES DISABLED ON)
  endif()
endforeach()
