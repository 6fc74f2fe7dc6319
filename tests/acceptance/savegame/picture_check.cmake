# The whole GB picture against one drawn independently of the renderer: the model
# draws it from the test program's own bytes, the runner runs the program, and
# ImageMagick counts the pixels that differ.
# -D RUNNER= ROM= HARDWARE=GB|GBC MODEL= PYTHON= COMPARE= OUT= (folder)
file(MAKE_DIRECTORY ${OUT})
set(expected ${OUT}/expected_${HARDWARE}.ppm)
set(png ${OUT}/savegame_${HARDWARE}.png)
file(REMOVE ${expected} ${png})
execute_process(COMMAND ${PYTHON} ${MODEL} ${ROM} ${HARDWARE} ${expected} RESULT_VARIABLE model_result)
if(NOT model_result EQUAL 0)
  message(FATAL_ERROR "the model could not draw the picture")
endif()
execute_process(COMMAND ${RUNNER} ${ROM} --hardware ${HARDWARE} --frames 10 --png ${png} --quiet
                RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0 OR NOT EXISTS ${png})
  message(FATAL_ERROR "brindlecast-headless exited with ${result}")
endif()
execute_process(COMMAND ${COMPARE} -metric AE ${expected} ${png} null: RESULT_VARIABLE diff_result
                ERROR_VARIABLE differing)
if(NOT diff_result EQUAL 0)
  message(FATAL_ERROR "${png} differs from the model's ${expected} in ${differing} pixels")
endif()
