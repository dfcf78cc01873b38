# cmake --install: the program and its catalogs under /opt/tarvel (the
# default prefix, set at the top level) unless the user chose another. The
# program looks for catalogs beside itself first and then in
# /opt/tarvel/share/locale, which is where this layout puts them.
# The menu entry, the polkit action and the icons go where desktops look for
# them, whatever the prefix; the directories are cache variables (TUV_*_DIR,
# declared at the top level).
# Included from the top level after the tuv-uninstall target.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/i18n.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/desktop.cmake)

install(TARGETS tuv-uninstall tuv-uninstall-launcher RUNTIME DESTINATION bin)
foreach(lang IN LISTS TUV_LINGUAS)
  install(FILES ${TUV_LOCALE_DIR}/${lang}/LC_MESSAGES/tuv.mo
          DESTINATION share/locale/${lang}/LC_MESSAGES)
endforeach()

install(FILES ${TUV_DESKTOP_FILE} DESTINATION ${TUV_DESKTOP_DIR})
install(FILES ${TUV_POLICY_FILE} DESTINATION ${TUV_POLKIT_ACTIONS_DIR})
foreach(size IN LISTS TUV_ICON_SIZES)
  install(FILES ${TUV_ART_DIR}/icons/${size}/${TUV_ICON_NAME}.png
          DESTINATION ${TUV_ICON_THEME_DIR}/${size}x${size}/apps)
endforeach()
install(FILES ${TUV_ART_SOURCES_DIR}/emblem.svg DESTINATION ${TUV_ICON_THEME_DIR}/scalable/apps
        RENAME ${TUV_ICON_NAME}.svg)

include(${CMAKE_CURRENT_LIST_DIR}/package.cmake)
