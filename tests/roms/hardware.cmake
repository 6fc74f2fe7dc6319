# Our own GB hardware test programs (tests/roms/hardware/*.s): the start-up state of
# each model, the cartridge controllers' bank rules and the LCD's timing. Assembled
# with sdcc's sdasgb/sdldgb and given a header by makebin; each ends at ld b,b with
# the register pattern of a pass (3 5 8 13 21 34) or a failure (42 in each), which the
# runner reports with --until-breakpoint --print-regs. Without the tools the tests are
# added as disabled, so ctest lists them.
find_program(HARDWARE_SDASGB sdasgb)
find_program(HARDWARE_SDLDGB sdldgb)
find_program(HARDWARE_MAKEBIN makebin)
set(HARDWARE_ROM_DIR ${CMAKE_CURRENT_BINARY_DIR}/roms/hardware)
file(MAKE_DIRECTORY ${HARDWARE_ROM_DIR})
set(hardware_src ${CMAKE_CURRENT_LIST_DIR}/hardware)
set(hardware_built OFF)
if(HARDWARE_SDASGB AND HARDWARE_SDLDGB AND HARDWARE_MAKEBIN)
  set(hardware_built ON)
endif()

# The cartridge controller programs need every bank to say which it is.
add_executable(gb_bank_image ${hardware_src}/bank_image.cpp)

# program | makebin header options | the models it runs on | bank image ("", banks,
# multicart)
set(hardware_programs
    "startup_dmg|-yn STARTUP|GB"
    "startup_mgb|-yn STARTUP|GBP"
    "startup_sgb|-yn STARTUP|SGB"
    "startup_sgb2|-yn STARTUP|SGB2"
    "startup_cgb|-yc -yn STARTUP|GBC"
    "startup_agb|-yc -yn STARTUP|GBA"
    "startup_cgb_dmg|-yk 01 -yn HWCOMPAT|GBC"
    "startup_agb_dmg|-yk 01 -yn HWCOMPAT|GBA"
    "mbc1_mode1|-yn MBC1 -yt 0x03 -yo 128 -ya 4|GB GBC|banks"
    "mbc1_multicart|-yn MBC1M -yt 0x01 -yo 64|GB|multicart"
    "mbc2|-yn MBC2 -yt 0x06 -yo 16|GB GBC|banks"
    "mbc5|-yn MBC5 -yt 0x1B -yo 512 -ya 16|GB GBC|banks"
    "mode3_length|-yn MODE3|GB GBC"
    "stat_lyc_onoff|-yn LYCONOFF|GB GBC"
    "stat_line_dmg|-yn STATLINE|GB GBP"
    "stat_line_cgb|-yn STATLINE|GBC"
    "lcd_interrupts|-yn LCDINTS|GB GBC"
    "lcd_on|-yn LCDON|GB GBC"
)

set(hardware_pass "b=03 c=05 d=08 e=0D h=15 l=22")
set(hardware_rom_files)
foreach(row ${hardware_programs})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 header)
  list(GET fields 2 models_list)
  set(image "")
  list(LENGTH fields field_count)
  if(field_count GREATER 3)
    list(GET fields 3 image)
  endif()
  separate_arguments(header)
  separate_arguments(models_list)
  set(out ${HARDWARE_ROM_DIR}/${name})
  if(hardware_built)
    if(image)
      set(image_args)
      if(image STREQUAL "multicart")
        set(image_args multicart)
      endif()
      set(image_step COMMAND gb_bank_image ${out}.program.gb ${out}.gb ${image_args})
      set(program_out ${out}.program.gb)
    else()
      set(image_step)
      set(program_out ${out}.gb)
    endif()
    add_custom_command(OUTPUT ${out}.gb
                       COMMAND ${HARDWARE_SDASGB} -o ${out}.rel ${hardware_src}/${name}.s
                       COMMAND ${HARDWARE_SDLDGB} -n -i ${out}.ihx ${out}.rel
                       COMMAND ${HARDWARE_MAKEBIN} -Z ${header} ${out}.ihx ${program_out}
                       ${image_step}
                       DEPENDS ${hardware_src}/${name}.s ${hardware_src}/common.inc ${hardware_src}/startup.inc
                               ${hardware_src}/stat_line.s
                               gb_bank_image
                       WORKING_DIRECTORY ${hardware_src}
                       COMMENT "Assembling tests/roms/hardware/${name}.s")
    list(APPEND hardware_rom_files ${out}.gb)
  endif()
  foreach(hw ${models_list})
    add_test(NAME gb_hardware_${name}_${hw}
             COMMAND brindlecast-headless ${out}.gb --hardware ${hw} --until-breakpoint --frames 600
                     --print-regs --dump C000:2 --quiet)
    set_tests_properties(gb_hardware_${name}_${hw} PROPERTIES LABELS acceptance TIMEOUT 60
                         PASS_REGULAR_EXPRESSION "${hardware_pass}")
    if(NOT hardware_built)
      set_tests_properties(gb_hardware_${name}_${hw} PROPERTIES DISABLED TRUE)
    endif()
  endforeach()
endforeach()
if(hardware_built)
  add_custom_target(hardware_test_roms ALL DEPENDS ${hardware_rom_files})
else()
  message(STATUS "sdasgb/sdldgb/makebin not found: the GB hardware test programs are not built")
endif()
