# Runs dsound.gba for 300 frames into a WAV and checks it with the sound checker:
# sound from the start (nothing needs to be silent), a steady tone after 1 s.
# -D RUNNER= ROM= WAV= CHECK=
file(REMOVE ${WAV})
execute_process(COMMAND ${RUNNER} ${ROM} --frames 300 --quiet --wav ${WAV} RESULT_VARIABLE run_result)
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${run_result}")
endif()
execute_process(COMMAND ${CHECK} ${WAV} 300 0 1 RESULT_VARIABLE check_result OUTPUT_VARIABLE out)
message("${out}")
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the WAV check failed")
endif()
string(REGEX MATCH "pitch=([0-9]+) Hz" m "${out}")
if(NOT CMAKE_MATCH_1 OR CMAKE_MATCH_1 LESS 245 OR CMAKE_MATCH_1 GREATER 265)
  message(FATAL_ERROR "the sawtooth should sound at about 256 Hz")
endif()
