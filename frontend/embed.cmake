# Writes OUTPUT: a C++ file holding each input file as a byte array named after it
# (resources/icon.png -> resource_icon_png, resource_icon_png_size), NUL-terminated so
# text files can be used as strings. Run with cmake -DOUTPUT=... -DINPUTS="a;b" -P.
set(body "// Generated from resources/ by frontend/embed.cmake; do not edit.\n#include <cstddef>\n\n")
foreach(input ${INPUTS})
  get_filename_component(name ${input} NAME)
  string(MAKE_C_IDENTIFIER "resource_${name}" symbol)
  file(READ ${input} hex HEX)
  file(SIZE ${input} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
  string(APPEND body "extern const unsigned char ${symbol}[] = {\n${bytes}0x00};\n")
  string(APPEND body "extern const size_t ${symbol}_size = ${size};\n\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${body}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
