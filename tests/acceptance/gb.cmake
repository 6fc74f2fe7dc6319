# Public GB CPU test ROMs through the headless runner: each prints its verdict on the
# link port, and the runner exits 0 only when the pass text appears in time.
if(NOT BRINDLECAST_HAVE_TESTROMS)
  testroms_left_out(gb_cpu_instrs_GB gb_cpu_instrs_GBC gb_instr_timing_GB gb_instr_timing_GBC
                    gb_mem_timing_01_GB gb_mem_timing_02_GB gb_mem_timing_03_GB
                    gb_mem_timing_01_GBC gb_mem_timing_02_GBC gb_mem_timing_03_GBC
                    gb_mem_timing2_01_GB gb_mem_timing2_02_GB gb_mem_timing2_03_GB
                    gb_mem_timing2_01_GBC gb_mem_timing2_02_GBC gb_mem_timing2_03_GBC
                    gb_halt_bug_GB gb_halt_bug_GBC)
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

# When within an instruction each memory access happens. mem_timing reports on the
# link port; mem_timing-2 leaves its result in cartridge RAM: 0x00 at A000 then the
# signature DE B0 61 is a pass.
set(mem_timing_names 01-read_timing 02-write_timing 03-modify_timing)
foreach(hw GB GBC)
  foreach(name ${mem_timing_names})
    string(SUBSTRING ${name} 0 2 n)
    add_test(NAME gb_mem_timing_${n}_${hw}
             COMMAND brindlecast-headless ${BRINDLECAST_TESTROMS}/gb/blargg/mem_timing/${name}.gb
                     --hardware ${hw} --until-serial "Passed" --frames 600 --quiet)
    add_test(NAME gb_mem_timing2_${n}_${hw}
             COMMAND brindlecast-headless ${BRINDLECAST_TESTROMS}/gb/blargg/mem_timing-2/${name}.gb
                     --hardware ${hw} --frames 600 --quiet --dump A000:4)
    set_tests_properties(gb_mem_timing2_${n}_${hw} PROPERTIES PASS_REGULAR_EXPRESSION "A000: 00 DE B0 61")
    set_tests_properties(gb_mem_timing_${n}_${hw} gb_mem_timing2_${n}_${hw} PROPERTIES LABELS acceptance
                         TIMEOUT 120)
  endforeach()
  # The HALT bug test has no cartridge RAM: its verdict is the text it leaves in the
  # background map (character codes are tile numbers), "Passed" or "Failed".
  add_test(NAME gb_halt_bug_${hw}
           COMMAND brindlecast-headless ${BRINDLECAST_TESTROMS}/gb/blargg/halt_bug.gb
                   --hardware ${hw} --frames 600 --quiet --dump 9800:576)
  set_tests_properties(gb_halt_bug_${hw} PROPERTIES LABELS acceptance TIMEOUT 120
                       PASS_REGULAR_EXPRESSION "50 61 73 73 65 64"
                       FAIL_REGULAR_EXPRESSION "46 61 69 6C 65 64")
endforeach()
