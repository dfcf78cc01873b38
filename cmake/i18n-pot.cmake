# cmake -DXGETTEXT=... -DSOURCE_DIR=... -DBINARY_DIR=... -DOUTPUT=... -P i18n-pot.cmake
# Extracts the catalog keys of src/*.cxx, of fluid's gen/uninst-desktop.cxx and
# of the menu entry's and the polkit action's templates in data/ into OUTPUT.
# An OUTPUT that differs only in its creation date is left alone, so the
# committed template changes only when its content does.
foreach(var XGETTEXT SOURCE_DIR BINARY_DIR OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "i18n-pot.cmake: ${var} is not set")
  endif()
endforeach()

file(GLOB tuv_pot_sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/src/*.cxx)
list(SORT tuv_pot_sources)
if(NOT EXISTS ${BINARY_DIR}/gen/uninst-desktop.cxx)
  message(FATAL_ERROR "${BINARY_DIR}/gen/uninst-desktop.cxx is missing: build first")
endif()

set(tuv_pot_new ${OUTPUT}.new)
file(REMOVE ${tuv_pot_new})
# One run a language, each adding to the same file.
macro(tuv_xgettext)
  if(EXISTS ${tuv_pot_new})
    set(join --join-existing)
  else()
    set(join)
  endif()
  execute_process(
    COMMAND ${XGETTEXT} ${join} --from-code=UTF-8 --add-comments=TRANSLATORS --sort-output
            --add-location=file --package-name=tuv-uninstall
            --directory=${SOURCE_DIR} --directory=${BINARY_DIR} --output=${tuv_pot_new} ${ARGN}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    file(REMOVE ${tuv_pot_new})
    message(FATAL_ERROR "xgettext failed (${rc})")
  endif()
endmacro()
# Locations without line numbers: fluid's output moves with every picture,
# and a template that changes on every edit hides the changes that matter.
tuv_xgettext(--language=C++ --keyword --keyword=gettext --keyword=tr_format --keyword=tr_plural:1,2 ${tuv_pot_sources} gen/uninst-desktop.cxx)
tuv_xgettext(--language=Desktop data/tuv-uninstall.desktop.in)
tuv_xgettext(--its=${SOURCE_DIR}/po/its/tuv-policy.its data/com.tarvel.uninstall.policy.in)

set(date_line "\"POT-Creation-Date: [^\"]*\"")
file(READ ${tuv_pot_new} new_text)
string(REGEX REPLACE "${date_line}" "" new_text "${new_text}")
set(old_text "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old_text)
  string(REGEX REPLACE "${date_line}" "" old_text "${old_text}")
endif()
if(new_text STREQUAL old_text)
  file(REMOVE ${tuv_pot_new})
else()
  file(RENAME ${tuv_pot_new} ${OUTPUT})
  message(STATUS "updated ${OUTPUT}")
endif()
