# The rendered artwork's test; it reads what the build rendered, so it waits for it.
if(NOT TARGET GTest::gtest_main)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

add_executable(art_test ${CMAKE_CURRENT_LIST_DIR}/../tests/unit/art_test.cpp)
add_dependencies(art_test tuv_art)
target_include_directories(art_test PRIVATE ${TUV_ART_DIR} ${FLTK_INCLUDE_DIR})
target_compile_definitions(art_test PRIVATE ART_OUTPUT_DIR="${TUV_ART_DIR}")
target_compile_options(art_test PRIVATE ${TUV_WARNINGS})
target_link_libraries(art_test PRIVATE ${FLTK_IMAGES_LIBRARY} ${FLTK_BASE_LIBRARY} GTest::gtest_main)
gtest_discover_tests(art_test)
