# Message catalogs of the text domain "tuv". The template po/tuv.pot lives in
# the source tree and is refreshed by hand (target "pot"); the compiled
# catalogs go to <build>/locale, the directory the program looks in beside
# itself, so a build runs translated without being installed.
# Included from the top level after the tuv-uninstall target.
include_guard(GLOBAL)

find_program(XGETTEXT_EXECUTABLE xgettext REQUIRED)
find_program(MSGFMT_EXECUTABLE msgfmt REQUIRED)

set(TUV_PO_DIR ${CMAKE_SOURCE_DIR}/po)
set(TUV_LOCALE_DIR ${CMAKE_BINARY_DIR}/locale)
# One language per line; a new translation is a line here and its .po file.
file(STRINGS ${TUV_PO_DIR}/LINGUAS TUV_LINGUAS REGEX "^[A-Za-z_@]+$")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TUV_PO_DIR}/LINGUAS)

set(TUV_CATALOGS)
foreach(lang IN LISTS TUV_LINGUAS)
  set(mo ${TUV_LOCALE_DIR}/${lang}/LC_MESSAGES/tuv.mo)
  add_custom_command(
    OUTPUT ${mo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TUV_LOCALE_DIR}/${lang}/LC_MESSAGES
    COMMAND ${MSGFMT_EXECUTABLE} --check -o ${mo} ${TUV_PO_DIR}/${lang}.po
    DEPENDS ${TUV_PO_DIR}/${lang}.po
    COMMENT "msgfmt po/${lang}.po"
    VERBATIM)
  list(APPEND TUV_CATALOGS ${mo})
endforeach()
add_custom_target(tuv_catalogs ALL DEPENDS ${TUV_CATALOGS})
# Whoever builds the program gets it translated.
add_dependencies(tuv-uninstall tuv_catalogs)
add_dependencies(tuv-uninstall-launcher tuv_catalogs)

# The window's keys exist only in fluid's output, so extraction waits for it.
add_custom_target(pot
  COMMAND ${CMAKE_COMMAND} -DXGETTEXT=${XGETTEXT_EXECUTABLE} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
          -DBINARY_DIR=${CMAKE_BINARY_DIR} -DOUTPUT=${TUV_PO_DIR}/tuv.pot
          -P ${CMAKE_SOURCE_DIR}/cmake/i18n-pot.cmake
  DEPENDS ${TUV_GEN_DIR}/uninst-desktop.cxx
  COMMENT "xgettext -> po/tuv.pot"
  VERBATIM)
