# cmake --install: the program and its catalogs under /opt/tarvel unless the
# user chose a prefix. The program looks for catalogs beside itself first and
# then in /opt/tarvel/share/locale, which is where this layout puts them.
# Included from the top level after the tuv-uninstall target.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/i18n.cmake)

if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/tarvel CACHE PATH "Install prefix" FORCE)
endif()

install(TARGETS tuv-uninstall RUNTIME DESTINATION bin)
foreach(lang IN LISTS TUV_LINGUAS)
  install(FILES ${TUV_LOCALE_DIR}/${lang}/LC_MESSAGES/tuv.mo
          DESTINATION share/locale/${lang}/LC_MESSAGES)
endforeach()
