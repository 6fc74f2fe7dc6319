# The SGB and printer test programs of tests/roms/ through the headless runner.
# References checked by eye and against a model of the page when they were made:
# sgb_border.png shows the checkered top and bottom, the flipped diagonals at the
# sides, the red ring round the screen (and over its top left tile) and the screen
# coloured by the three ATTR_BLK sets; printer0.png is the page printer.s describes.
find_program(IMAGEMAGICK_COMPARE compare)
set(SGB_CHECK ${CMAKE_CURRENT_LIST_DIR}/sgb/run_check.cmake)
set(SGB_OUT ${CMAKE_CURRENT_BINARY_DIR}/sgb)
file(MAKE_DIRECTORY ${SGB_OUT})

foreach(hw SGB SGB2)
  add_test(NAME sgb_border_${hw}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${SGB_TEST_ROM_DIR}/sgb_border.gb
                   "-DARGS=--hardware;${hw};--frames;120" -DPNG=${SGB_OUT}/sgb_border_${hw}.png
                   -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/sgb/sgb_border.png -DCOMPARE=${IMAGEMAGICK_COMPARE}
                   -P ${SGB_CHECK})
  list(APPEND sgb_tests sgb_border_${hw})
endforeach()

foreach(hw GB SGB)
  add_test(NAME printer_page_${hw}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${SGB_TEST_ROM_DIR}/printer.gb
                   "-DARGS=--hardware;${hw};--frames;600" -DRUN_DIR=${SGB_OUT}/printer_${hw}
                   -DPNG=${SGB_OUT}/printer_${hw}/screenshots/printer0.png
                   -DEXPECTED=${CMAKE_CURRENT_LIST_DIR}/sgb/printer0.png -DCOMPARE=${IMAGEMAGICK_COMPARE}
                   -P ${SGB_CHECK})
  list(APPEND sgb_tests printer_page_${hw})
endforeach()

set_tests_properties(${sgb_tests} PROPERTIES LABELS acceptance TIMEOUT 120)
if(NOT SGB_TEST_ROMS_BUILT OR NOT IMAGEMAGICK_COMPARE)
  set_tests_properties(${sgb_tests} PROPERTIES DISABLED ON)
endif()
