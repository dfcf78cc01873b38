# The README's demo, headless, on the tree just built: the real program
# removes the sample suite inside the sandbox, and the demo fails unless its
# own proof holds (the three screenshots, every removal script in dependency
# order, the suite's and the vendor's packages gone, the other vendor's
# package still there). The German run also reads the translated button
# labels back from the window; it fails when no German catalog is built.
# Needs root, like the end-to-end tests; skipped (77) otherwise.
# Included from tests/CMakeLists.txt, after the tuv-uninstall target exists.

set(_tuv_demo "${CMAKE_SOURCE_DIR}/tools/demo" --no-build --headless
    --build-dir "${CMAKE_BINARY_DIR}")

add_test(NAME demo.headless
  COMMAND ${_tuv_demo} --output "${CMAKE_BINARY_DIR}/demo-test/C")
set_tests_properties(demo.headless PROPERTIES
  ENVIRONMENT "LANG=C.UTF-8;LC_ALL=;LC_MESSAGES=;LANGUAGE=")

add_test(NAME demo.headless.de
  COMMAND ${_tuv_demo} --require-catalog --output "${CMAKE_BINARY_DIR}/demo-test/de")
set_tests_properties(demo.headless.de PROPERTIES
  ENVIRONMENT "LANG=de_DE.UTF-8;LC_ALL=;LC_MESSAGES=;LANGUAGE=")

set_tests_properties(demo.headless demo.headless.de PROPERTIES
  LABELS e2e
  TIMEOUT 180
  SKIP_RETURN_CODE 77)
