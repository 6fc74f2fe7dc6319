# Public GB CPU test ROMs through the headless runner: each prints its verdict on the
# link port, and the runner exits 0 only when the pass text appears in time.
if(NOT BRINDLECAST_HAVE_TESTROMS)
  testroms_left_out(gb_cpu_instrs_GB gb_cpu_instrs_GBC gb_instr_timing_GB gb_instr_timing_GBC)
  return()
endif()
foreach(hw GB GBC)
  add_test(NAME gb_cpu_instrs_${hw}
           COMMAND brindlecast-headless ${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs.gb
                   --hardware ${hw} --until-serial "Passed all tests" --frames 4000 --quiet)
  add_test(NAME gb_instr_timing_${hw}
           COMMAND brindlecast-headless ${BRINDLECAST_TESTROMS}/gb/blargg/instr_timing.gb
                   --hardware ${hw} --until-serial "Passed" --frames 1000 --quiet)
  set_tests_properties(gb_cpu_instrs_${hw} gb_instr_timing_${hw} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()
