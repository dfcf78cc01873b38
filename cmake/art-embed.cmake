# cmake -DLIST=art-scaled.list -DOUTPUT=art-scaled.cxx -P art-embed.cmake
# Writes the PNG files LIST names ("NAME PERCENT SIZE FILE" a line) as the table scaled_art
# (src/scale-art.h), each file's bytes as they are.
foreach(var LIST OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "art-embed.cmake: ${var} is not set")
  endif()
endforeach()

file(STRINGS ${LIST} entries)
set(arrays "")
set(rows "")
set(index 0)
foreach(entry IN LISTS entries)
  string(REPLACE " " ";" fields "${entry}")
  list(GET fields 0 name)
  list(GET fields 1 percent)
  list(GET fields 2 size)
  list(GET fields 3 file)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR bytes "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
  string(REGEX REPLACE "((0x..,){20})" "\\1\n" body "${body}")
  string(APPEND arrays "const unsigned char png${index}[] = {\n${body}};\n")
  string(APPEND rows "    {\"${name}\", ${percent}, ${size}, png${index}, ${bytes}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUTPUT}.tmp
  "// The pictures and icons rendered for each step of the scale; written by art-embed.cmake.\n"
  "#include \"scale-art.h\"\n\nnamespace {\n${arrays}} // namespace\n\n"
  "const scaled_art_t scaled_art[] = {\n${rows}};\n"
  "const unsigned scaled_art_count = ${index};\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
