# Runs one of our GB test programs through the headless runner and compares the
# picture it leaves with a reference.
# -D RUNNER= ROM= ARGS= (a ;-list of runner options) EXPECTED= COMPARE= (ImageMagick)
#    PNG=      the final picture, written with --png
#    RUN_DIR=  instead: the runner is copied into this fresh folder, so the printer's
#              pages land in RUN_DIR/screenshots numbered from 0; PNG names the page.
set(runner ${RUNNER})
if(RUN_DIR)
  file(REMOVE_RECURSE ${RUN_DIR})
  file(MAKE_DIRECTORY ${RUN_DIR}/screenshots)
  file(COPY ${RUNNER} DESTINATION ${RUN_DIR})
  get_filename_component(runner_name ${RUNNER} NAME)
  set(runner ${RUN_DIR}/${runner_name})
  set(args ${ARGS})
else()
  file(REMOVE ${PNG})
  set(args ${ARGS} --png ${PNG})
endif()
execute_process(COMMAND ${runner} ${ROM} ${args} --quiet RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${result}")
endif()
if(NOT EXISTS ${PNG})
  message(FATAL_ERROR "no picture ${PNG}")
endif()
execute_process(COMMAND ${COMPARE} -metric AE ${EXPECTED} ${PNG} null: RESULT_VARIABLE diff_result
                ERROR_VARIABLE differing)
if(NOT diff_result EQUAL 0)
  message(FATAL_ERROR "${PNG} differs from ${EXPECTED} in ${differing} pixels")
endif()
