# Benchmarks, run by bench/run (see README, "Benchmarks"): the X driver that
# clicks through the real program, an empty window to compare start-up with,
# and the in-process Google Benchmark figures. The driver and the empty
# window are built with the tests too, which run the driver once (bench.run);
# the in-process figures only with TUV_BENCH on (bench/run turns it on and
# installs their library).
if(TUV_BENCH OR TUV_TESTS)
  find_package(X11 QUIET)
  if(X11_FOUND AND X11_Xtst_FOUND AND X11_Xdamage_FOUND)
    set(TUV_BENCH_OUT ${CMAKE_BINARY_DIR}/bench)

    add_executable(tuv-bench-xdrive ${CMAKE_SOURCE_DIR}/bench/xdrive.cpp)
    target_link_libraries(tuv-bench-xdrive PRIVATE X11::Xtst X11::Xdamage X11::X11)
    target_compile_options(tuv-bench-xdrive PRIVATE ${TUV_WARNINGS})
    set_target_properties(tuv-bench-xdrive PROPERTIES OUTPUT_NAME xdrive
                                                      RUNTIME_OUTPUT_DIRECTORY ${TUV_BENCH_OUT})

    add_executable(tuv-bench-emptywindow ${CMAKE_SOURCE_DIR}/bench/emptywindow.cpp)
    target_include_directories(tuv-bench-emptywindow PRIVATE ${FLTK_INCLUDE_DIR})
    target_link_libraries(tuv-bench-emptywindow PRIVATE ${FLTK_BASE_LIBRARY} X11::X11)
    target_compile_options(tuv-bench-emptywindow PRIVATE ${TUV_WARNINGS})
    set_target_properties(tuv-bench-emptywindow PROPERTIES OUTPUT_NAME emptywindow
                                                           RUNTIME_OUTPUT_DIRECTORY ${TUV_BENCH_OUT})
  elseif(TUV_TESTS)
    message(FATAL_ERROR "The tests drive the program through bench/xdrive: needs libxtst-dev, libxdamage-dev")
  else()
    message(STATUS "Benchmarks not built: needs libxtst-dev, libxdamage-dev")
  endif()
endif()

if(TUV_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND AND TARGET tuv-bench-xdrive)
    add_executable(tuv-bench-inprocess ${CMAKE_SOURCE_DIR}/bench/inprocess.cpp)
    target_link_libraries(tuv-bench-inprocess PRIVATE tuv_engine benchmark::benchmark X11::X11)
    target_compile_options(tuv-bench-inprocess PRIVATE ${TUV_WARNINGS})
    set_target_properties(tuv-bench-inprocess PROPERTIES OUTPUT_NAME inprocess
                                                         RUNTIME_OUTPUT_DIRECTORY ${TUV_BENCH_OUT})
  else()
    message(STATUS "In-process benchmarks not built: needs libbenchmark-dev")
  endif()
endif()

# One short row of the benchmark on the tree just built, under openbox, so
# that the driver cannot lose the program's window unnoticed. Its figures
# are not checked (a shared machine's timings are no test); the row's own
# checks are: the driver finds and drives the window, every script's output
# reaches the log. Needs root like the end-to-end tests; skipped (77) otherwise.
if(TUV_TESTS)
  add_test(NAME bench.run
    COMMAND bash "${CMAKE_SOURCE_DIR}/bench/run" --no-build --build "${CMAKE_BINARY_DIR}"
      --runs 1 --display openbox scripts)
  set_tests_properties(bench.run PROPERTIES
    LABELS e2e
    TIMEOUT 300
    SKIP_RETURN_CODE 77)
endif()
