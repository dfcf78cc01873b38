# Tests of the translations and of the installed layout (cmake --install, the
# RPM, the menu entry through polkit). Included from
# tests/CMakeLists.txt after cmake/e2e-tests.cmake, whose helper and cache the
# install test shares.

find_program(MSGCMP_EXECUTABLE msgcmp REQUIRED)
find_program(MSGGREP_EXECUTABLE msggrep REQUIRED)

# The template against the code, and every catalog against the template.
add_test(NAME i18n.catalogs
  COMMAND ${CMAKE_COMMAND}
    -DXGETTEXT=${XGETTEXT_EXECUTABLE} -DMSGCMP=${MSGCMP_EXECUTABLE}
    -DMSGGREP=${MSGGREP_EXECUTABLE} -DMSGFMT=${MSGFMT_EXECUTABLE}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBINARY_DIR=${CMAKE_BINARY_DIR}
    -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/i18n-check
    -P ${CMAKE_SOURCE_DIR}/cmake/i18n-check.cmake)
set_tests_properties(i18n.catalogs PROPERTIES LABELS i18n TIMEOUT 60)

tuv_unit_test(i18n_test DISPLAY ${CMAKE_SOURCE_DIR}/tests/unit/i18n_test.cpp)
target_compile_definitions(i18n_test PRIVATE TUV_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             TUV_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(i18n_test tuv_catalogs)
# Generating its locales takes a few seconds.
set_tests_properties(i18n_test PROPERTIES LABELS "i18n;gui" TIMEOUT 180)

if(TARGET tuv-e2e-xprobe)
  set(_tuv_install_tests)
  foreach(_case de-window de-nothing rpm menu)
    add_test(NAME e2e.install.${_case}
      COMMAND bash "${CMAKE_SOURCE_DIR}/tests/e2e/install.sh" ${_case} --build "${CMAKE_BINARY_DIR}"
        --cache "${TUV_TEST_CACHE}" --xprobe "$<TARGET_FILE:tuv-e2e-xprobe>")
    list(APPEND _tuv_install_tests e2e.install.${_case})
  endforeach()
  set_tests_properties(${_tuv_install_tests} PROPERTIES
    LABELS e2e
    TIMEOUT 180
    SKIP_RETURN_CODE 77)
else()
  message(WARNING "cmake/e2e-tests.cmake is not included before this file: no e2e.install tests")
endif()
