# Runs the headless runner and checks that it exited 0 (the stop condition was met)
# and printed the expected register line.
#   -DRUNNER=... -DROM=... -DARGS=a;b;c -DREGS=r12=00000000
execute_process(COMMAND ${RUNNER} ${ROM} ${ARGS}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "runner exited with ${status}\n${out}\n${err}")
endif()
string(FIND "${out}" "${REGS}\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "expected ${REGS}\n${out}")
endif()
