# The runner's --disasm listing: the lines the disassembly windows show, on public
# test ROMs whose first instructions are known.
if(BRINDLECAST_HAVE_TESTROMS)
  add_test(NAME disasm_gb_entry
           COMMAND brindlecast-headless "${BRINDLECAST_TESTROMS}/gb/blargg/cpu_instrs/06-ld r,r.gb"
                   --frames 0 --quiet --disasm 100:5)
  set_tests_properties(disasm_gb_entry PROPERTIES LABELS acceptance TIMEOUT 60
    PASS_REGULAR_EXPRESSION "^0100:00       nop\n0101:C31302   jp #0x0213\n0104:CE       - DATA -\n0105:ED       - DATA -\n0106:66       - DATA -\n$")
else()
  testroms_left_out(disasm_gb_entry)
endif()
add_test(NAME disasm_gba_entry
         COMMAND brindlecast-headless ${BRINDLECAST_GBA_TESTROMS}/ppu/hello.gba
                 --frames 0 --quiet --disasm 0x08000000:1)
set_tests_properties(disasm_gba_entry PROPERTIES LABELS acceptance TIMEOUT 60
  PASS_REGULAR_EXPRESSION "^08000000:EA00002E b #0x080000C0\n$")
add_test(NAME disasm_bad_argument
         COMMAND brindlecast-headless ${BRINDLECAST_GBA_TESTROMS}/ppu/hello.gba --disasm 08000000:)
set_tests_properties(disasm_bad_argument PROPERTIES LABELS acceptance TIMEOUT 60 WILL_FAIL TRUE)
