# Benchmarks, run by bench/run (see README, "Benchmarks"): the X driver that
# clicks through the real program, an empty window to compare start-up with,
# and the in-process Google Benchmark figures. With TUV_BENCH on (bench/run
# turns it on and installs their libraries), built when those are there.
if(TUV_BENCH)
  find_package(benchmark QUIET)
  find_package(X11 QUIET)
  if(benchmark_FOUND AND X11_FOUND AND X11_Xtst_FOUND AND X11_Xdamage_FOUND)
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

    add_executable(tuv-bench-inprocess ${CMAKE_SOURCE_DIR}/bench/inprocess.cpp)
    target_link_libraries(tuv-bench-inprocess PRIVATE tuv_engine benchmark::benchmark X11::X11)
    target_compile_options(tuv-bench-inprocess PRIVATE ${TUV_WARNINGS})
    set_target_properties(tuv-bench-inprocess PROPERTIES OUTPUT_NAME inprocess
                                                         RUNTIME_OUTPUT_DIRECTORY ${TUV_BENCH_OUT})
  else()
    message(STATUS "Benchmarks not built: needs libbenchmark-dev, libxtst-dev, libxdamage-dev")
  endif()
endif()
