# clang-tidy over each of our compiled sources, as a stamp in lint/ that is
# remade only when the target compiled from it is: that target is rebuilt
# whenever the source, a header it includes or its flags change, so a run
# after a small change checks only what the change can affect. The `tidy`
# target makes the stamps; tools/lint (the `lint` test) builds it after
# clang-format and cppcheck.

# Every target of DIR and of the directories below it.
function(tuv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    tuv_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

tuv_targets_below(${CMAKE_SOURCE_DIR} _tuv_targets)
set(_tuv_tidy_configs ${CMAKE_SOURCE_DIR}/.clang-tidy ${CMAKE_SOURCE_DIR}/tests/.clang-tidy
    ${CMAKE_SOURCE_DIR}/tools/lint)
set(_tuv_stamps)
foreach(target IN LISTS _tuv_targets)
  get_target_property(type ${target} TYPE)
  get_target_property(exported ${target} EXPORT_COMPILE_COMMANDS)
  # Only what the compile database describes: no interface or custom
  # targets, and not the engine, which compiles the program's file again.
  if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY" OR exported STREQUAL "OFF")
    continue()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${source_dir})
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    if(NOT rel MATCHES "^(src|tools|tests|bench)/.*\\.(cxx|cpp)$")
      continue()
    endif()
    set(stamp ${CMAKE_BINARY_DIR}/lint/${rel}.ok)
    if(stamp IN_LIST _tuv_stamps)
      continue()
    endif()
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_SOURCE_DIR}/tools/lint --tidy ${CMAKE_BINARY_DIR} ${source} ${stamp}
      DEPENDS ${target} ${source} ${_tuv_tidy_configs}
      COMMENT "clang-tidy ${rel}"
      VERBATIM)
    list(APPEND _tuv_stamps ${stamp})
  endforeach()
endforeach()
add_custom_target(tidy DEPENDS ${_tuv_stamps})

add_test(NAME lint COMMAND ${CMAKE_SOURCE_DIR}/tools/lint ${CMAKE_BINARY_DIR})
