# Our frame-boundary test programs: vblank_input.gb (sdcc's sdasgb/sdldgb, makebin)
# and vblank_input.gba (gcc-arm-none-eabi with the crt0 of tests/roms/gba). Each is
# built when its tools are there; FRAMES_GB_ROM and FRAMES_GBA_ROM name what was built.
find_program(FRAMES_SDASGB sdasgb)
find_program(FRAMES_SDLDGB sdldgb)
find_program(FRAMES_MAKEBIN makebin)
find_program(FRAMES_ARM_GCC arm-none-eabi-gcc)
find_program(FRAMES_ARM_OBJCOPY arm-none-eabi-objcopy)
set(frames_src ${CMAKE_CURRENT_LIST_DIR}/frames)
set(frames_out ${CMAKE_CURRENT_BINARY_DIR}/roms/frames)
file(MAKE_DIRECTORY ${frames_out})
set(frames_roms)
unset(FRAMES_GB_ROM)
unset(FRAMES_GBA_ROM)

if(FRAMES_SDASGB AND FRAMES_SDLDGB AND FRAMES_MAKEBIN)
  set(FRAMES_GB_ROM ${frames_out}/vblank_input.gb)
  add_custom_command(OUTPUT ${FRAMES_GB_ROM}
                     COMMAND ${FRAMES_SDASGB} -o ${frames_out}/vblank_input.rel ${frames_src}/vblank_input.s
                     COMMAND ${FRAMES_SDLDGB} -n -i ${frames_out}/vblank_input.ihx ${frames_out}/vblank_input.rel
                     COMMAND ${FRAMES_MAKEBIN} -Z -yn VBLANKINPUT ${frames_out}/vblank_input.ihx ${FRAMES_GB_ROM}
                     DEPENDS ${frames_src}/vblank_input.s
                     COMMENT "Assembling tests/roms/frames/vblank_input.s")
  list(APPEND frames_roms ${FRAMES_GB_ROM})
else()
  message(STATUS "sdasgb/sdldgb/makebin not found: the GB frame-boundary test program is not built")
endif()

if(FRAMES_ARM_GCC AND FRAMES_ARM_OBJCOPY)
  set(FRAMES_GBA_ROM ${frames_out}/vblank_input.gba)
  set(sources ${CMAKE_CURRENT_LIST_DIR}/gba/crt0.s ${frames_src}/vblank_input.c)
  add_custom_command(OUTPUT ${FRAMES_GBA_ROM}
    COMMAND ${FRAMES_ARM_GCC} -mcpu=arm7tdmi -mthumb -mthumb-interwork -O2 -Wall -ffreestanding -nostdlib
            -T ${CMAKE_CURRENT_LIST_DIR}/gba/gba.ld ${sources} -lgcc -o ${frames_out}/vblank_input.elf
    COMMAND ${FRAMES_ARM_OBJCOPY} -O binary ${frames_out}/vblank_input.elf ${FRAMES_GBA_ROM}
    DEPENDS ${sources} ${CMAKE_CURRENT_LIST_DIR}/gba/gba.ld ${CMAKE_CURRENT_LIST_DIR}/gbadev/gba_hw.h
    COMMENT "Building tests/roms/frames/vblank_input.gba")
  list(APPEND frames_roms ${FRAMES_GBA_ROM})
else()
  message(STATUS "gcc-arm-none-eabi not found: the GBA frame-boundary test program is not built")
endif()

if(frames_roms)
  add_custom_target(frames_test_roms ALL DEPENDS ${frames_roms})
endif()
