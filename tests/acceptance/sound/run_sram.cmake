# Runs a test ROM that reports in its battery RAM (blargg's dmg_sound singles): a copy
# of the ROM in a folder of its own, run with --save, then the .sav's first bytes must
# be 00 (passed) and the signature DE B0 61. Prints the ROM's text from $A004.
# -D RUNNER= ROM= HARDWARE= FRAMES= DIR=
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
configure_file(${ROM} ${DIR}/test.gb COPYONLY)
execute_process(COMMAND ${RUNNER} ${DIR}/test.gb --hardware ${HARDWARE} --frames ${FRAMES} --save --quiet
                RESULT_VARIABLE run_result)
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${run_result}")
endif()
if(NOT EXISTS ${DIR}/test.sav)
  message(FATAL_ERROR "no battery RAM file was written")
endif()
file(READ ${DIR}/test.sav head LIMIT 4 HEX)
file(READ ${DIR}/test.sav text OFFSET 4 LIMIT 600)
message("${text}")
if(NOT head STREQUAL "00deb061")
  message(FATAL_ERROR "result bytes ${head}, not 00deb061 (passed)")
endif()
