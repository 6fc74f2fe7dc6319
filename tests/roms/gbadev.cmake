# GBA test programs of our own (picture and sound), built with Debian's
# gcc-arm-none-eabi when it is installed: the crt0 and linker script of our CPU test
# program (tests/roms/gba), no devkit.
# The acceptance tests (tests/acceptance/gbadev.cmake) and the GBA device benchmark
# (bench/) run them; GBADEV_ROMS_DIR says where they are.
find_program(GBADEV_ARM_GCC arm-none-eabi-gcc)
find_program(GBADEV_ARM_OBJCOPY arm-none-eabi-objcopy)
if(GBADEV_ARM_GCC AND GBADEV_ARM_OBJCOPY)
  set(GBADEV_ROMS_DIR ${CMAKE_BINARY_DIR}/roms/gbadev CACHE INTERNAL "our GBA test programs")
  file(MAKE_DIRECTORY ${GBADEV_ROMS_DIR})
  set(src ${CMAKE_CURRENT_LIST_DIR}/gbadev)
  set(start ${CMAKE_CURRENT_LIST_DIR}/gba/crt0.s)
  set(script ${CMAKE_CURRENT_LIST_DIR}/gba/gba.ld)
  set(roms)
  foreach(program "layers;layers.c" "scene;scene.c" "dsound;dsound.c;sawtooth.s"
                  "intrwait;intrwait.c;intrwait_arm.s" "cycles;cycles.c;cycles_kernels.s"
                  "cpubound;cpubound.c" "cpuprefetch;cpuprefetch.c" "romdata;romdata.c" "romdatanopf;romdatanopf.c"
                  "romdataarm;-marm;romdataarm.c" "romdataarmnopf;-marm;romdataarmnopf.c" "armbound;armbound.c" "busywait;busywait.c" "pipeline;pipeline.c;pipeline_arm.s"
                  "picture;picture.c" "affine;affine.c" "midframe;midframe.c" "rasterirq;rasterirq.c" "dmastall;dmastall.c;dmastall_arm.s")
    list(GET program 0 name)
    list(REMOVE_AT program 0)
    # Thumb code unless the program asks for another instruction set (-marm).
    set(mode -mthumb)
    list(GET program 0 first)
    if(first MATCHES "^-m")
      set(mode ${first})
      list(REMOVE_AT program 0)
    endif()
    set(sources ${start})
    foreach(s ${program})
      list(APPEND sources ${src}/${s})
    endforeach()
    set(elf ${GBADEV_ROMS_DIR}/${name}.elf)
    set(rom ${GBADEV_ROMS_DIR}/${name}.gba)
    add_custom_command(OUTPUT ${rom}
      COMMAND ${GBADEV_ARM_GCC} -mcpu=arm7tdmi ${mode} -mthumb-interwork -O2 -Wall -ffreestanding
              -nostdlib -T ${script} ${sources} -lgcc -o ${elf}
      COMMAND ${GBADEV_ARM_OBJCOPY} -O binary ${elf} ${rom}
      DEPENDS ${sources} ${script} ${src}/gba_hw.h ${src}/hw_results.h ${src}/pipeline.h ${src}/midframe.h
              ${src}/dmastall.h ${src}/cpubound.c ${src}/romdata.c
      COMMENT "Building the GBA test program ${name}.gba")
    list(APPEND roms ${rom})
  endforeach()
  add_custom_target(gbadev_test_roms ALL DEPENDS ${roms})

  # The hardware check programs leave their measurements in EWRAM (hw_results.h);
  # the host test runs each and compares them with the hardware's figures.
  add_executable(gba_hw_checks ${src}/hw_checks_test.cpp)
  add_dependencies(gba_hw_checks gbadev_test_roms)
  target_include_directories(gba_hw_checks PRIVATE ${src})
  target_link_libraries(gba_hw_checks PRIVATE brindlecast_shell brindlecast_platform_headless
                        GTest::gtest GTest::gtest_main)
  target_compile_definitions(gba_hw_checks PRIVATE GBADEV_ROMS_DIR="${GBADEV_ROMS_DIR}")
  gtest_discover_tests(gba_hw_checks PROPERTIES LABELS "roms;unit" DISCOVERY_TIMEOUT 60)
else()
  message(STATUS "gcc-arm-none-eabi not found: our GBA test programs are not built")
endif()
