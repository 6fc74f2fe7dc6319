# Our own GB timing test programs (tests/roms/timing/*.s), assembled with sdcc's
# sdasgb/sdldgb and given a header by makebin. Each ends at ld b,b with the register
# pattern of a pass (3 5 8 13 21 34) or of a failure (42 in each), which the runner
# reports with --until-breakpoint --print-regs. Without the tools the tests are added
# as disabled, so ctest lists them.
find_program(TIMING_SDASGB sdasgb)
find_program(TIMING_SDLDGB sdldgb)
find_program(TIMING_MAKEBIN makebin)
set(TIMING_ROM_DIR ${CMAKE_CURRENT_BINARY_DIR}/roms/timing)
file(MAKE_DIRECTORY ${TIMING_ROM_DIR})

# program:the models it runs on
set(timing_programs
    breakpoint:GB:GBC
    access:GB:GBC
    timer:GB:GBC
    interrupts:GB:GBC
    halt:GB:GBC
    oam_dma:GB:GBC
)

set(timing_pass "b=03 c=05 d=08 e=0D h=15 l=22")
set(timing_built OFF)
if(TIMING_SDASGB AND TIMING_SDLDGB AND TIMING_MAKEBIN)
  set(timing_built ON)
endif()
foreach(row ${timing_programs})
  string(REPLACE ":" ";" entry ${row})
  list(GET entry 0 name)
  list(SUBLIST entry 1 -1 models)
  set(src ${CMAKE_CURRENT_LIST_DIR}/timing/${name}.s)
  set(out ${TIMING_ROM_DIR}/${name})
  if(timing_built)
    # The GBC flag lets the colour models run the program in colour mode.
    add_custom_command(OUTPUT ${out}.gb
                       COMMAND ${TIMING_SDASGB} -o ${out}.rel ${src}
                       COMMAND ${TIMING_SDLDGB} -n -i ${out}.ihx ${out}.rel
                       COMMAND ${TIMING_MAKEBIN} -Z -yc -yn TIMING ${out}.ihx ${out}.gb
                       DEPENDS ${src} ${CMAKE_CURRENT_LIST_DIR}/timing/common.inc
                       COMMENT "Assembling tests/roms/timing/${name}.s")
    list(APPEND timing_rom_files ${out}.gb)
  endif()
  foreach(hw ${models})
    add_test(NAME gb_timing_${name}_${hw}
             COMMAND brindlecast-headless ${out}.gb --hardware ${hw} --until-breakpoint --frames 600
                     --print-regs --quiet)
    set_tests_properties(gb_timing_${name}_${hw} PROPERTIES LABELS acceptance TIMEOUT 60
                         PASS_REGULAR_EXPRESSION "${timing_pass}")
    if(NOT timing_built)
      set_tests_properties(gb_timing_${name}_${hw} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
endforeach()
if(timing_built)
  add_custom_target(timing_test_roms ALL DEPENDS ${timing_rom_files})
else()
  message(STATUS "sdasgb/sdldgb/makebin not found: the GB timing test programs are not built")
endif()

# The runner's --dump reads the bus after the run: the breakpoint program's two bytes.
add_test(NAME gb_runner_dump
         COMMAND brindlecast-headless ${TIMING_ROM_DIR}/breakpoint.gb --until-breakpoint --dump C000:2 --quiet)
set_tests_properties(gb_runner_dump PROPERTIES LABELS acceptance TIMEOUT 60 PASS_REGULAR_EXPRESSION "^C000: 5A A5\n$")
if(NOT timing_built)
  set_tests_properties(gb_runner_dump PROPERTIES DISABLED TRUE)
endif()
