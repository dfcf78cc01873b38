# Artwork: the editable sources in art/ become the wizard's PNG pictures (which fluid embeds)
# and the window icons' pixel headers, at build time.
get_filename_component(TUV_ART_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TUV_ART_SOURCES_DIR ${TUV_ART_ROOT}/art)
set(TUV_ART_DIR ${TUV_GEN_DIR})

add_library(artgen_lib STATIC ${TUV_ART_ROOT}/tools/artgen-lib.cpp)
target_include_directories(artgen_lib PUBLIC ${TUV_ART_ROOT}/tools)
target_compile_options(artgen_lib PRIVATE ${TUV_WARNINGS})

add_executable(artgen ${TUV_ART_ROOT}/tools/artgen.cpp)
target_link_libraries(artgen PRIVATE artgen_lib)
target_compile_options(artgen PRIVATE ${TUV_WARNINGS})

# Picture name (as fluid knows it) and its source.
set(TUV_PICTURES)
foreach(pair i90:emblem i901:success i902:error)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 source)
  set(out ${TUV_ART_DIR}/${name}.png)
  add_custom_command(
    OUTPUT ${out}
    COMMAND artgen ${TUV_ART_SOURCES_DIR}/${source}.art 90 png ${out}
    DEPENDS artgen ${TUV_ART_SOURCES_DIR}/${source}.art
    COMMENT "artgen ${name}.png"
    VERBATIM)
  list(APPEND TUV_PICTURES ${out})
endforeach()

# Icon size and its source: the smallest two have their own pixel-grid drawings.
set(TUV_ICONS)
foreach(pair 16:emblem-16 22:emblem-22 48:emblem 64:emblem 96:emblem)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 size)
  list(GET pair 1 source)
  set(out ${TUV_ART_DIR}/icon${size}.h)
  add_custom_command(
    OUTPUT ${out}
    COMMAND artgen ${TUV_ART_SOURCES_DIR}/${source}.art ${size} header ICON${size}_pixel_data ${out}
    DEPENDS artgen ${TUV_ART_SOURCES_DIR}/${source}.art
    COMMENT "artgen icon${size}.h"
    VERBATIM)
  list(APPEND TUV_ICONS ${out})
endforeach()

# One target owning every artwork output, for consumers in other directories (the tests).
add_custom_target(tuv_art ALL DEPENDS ${TUV_PICTURES} ${TUV_ICONS})
