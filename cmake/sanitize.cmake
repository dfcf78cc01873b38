# -DTUV_SANITIZE=address,undefined builds everything of this tree (the program,
# fluid's window code, the artwork generator, the tests and their helpers) with
# those sanitizers; the system's libraries stay as they are. No report is
# recovered from, so any finding ends the process that made it.

# A fuzzing tree (tests/fuzz/CMakeLists.txt) runs everything under ASan and UBSan too,
# and gives all of our code libFuzzer's coverage instrumentation, not just
# the fuzz targets.
if(TUV_FUZZ AND NOT TUV_SANITIZE)
  set(TUV_SANITIZE address,undefined)
endif()

if(TUV_SANITIZE)
  set(TUV_SANITIZE_FLAGS -fsanitize=${TUV_SANITIZE} -fno-sanitize-recover=all
      -fno-omit-frame-pointer)
  add_compile_options(${TUV_SANITIZE_FLAGS})
  add_link_options(${TUV_SANITIZE_FLAGS})
  if(TUV_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
  endif()
  # GCC's flow analysis sees through ASan's instrumentation badly: spurious
  # maybe-uninitialized warnings in <regex>. The plain build keeps the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  message(STATUS "Sanitizers: ${TUV_SANITIZE}")
endif()

# pkexec clears the environment, so a sanitized program started through the
# menu entry gets none of the options tools/test-all gives; the leak
# suppressions and the unwinder they need are built into it instead.
set(TUV_SANITIZE_SOURCES)
if(TUV_SANITIZE MATCHES "address")
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp tuv_suppressions REGEX "^leak:")
  list(JOIN tuv_suppressions "\\n" tuv_suppressions)
  set(TUV_SANITIZE_SOURCES ${CMAKE_BINARY_DIR}/gen/sanitizer-defaults.cpp)
  file(CONFIGURE OUTPUT ${TUV_SANITIZE_SOURCES} @ONLY CONTENT
"// Generated from tests/lsan.supp by cmake/sanitize.cmake.
extern \"C\" const char *__lsan_default_suppressions() { return \"@tuv_suppressions@\\n\"; }
extern \"C\" const char *__asan_default_options() { return \"fast_unwind_on_malloc=0\"; }
")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_LIST_DIR}/../tests/lsan.supp)
endif()
