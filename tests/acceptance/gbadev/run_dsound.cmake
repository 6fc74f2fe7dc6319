# Runs dsound.gba for 300 frames into a WAV and checks it with the sound checker:
# a steady tone after 1 s, near 256 Hz (the ring is still filling in the first seconds,
# which lowers the pitch in the WAV by about 1 %).
# -D RUNNER= ROM= WAV= CHECK=
file(REMOVE ${WAV})
execute_process(COMMAND ${RUNNER} ${ROM} --frames 300 --quiet --wav ${WAV} RESULT_VARIABLE run_result)
if(NOT run_result EQUAL 0)
  message(FATAL_ERROR "brindlecast-headless exited with ${run_result}")
endif()
execute_process(COMMAND ${CHECK} ${WAV} 300 tone-after:1 RESULT_VARIABLE check_result OUTPUT_VARIABLE out)
message("${out}")
if(NOT check_result EQUAL 0)
  message(FATAL_ERROR "the WAV check failed")
endif()
string(REGEX MATCH "pitch=([0-9]+) Hz" m "${out}")
if(NOT CMAKE_MATCH_1 OR CMAKE_MATCH_1 LESS 245 OR CMAKE_MATCH_1 GREATER 265)
  message(FATAL_ERROR "the sawtooth should sound at about 256 Hz")
endif()
