# cpack -G RPM: one RPM of what cmake --install lays out, the way the suite ships its parts.
# Included at the end of cmake/install.cmake, after every install rule.
include_guard(GLOBAL)

set(CPACK_GENERATOR RPM)
set(CPACK_PACKAGE_NAME tuv-uninstall)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_RELEASE 1)
# Not the vendor whose packages the program removes: it would list itself.
set(CPACK_PACKAGE_VENDOR "Tarvel for Linux")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Graphical uninstaller of the Tarvel for Linux suite")
set(CPACK_RPM_PACKAGE_DESCRIPTION
    "Removes every product of the Tarvel for Linux suite in one pass. Started from the desktop's menu, it asks for the administrator's password through polkit.")
set(CPACK_RPM_PACKAGE_LICENSE "Proprietary")
set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
# The menu entry and the polkit action name the program's path.
set(CPACK_PACKAGE_RELOCATABLE OFF)
# Debian's rpmbuild would add /usr/lib/.build-id links, which belong to debuginfo tooling.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")
# The menu entry starts it through pkexec; the libraries come from rpm's own dependency scan.
set(CPACK_RPM_PACKAGE_REQUIRES "/usr/bin/pkexec")
# Directories other packages own (the file system's, the icon theme's, polkit's).
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /opt /usr/share/applications /usr/share/polkit-1 ${TUV_POLKIT_ACTIONS_DIR} ${TUV_DESKTOP_DIR}
    /usr/share/icons ${TUV_ICON_THEME_DIR} ${TUV_ICON_THEME_DIR}/scalable
    ${TUV_ICON_THEME_DIR}/scalable/apps)
foreach(size IN LISTS TUV_ICON_SIZES)
  list(APPEND CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION ${TUV_ICON_THEME_DIR}/${size}x${size}
       ${TUV_ICON_THEME_DIR}/${size}x${size}/apps)
endforeach()
include(CPack)
