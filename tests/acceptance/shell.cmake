# The headless runner itself: command line, exit statuses, console text, serial and
# picture outputs, which settings it reads.
# The cases on a GB cartridge run one of the public GB test ROMs.
set(runner_cases unknown_name missing_rom gba_idle save_unwritable)
set(runner_gb_cases header_report bad_arguments stop_not_met serial_out png_gb settings bios_folder)
if(BRINDLECAST_HAVE_TESTROMS)
  list(APPEND runner_cases ${runner_gb_cases})
else()
  list(TRANSFORM runner_gb_cases PREPEND shell_runner_ OUTPUT_VARIABLE runner_left_out)
  testroms_left_out(${runner_left_out})
endif()
foreach(case ${runner_cases})
  add_test(NAME shell_runner_${case}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/shell/runner_case.sh $<TARGET_FILE:brindlecast-headless>
                   ${BRINDLECAST_TESTROMS} ${BRINDLECAST_GBA_TESTROMS} ${CMAKE_CURRENT_BINARY_DIR}/shell_runner/${case}
                   ${case})
  set_tests_properties(shell_runner_${case} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()
