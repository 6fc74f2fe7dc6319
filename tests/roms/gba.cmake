# Our GBA CPU test program, built with Debian's gcc-arm-none-eabi when it is installed
# (our own crt0 and linker script), and the host test that checks its results.
find_program(GBA_ARM_GCC arm-none-eabi-gcc)
find_program(GBA_ARM_OBJCOPY arm-none-eabi-objcopy)
if(GBA_ARM_GCC AND GBA_ARM_OBJCOPY)
  set(GBA_ROMS_DIR ${CMAKE_BINARY_DIR}/roms/gba CACHE INTERNAL "our GBA CPU test programs")
  file(MAKE_DIRECTORY ${GBA_ROMS_DIR})
  set(src ${CMAKE_CURRENT_LIST_DIR}/gba)
  set(flags -mcpu=arm7tdmi -mthumb-interwork -O2 -Wall -Wextra -ffreestanding -nostdlib)
  # cpu_checks.gba computes once and ends; cpu_bench.gba, for bench/bench_gba, repeats
  # the computations forever.
  set(roms)
  foreach(program "cpu_checks;" "cpu_bench;-DGBA_CHECKS_FOREVER")
    list(GET program 0 name)
    list(GET program 1 define)
    set(obj ${GBA_ROMS_DIR}/${name})
    set(rom ${GBA_ROMS_DIR}/${name}.gba)
    add_custom_command(OUTPUT ${rom}
      COMMAND ${GBA_ARM_GCC} ${flags} -c ${src}/crt0.s -o ${obj}_crt0.o
      COMMAND ${GBA_ARM_GCC} ${flags} ${define} -mthumb -c ${src}/main.c -o ${obj}_main.o
      COMMAND ${GBA_ARM_GCC} ${flags} -marm -c ${src}/arm.c -o ${obj}_arm.o
      COMMAND ${GBA_ARM_GCC} ${flags} -T ${src}/gba.ld ${obj}_crt0.o ${obj}_main.o ${obj}_arm.o -lgcc
              -o ${obj}.elf
      COMMAND ${GBA_ARM_OBJCOPY} -O binary ${obj}.elf ${rom}
      DEPENDS ${src}/crt0.s ${src}/main.c ${src}/arm.c ${src}/checks.h ${src}/gba.ld
      COMMENT "Building the GBA test program ${name}.gba")
    list(APPEND roms ${rom})
  endforeach()
  add_custom_target(gba_test_roms ALL DEPENDS ${roms})
  set(rom ${GBA_ROMS_DIR}/cpu_checks.gba)

  add_executable(gba_cpu_checks ${src}/cpu_checks_test.cpp)
  add_dependencies(gba_cpu_checks gba_test_roms)
  target_include_directories(gba_cpu_checks PRIVATE ${src})
  target_link_libraries(gba_cpu_checks PRIVATE brindlecast_shell brindlecast_platform_headless
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(gba_cpu_checks PRIVATE GBA_CPU_CHECKS_ROM="${rom}")
  gtest_discover_tests(gba_cpu_checks PROPERTIES LABELS "roms;unit" DISCOVERY_TIMEOUT 60)
else()
  message(STATUS "gcc-arm-none-eabi not found: our GBA CPU test program is not built")
endif()
