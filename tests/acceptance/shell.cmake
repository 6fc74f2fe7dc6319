# The headless runner itself: command line, exit statuses, console text, serial and
# picture outputs, which settings it reads.
foreach(case header_report unknown_name missing_rom bad_arguments stop_not_met serial_out png_gb
             gba_idle settings bios_folder)
  add_test(NAME shell_runner_${case}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell/runner_case.sh $<TARGET_FILE:brindlecast-headless>
                   ${BRINDLECAST_TESTROMS} ${CMAKE_CURRENT_BINARY_DIR}/shell_runner/${case} ${case})
  set_tests_properties(shell_runner_${case} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()
