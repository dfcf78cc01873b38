# cmake -DINPUT=raw.rgba -DSIZE=N -DNAME=ARRAY -DSOURCE=emblem.svg -DOUTPUT=icon.h -P art-header.cmake
# Writes the raw RGBA pixels of an N x N icon (top row first, straight alpha) as the C array
# ARRAY[N * N * 4 + 1], the pixels followed by one zero byte.
foreach(var INPUT SIZE NAME SOURCE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "art-header.cmake: ${var} is not set")
  endif()
endforeach()

file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR want "${SIZE} * ${SIZE} * 4 * 2")
if(NOT digits EQUAL want)
  math(EXPR got "${digits} / 2")
  math(EXPR want "${want} / 2")
  message(FATAL_ERROR "${INPUT}: ${got} bytes, expected ${want} for ${SIZE} x ${SIZE} RGBA")
endif()

# Sixteen bytes a line.
string(REGEX REPLACE "(................................)" "\\1\n " body "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" " 0x\\1," body "${body}")
get_filename_component(source_name ${SOURCE} NAME)
string(TOUPPER "TUV_${NAME}_H" guard)
file(WRITE ${OUTPUT}.tmp
  "// Rendered from ${source_name} by rsvg-convert; edit that source, not this file.\n"
  "#ifndef ${guard}\n#define ${guard}\n\n"
  "[[maybe_unused]] static const unsigned char ${NAME}[${SIZE} * ${SIZE} * 4 + 1] = {\n"
  " ${body} 0}; // trailing zero byte, kept by convention\n\n#endif\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
