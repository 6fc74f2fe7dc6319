# The public GBA CPU, memory and BIOS test ROMs through the headless runner: each ends
# on a branch to itself with its failed-test number (0 when all passed) in a register.
set(GBA_TESTS ${BRINDLECAST_GBA_TESTROMS})
set(GBA_REGS_CHECK ${CMAKE_CURRENT_LIST_DIR}/gba/run_regs.cmake)
# An empty bios folder, so the built-in BIOS runs even where an image is installed.
set(GBA_NO_BIOS ${CMAKE_CURRENT_BINARY_DIR}/gba_no_bios)
file(MAKE_DIRECTORY ${GBA_NO_BIOS})

foreach(case "arm/arm;r12" "thumb/thumb;r7" "memory/memory;r12" "bios/bios;r12")
  list(GET case 0 rom)
  list(GET case 1 reg)
  get_filename_component(name ${rom} NAME)
  add_test(NAME gba_cpu_${name}
           COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBA_TESTS}/${rom}.gba
                   "-DARGS=--until-idle;--frames;600;--print-regs;--quiet;--bios;${GBA_NO_BIOS}"
                   -DREGS=${reg}=00000000 -P ${GBA_REGS_CHECK})
  set_tests_properties(gba_cpu_${name} PROPERTIES LABELS acceptance TIMEOUT 120)
endforeach()

# bios.gba again with a real BIOS image, which we do not ship: the test runs when
# bios/gba_bios.bin is present in the source or build tree and shows as not run
# (disabled) otherwise.
set(GBA_BIOS_DIR "")
foreach(dir ${CMAKE_SOURCE_DIR}/bios ${CMAKE_BINARY_DIR}/bios)
  if(EXISTS ${dir}/gba_bios.bin AND GBA_BIOS_DIR STREQUAL "")
    set(GBA_BIOS_DIR ${dir})
  endif()
endforeach()
add_test(NAME gba_cpu_bios_with_image
         COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:brindlecast-headless> -DROM=${GBA_TESTS}/bios/bios.gba
                 "-DARGS=--until-idle;--frames;600;--print-regs;--quiet;--bios;${GBA_BIOS_DIR}"
                 -DREGS=r12=00000000 -P ${GBA_REGS_CHECK})
set_tests_properties(gba_cpu_bios_with_image PROPERTIES LABELS acceptance TIMEOUT 120)
if(GBA_BIOS_DIR STREQUAL "")
  set_tests_properties(gba_cpu_bios_with_image PROPERTIES DISABLED TRUE)
endif()
