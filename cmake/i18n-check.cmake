# cmake -DXGETTEXT=... -DMSGCMP=... -DMSGGREP=... -DMSGFMT=... -DSOURCE_DIR=...
#       -DBINARY_DIR=... -DWORK_DIR=... -P i18n-check.cmake
# Fails when the committed template and the keys used in the code part ways,
# when a key that needs guidance reaches translators without it, or when a
# catalog leaves a key untranslated or fuzzy.
foreach(var XGETTEXT MSGCMP MSGGREP MSGFMT SOURCE_DIR BINARY_DIR WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "i18n-check.cmake: ${var} is not set")
  endif()
endforeach()

set(committed ${SOURCE_DIR}/po/tuv.pot)
set(fresh ${WORK_DIR}/tuv.pot)
file(MAKE_DIRECTORY ${WORK_DIR})
file(REMOVE ${fresh})
set(OUTPUT ${fresh})
include(${CMAKE_CURRENT_LIST_DIR}/i18n-pot.cmake)

set(failures)
macro(expect_clean what)
  if(NOT rc EQUAL 0)
    list(APPEND failures "${what}:\n${out}${err}")
  endif()
endmacro()

execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${committed} ${fresh}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_clean("keys used in the code are missing from po/tuv.pot (cmake --build <build> --target pot)")
execute_process(COMMAND ${MSGCMP} -N --use-untranslated ${fresh} ${committed}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_clean("po/tuv.pot holds keys the code no longer uses (cmake --build <build> --target pot)")

# Positional placeholders and HTML are easy to break in a translation.
# msggrep refuses the template's placeholder charset; the keys are ASCII.
file(READ ${fresh} text)
string(REPLACE "charset=CHARSET" "charset=UTF-8" text "${text}")
file(WRITE ${WORK_DIR}/tuv-utf8.pot "${text}")
execute_process(
  COMMAND ${MSGGREP} --msgid -E -e "%[0-9]|<[a-z]" ${WORK_DIR}/tuv-utf8.pot
  COMMAND ${MSGGREP} --invert-match -X -e TRANSLATORS
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
expect_clean("msggrep")
# msggrep always passes the header on; any other entry is a key without guidance.
string(REGEX REPLACE "(^|\n)#[^\n]*" "" out "${out}")
string(FIND "${out}" "\n\n" header_end)
if(header_end LESS 0)
  set(out "")
else()
  string(SUBSTRING "${out}" ${header_end} -1 out)
endif()
if(out MATCHES "msgid ")
  list(APPEND failures "keys with placeholders or HTML lack a TRANSLATORS comment:${out}")
endif()

file(STRINGS ${SOURCE_DIR}/po/LINGUAS linguas REGEX "^[A-Za-z_@]+$")
foreach(lang IN LISTS linguas)
  set(po ${SOURCE_DIR}/po/${lang}.po)
  execute_process(COMMAND ${MSGCMP} -N ${po} ${committed}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_clean("po/${lang}.po lacks translations of template keys")
  # Without --use-untranslated or --use-fuzzy, msgcmp above already counts an
  # empty or fuzzy translation as missing.
  execute_process(COMMAND ${MSGFMT} --check -o /dev/null ${po}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  expect_clean("msgfmt --check po/${lang}.po")
endforeach()

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH linguas n)
message(STATUS "template matches the code; ${n} catalogs complete")
