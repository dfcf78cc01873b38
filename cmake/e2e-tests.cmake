# End-to-end tests: the real program and the real rpm in a private mount
# namespace (tmpfs over /etc/opt, /opt and /var/opt) under Xvfb. They need
# root; run as another user they report themselves skipped.
# Included from tests/CMakeLists.txt, after the tuv-uninstall target exists.

get_filename_component(TUV_E2E_DIR "${CMAKE_CURRENT_LIST_DIR}/../tests/e2e" ABSOLUTE)
set(TUV_TEST_CACHE "${CMAKE_BINARY_DIR}/test-cache" CACHE PATH
    "Where the end-to-end tests keep fixture packages and failure artifacts")

find_package(X11 REQUIRED)
add_executable(tuv-e2e-xprobe "${TUV_E2E_DIR}/xprobe.cxx")
target_link_libraries(tuv-e2e-xprobe PRIVATE X11::X11)
set_target_properties(tuv-e2e-xprobe PROPERTIES
  OUTPUT_NAME xprobe
  RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/e2e")

# Preloaded into the program to record its detail list (listrec.cxx). Never
# sanitized: it is loaded before the program's own sanitizer runtime.
add_library(tuv-e2e-listrec MODULE "${TUV_E2E_DIR}/listrec.cxx")
target_include_directories(tuv-e2e-listrec PRIVATE ${FLTK_INCLUDE_DIR})
target_link_libraries(tuv-e2e-listrec PRIVATE ${CMAKE_DL_LIBS})
target_compile_options(tuv-e2e-listrec PRIVATE ${TUV_WARNINGS} -fno-sanitize=all)
target_link_options(tuv-e2e-listrec PRIVATE -fno-sanitize=all)
set_target_properties(tuv-e2e-listrec PROPERTIES
  OUTPUT_NAME listrec
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/e2e")

set(_tuv_e2e_args --cache "${TUV_TEST_CACHE}" --xprobe "$<TARGET_FILE:tuv-e2e-xprobe>"
  --listrec "$<TARGET_FILE:tuv-e2e-listrec>")
set(_tuv_e2e_tests)

foreach(_case sandbox fixtures sample x11)
  add_test(NAME e2e.harness.${_case}
    COMMAND bash "${TUV_E2E_DIR}/harness.sh" ${_case} ${_tuv_e2e_args})
  list(APPEND _tuv_e2e_tests e2e.harness.${_case})
endforeach()

# The start-up table twice: under a real window manager, and on a bare X
# server, where FLTK maps windows differently.
foreach(_case empty only-foreign not-root bad-script quit-escape quit-close quit-cancel no-args
        welcome-list)
  foreach(_display openbox bare)
    set(_name e2e.startup.${_case})
    if(NOT _display STREQUAL "openbox")
      set(_name e2e.startup.${_display}.${_case})
    endif()
    add_test(NAME ${_name}
      COMMAND bash "${TUV_E2E_DIR}/startup.sh" ${_case} --display ${_display}
        --program "$<TARGET_FILE:tuv-uninstall>" ${_tuv_e2e_args})
    list(APPEND _tuv_e2e_tests ${_name})
  endforeach()
endforeach()

foreach(_case full script-fails erase-fails erase-killed erase-cannot-start busy-close
        busy-escape keyboard details no-log-dir stdin-closed own-fds dotted-name background live)
  add_test(NAME e2e.removal.${_case}
    COMMAND bash "${TUV_E2E_DIR}/removal.sh" ${_case}
      --program "$<TARGET_FILE:tuv-uninstall>" ${_tuv_e2e_args})
  list(APPEND _tuv_e2e_tests e2e.removal.${_case})
endforeach()

foreach(_case term hup int display-lost welcome-term child-signals)
  add_test(NAME e2e.interrupt.${_case}
    COMMAND bash "${TUV_E2E_DIR}/interrupt.sh" ${_case}
      --program "$<TARGET_FILE:tuv-uninstall>" ${_tuv_e2e_args})
  list(APPEND _tuv_e2e_tests e2e.interrupt.${_case})
endforeach()

# The full removal once more, through XWayland under weston.
add_test(NAME e2e.removal.xwayland
  COMMAND bash "${TUV_E2E_DIR}/removal.sh" full --display weston
    --program "$<TARGET_FILE:tuv-uninstall>" ${_tuv_e2e_args})
list(APPEND _tuv_e2e_tests e2e.removal.xwayland)

foreach(_case full-disk log-readonly script-killed output-closed odd-output rpm-not-on-path
        suite-rpm-noexec many-entries std-closed)
  add_test(NAME e2e.faults.${_case}
    COMMAND bash "${TUV_E2E_DIR}/faults.sh" ${_case}
      --program "$<TARGET_FILE:tuv-uninstall>" ${_tuv_e2e_args})
  list(APPEND _tuv_e2e_tests e2e.faults.${_case})
endforeach()

set_tests_properties(${_tuv_e2e_tests} PROPERTIES
  LABELS e2e
  TIMEOUT 120
  SKIP_RETURN_CODE 77)
# 2 000 scripts one after another: the timeout is only a guard against a hang.
set_tests_properties(e2e.faults.many-entries PROPERTIES TIMEOUT 300)
