# Runs the headless runner with --wav, then the checker on the file it wrote.
# -D RUNNER= ROM= HARDWARE= FRAMES= WAV= CHECK= CHECKS=<checks separated by ;>
file(REMOVE ${WAV})
execute_process(COMMAND ${RUNNER} ${ROM} --hardware ${HARDWARE} --frames ${FRAMES} --quiet --wav ${WAV}
                RESULT_VARIABLE run_result)
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${run_result}")
endif()
string(REPLACE "," ";" check_list "${CHECKS}")
execute_process(COMMAND ${CHECK} ${WAV} ${FRAMES} ${check_list} RESULT_VARIABLE check_result)
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the WAV check failed")
endif()
