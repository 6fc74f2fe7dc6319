# A save state round trip through the headless runner:
#   whole:  N + M frames
#   first:  N frames, --save-state
#   loaded: --load-state, M frames
#   fresh:  M frames from power-on
# then state_compare on their WAV and PNG files. With CORRUPT=ON the state is damaged
# first: the load must be refused with its message (status 1) and the game run on as
# from power-on, so the loaded run equals the fresh one.
# -D RUNNER= ROM= HARDWARE= N= M= OUT= COMPARE= [CORRUPT=ON]
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(common ${ROM} --hardware ${HARDWARE} --quiet)
math(EXPR total "${N} + ${M}")
macro(run name)
  execute_process(COMMAND ${RUNNER} ${common} ${ARGN} RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(${name}_result ${result})
  set(${name}_errors "${errors}")
endmacro()
run(whole --frames ${total} --wav ${OUT}/whole.wav --png ${OUT}/whole.png)
run(first --frames ${N} --wav ${OUT}/first.wav --save-state ${OUT}/state)
run(fresh --frames ${M} --wav ${OUT}/fresh.wav --png ${OUT}/fresh.png)
foreach(r whole first fresh)
  if(NOT ${r}_result EQUAL 0)
    message(FATAL_ERROR "the ${r} run exited with ${${r}_result}: ${${r}_errors}")
  endif()
endforeach()

if(CORRUPT)
  execute_process(COMMAND ${COMPARE} --corrupt ${OUT}/state RESULT_VARIABLE corrupt_result)
  if(NOT corrupt_result EQUAL 0)
    message(FATAL_ERROR "couldn't damage the state file")
  endif()
endif()

run(loaded --load-state ${OUT}/state --frames ${M} --wav ${OUT}/loaded.wav --png ${OUT}/loaded.png)
if(CORRUPT)
  if(NOT loaded_result EQUAL 1 OR NOT loaded_errors MATCHES "state not loaded: The state file is damaged")
    message(FATAL_ERROR "a damaged state was not refused (status ${loaded_result}): ${loaded_errors}")
  endif()
  foreach(f wav png)
    file(SHA256 ${OUT}/loaded.${f} a)
    file(SHA256 ${OUT}/fresh.${f} b)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "after a refused state the game did not run on from power-on (${f} differs)")
    endif()
  endforeach()
  message(STATUS "refused: ${loaded_errors}")
  return()
endif()
if(NOT loaded_result EQUAL 0)
  message(FATAL_ERROR "the loaded run exited with ${loaded_result}: ${loaded_errors}")
endif()
execute_process(COMMAND ${COMPARE} ${OUT}/loaded.wav ${OUT}/whole.wav ${OUT}/loaded.png ${OUT}/whole.png
                        ${OUT}/fresh.wav ${OUT}/fresh.png 1000
                RESULT_VARIABLE compare_result)
if(NOT compare_result EQUAL 0)
  message(FATAL_ERROR "the run from the state differs from the uninterrupted run")
endif()
