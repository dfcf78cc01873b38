# The wizard window's tests: they build the real window and drive it through an
# X server (the one in DISPLAY, or a private Xvfb the test starts itself).
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
# Xfixes reads back the pointer's cursor to check the link buttons' hand.
find_package(X11 REQUIRED)
if(NOT TARGET X11::Xfixes)
  message(FATAL_ERROR "window_test needs the Xfixes library")
endif()

add_executable(window_test ${CMAKE_CURRENT_LIST_DIR}/../tests/unit/window_test.cpp)
target_link_libraries(window_test PRIVATE tuv_engine GTest::gtest_main X11::X11 X11::Xfixes)
if(DEFINED TUV_WARNINGS)
  target_compile_options(window_test PRIVATE ${TUV_WARNINGS})
endif()

# One plain process: the exit tests re-run the binary themselves, and a per-test
# discovery would only multiply X start-ups.
add_test(NAME window_test COMMAND window_test)
set_tests_properties(window_test PROPERTIES TIMEOUT 300 LABELS "gui"
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
