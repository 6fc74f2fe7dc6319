# Runs a ROM through the headless runner and checks that the picture it leaves is one
# colour (or has none of it). -D RUNNER= ROM= ARGS= (a ;-list of runner options) PNG=
# COLOUR=RRGGBB or !RRGGBB CHECK=
file(REMOVE ${PNG})
execute_process(COMMAND ${RUNNER} ${ROM} ${ARGS} --png ${PNG} --quiet RESULT_VARIABLE result
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${result}")
endif()
execute_process(COMMAND ${CHECK} ${PNG} ${COLOUR} RESULT_VARIABLE check_result)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "${PNG} fails the colour check ${COLOUR}")
endif()
