# Artwork: the SVG sources in art/ become, at build time, the wizard's 90 x 90 PNG pictures
# (which fluid embeds) and the window icons: one PNG a size (installed into the icon theme)
# and a header of its RGBA pixels for the program.
get_filename_component(TUV_ART_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
set(TUV_ART_SOURCES_DIR ${TUV_ART_ROOT}/art)
set(TUV_ART_DIR ${TUV_GEN_DIR})
set(TUV_ICON_NAME tuv-uninstall)
set(TUV_ICON_SIZES 16 22 48 64 96)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(IMAGEMAGICK_CONVERT convert REQUIRED)

# Picture name (as fluid knows it) and its source.
set(TUV_PICTURES)
foreach(pair i90:emblem i901:success i902:error)
  string(REPLACE ":" ";" pair ${pair})
  list(GET pair 0 name)
  list(GET pair 1 source)
  set(out ${TUV_ART_DIR}/${name}.png)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${RSVG_CONVERT} --width 90 --height 90 --output ${out} ${TUV_ART_SOURCES_DIR}/${source}.svg
    DEPENDS ${TUV_ART_SOURCES_DIR}/${source}.svg
    COMMENT "rsvg-convert ${name}.png"
    VERBATIM)
  list(APPEND TUV_PICTURES ${out})
endforeach()

# The smallest two sizes have their own drawings on their pixel grid, so edges land on whole
# pixels instead of blurring.
set(TUV_ICONS)
foreach(size IN LISTS TUV_ICON_SIZES)
  set(source ${TUV_ART_SOURCES_DIR}/emblem.svg)
  if(EXISTS ${TUV_ART_SOURCES_DIR}/emblem-${size}.svg)
    set(source ${TUV_ART_SOURCES_DIR}/emblem-${size}.svg)
  endif()
  set(png ${TUV_ART_DIR}/icons/${size}/${TUV_ICON_NAME}.png)
  set(rgba ${TUV_ART_DIR}/icons/${size}/${TUV_ICON_NAME}.rgba)
  set(header ${TUV_ART_DIR}/icon${size}.h)
  add_custom_command(
    OUTPUT ${png} ${header}
    BYPRODUCTS ${rgba}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${TUV_ART_DIR}/icons/${size}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${source}
    COMMAND ${IMAGEMAGICK_CONVERT} ${png} -depth 8 rgba:${rgba}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${rgba} -DSIZE=${size} -DNAME=ICON${size}_pixel_data
            -DSOURCE=${source} -DOUTPUT=${header} -P ${CMAKE_CURRENT_LIST_DIR}/art-header.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/art-header.cmake
    COMMENT "rsvg-convert icon${size}.h"
    VERBATIM)
  list(APPEND TUV_ICONS ${png} ${header})
endforeach()

# One target owning every artwork output, for consumers in other directories (the tests).
add_custom_target(tuv_art ALL DEPENDS ${TUV_PICTURES} ${TUV_ICONS})
