# libFuzzer targets: the header reader, the query line parser, get_vernumber
# and the rpm marker handling. They need clang and a tree of their own:
#   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTUV_FUZZ=ON -DTUV_TESTS=OFF
#   cmake --build build-fuzz --target tuv_fuzz && ctest --test-dir build-fuzz
# Each ctest case replays its seed corpus, then fuzzes for TUV_FUZZ_SECONDS.
if(NOT TUV_FUZZ)
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "TUV_FUZZ needs clang for libFuzzer: -DCMAKE_CXX_COMPILER=clang++")
endif()

set(TUV_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)
find_program(XVFB_RUN xvfb-run REQUIRED)

# The removal engine without its entry point, which libFuzzer provides.
add_library(tuv_fuzz_engine OBJECT src/uninst2-desktop.cxx)
add_dependencies(tuv_fuzz_engine tuv_art)
target_compile_definitions(tuv_fuzz_engine PRIVATE main=tuv_main)
target_include_directories(tuv_fuzz_engine PRIVATE ${TUV_ART_DIR})
target_link_libraries(tuv_fuzz_engine PUBLIC tuv_core)
target_compile_options(tuv_fuzz_engine PRIVATE ${TUV_WARNINGS})

add_custom_target(tuv_fuzz)
enable_testing()

# tuv_fuzzer(NAME MAX_LEN [DISPLAY]): tests/fuzz/NAME_fuzz.cpp with the seeds
# in tests/fuzz/corpus/NAME; DISPLAY runs it under its own X server.
function(tuv_fuzzer name max_len)
  add_executable(${name}_fuzz ${TUV_FUZZ_DIR}/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE tuv_fuzz_engine)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name}_fuzz PRIVATE ${TUV_WARNINGS})
  set_target_properties(${name}_fuzz PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(tuv_fuzz ${name}_fuzz)
  set(display)
  if(ARGN STREQUAL "DISPLAY")
    set(display --display)
  endif()
  add_test(NAME fuzz.${name}
    COMMAND bash ${TUV_FUZZ_DIR}/run ${display} $<TARGET_FILE:${name}_fuzz>
      ${TUV_FUZZ_DIR}/corpus/${name} ${CMAKE_BINARY_DIR}/fuzz/${name} ${TUV_FUZZ_SECONDS} ${max_len})
  math(EXPR timeout "${TUV_FUZZ_SECONDS} * 2 + 120")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT ${timeout})
endfunction()

tuv_fuzzer(header 8192)
tuv_fuzzer(query 8192)
tuv_fuzzer(vernumber 256)
tuv_fuzzer(rpm_marker 1024 DISPLAY)
