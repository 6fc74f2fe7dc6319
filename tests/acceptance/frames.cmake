# Frame boundaries: a frame ends at the start of V-blank, so a button the game reads in
# that V-blank shows in the very next frame handed out. With A held from frame 100 on,
# the picture after 100 frames still shows no black and after 101 frames is all black
# (the programs are in tests/roms/frames/).
add_executable(png_colour_check ${CMAKE_CURRENT_LIST_DIR}/frames/png_colour_check.cpp)
target_link_libraries(png_colour_check PRIVATE PNG::PNG)
set(frames_check ${CMAKE_CURRENT_LIST_DIR}/frames/run_colour.cmake)
set(frames_pictures ${CMAKE_CURRENT_BINARY_DIR}/frames)
file(MAKE_DIRECTORY ${frames_pictures})

function(frames_input_test name rom hardware)
  set(tests)
  foreach(case "released;100;!000000" "pressed;101;000000")
    list(GET case 0 what)
    list(GET case 1 frames)
    list(GET case 2 colour)
    set(test frames_input_${name}_${what})
    add_test(NAME ${test}
             COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${rom}
                     "-DARGS=${hardware};--keys;100:A;--frames;${frames}" -DPNG=${frames_pictures}/${test}.png
                     -DCOLOUR=${colour} -DCHECK=$<TARGET_FILE:png_colour_check> -P ${frames_check})
    list(APPEND tests ${test})
  endforeach()
  set_tests_properties(${tests} PROPERTIES LABELS acceptance TIMEOUT 60)
  if(NOT rom)
    set_tests_properties(${tests} PROPERTIES DISABLED ON)
  endif()
endfunction()

foreach(hw GB GBC GBA)
  frames_input_test(gb_${hw} "${FRAMES_GB_ROM}" "--hardware;${hw}")
endforeach()
frames_input_test(gba "${FRAMES_GBA_ROM}" "")
