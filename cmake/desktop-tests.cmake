# The menu entry and the polkit action checked by their validators
# (desktop-file-validate, xmllint and polkit's DTD; a missing one fails the
# test). Included from tests/CMakeLists.txt; the runs of the installed entry
# are the e2e.install tests (cmake/i18n-tests.cmake).
add_test(NAME desktop.validate
  COMMAND bash "${CMAKE_SOURCE_DIR}/tests/desktop/validate.sh" "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
set_tests_properties(desktop.validate PROPERTIES LABELS desktop TIMEOUT 60)
