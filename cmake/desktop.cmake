# The menu entry and the polkit action that let a user start the installed program from the
# desktop's menu: the entry runs the launcher as the user, whose pkexec asks for the
# administrator's password and runs the program as root on the user's display. Both carry the installed program's path, so they follow the prefix, and
# their translations come from the catalogs in po/. Included from cmake/install.cmake once
# the prefix is settled.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/i18n.cmake)

set(TUV_INSTALLED_PROGRAM ${CMAKE_INSTALL_PREFIX}/bin/tuv-uninstall)
set(TUV_INSTALLED_LAUNCHER ${CMAKE_INSTALL_PREFIX}/bin/tuv-uninstall-launcher)
set(TUV_POLKIT_ACTION com.tarvel.uninstall)
set(TUV_DESKTOP_FILE ${CMAKE_BINARY_DIR}/data/tuv-uninstall.desktop)
set(TUV_POLICY_FILE ${CMAKE_BINARY_DIR}/data/${TUV_POLKIT_ACTION}.policy)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/data)

set(TUV_PO_FILES)
foreach(lang IN LISTS TUV_LINGUAS)
  list(APPEND TUV_PO_FILES ${TUV_PO_DIR}/${lang}.po)
endforeach()

# tuv_translated(desktop|xml TEMPLATE OUTPUT): TEMPLATE with the paths filled in, then the
# translations of its texts merged in by msgfmt, which reads po/LINGUAS.
function(tuv_translated mode template output)
  get_filename_component(name ${template} NAME)
  set(filled ${TUV_GEN_DIR}/${name})
  configure_file(${template} ${filled} @ONLY)
  add_custom_command(
    OUTPUT ${output}
    # The policy's rules live in po/its, so polkit need not be installed to build.
    COMMAND ${CMAKE_COMMAND} -E env GETTEXTDATADIRS=${TUV_PO_DIR}
            ${MSGFMT_EXECUTABLE} --${mode} --template=${filled} -d ${TUV_PO_DIR} -o ${output}
    DEPENDS ${filled} ${TUV_PO_FILES} ${TUV_PO_DIR}/LINGUAS ${TUV_PO_DIR}/its/tuv-policy.its
    COMMENT "msgfmt --${mode} ${name}"
    VERBATIM)
endfunction()

tuv_translated(desktop ${CMAKE_SOURCE_DIR}/data/tuv-uninstall.desktop.in ${TUV_DESKTOP_FILE})
tuv_translated(xml ${CMAKE_SOURCE_DIR}/data/com.tarvel.uninstall.policy.in ${TUV_POLICY_FILE})
add_custom_target(tuv_desktop ALL DEPENDS ${TUV_DESKTOP_FILE} ${TUV_POLICY_FILE})
