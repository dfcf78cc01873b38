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

# Picture name (as fluid or the alerts know it), its source and its size: the wizard's 90 pixel
# pictures, and the alerts' 48 pixel signs (the error pane's picture, and the information sign
# for an alert that reports no failure). A source may draw on the emblem (an <image> of
# emblem.svg), so every render depends on it too.
set(TUV_PICTURE_SOURCES i90:emblem:90 i901:success:90 i902:error:90 i903:removing:90
    alert48:error:48 info48:information:48)
set(TUV_PICTURES)
foreach(entry IN LISTS TUV_PICTURE_SOURCES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 source)
  list(GET entry 2 size)
  set(out ${TUV_ART_DIR}/${name}.png)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${out} ${TUV_ART_SOURCES_DIR}/${source}.svg
    DEPENDS ${TUV_ART_SOURCES_DIR}/${source}.svg ${TUV_ART_SOURCES_DIR}/emblem.svg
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

# The steps of the desktop's scale above 1 that the program follows, in percent (src/scale.cxx
# rounds the scale to a quarter and stops at the last). At each step every picture and icon is
# rendered again from its source at its size, so a scaled window never shows enlarged pixels.
# They go into the program as PNG data (gen/art-scaled.cxx), with the pictures at their own
# size, by which the program knows a picture in the window.
set(TUV_SCALE_STEPS 125 150 175 200 225 250 275 300)
set(TUV_SCALED_DIR ${TUV_ART_DIR}/scaled)
set(TUV_SCALED_PNGS)
set(scaled_entries)
# scaled_render(NAME SOURCE BASE-SIZE): NAME rendered from SOURCE at every step.
function(scaled_render name source base)
  foreach(step IN LISTS TUV_SCALE_STEPS)
    math(EXPR size "(${base} * ${step} + 50) / 100")
    set(out ${TUV_SCALED_DIR}/${name}-${step}.png)
    add_custom_command(
      OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${TUV_SCALED_DIR}
      COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${out} ${source}
      DEPENDS ${source} ${TUV_ART_SOURCES_DIR}/emblem.svg
      COMMENT "rsvg-convert ${name}-${step}.png"
      VERBATIM)
    list(APPEND TUV_SCALED_PNGS ${out})
    list(APPEND scaled_entries "${name} ${step} ${size} ${out}")
  endforeach()
  set(TUV_SCALED_PNGS ${TUV_SCALED_PNGS} PARENT_SCOPE)
  set(scaled_entries ${scaled_entries} PARENT_SCOPE)
endfunction()
foreach(entry IN LISTS TUV_PICTURE_SOURCES)
  string(REPLACE ":" ";" entry ${entry})
  list(GET entry 0 name)
  list(GET entry 1 source)
  list(GET entry 2 size)
  list(APPEND scaled_entries "${name} 100 ${size} ${TUV_ART_DIR}/${name}.png")
  scaled_render(${name} ${TUV_ART_SOURCES_DIR}/${source}.svg ${size})
endforeach()
# A small icon's own drawing stays crisp at a whole multiple of its grid, and sharper than the
# large drawing at the others.
foreach(size IN LISTS TUV_ICON_SIZES)
  set(source ${TUV_ART_SOURCES_DIR}/emblem.svg)
  if(EXISTS ${TUV_ART_SOURCES_DIR}/emblem-${size}.svg)
    set(source ${TUV_ART_SOURCES_DIR}/emblem-${size}.svg)
  endif()
  scaled_render(icon${size} ${source} ${size})
endforeach()
set(list_text "")
foreach(entry IN LISTS scaled_entries)
  string(APPEND list_text "${entry}\n")
endforeach()
# Rewritten only when it changes, so a configure does not rebuild the program.
file(WRITE ${TUV_ART_DIR}/art-scaled.list.new "${list_text}")
configure_file(${TUV_ART_DIR}/art-scaled.list.new ${TUV_ART_DIR}/art-scaled.list COPYONLY)
set(TUV_ART_SCALED_SOURCE ${TUV_ART_DIR}/art-scaled.cxx)
add_custom_command(
  OUTPUT ${TUV_ART_SCALED_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DLIST=${TUV_ART_DIR}/art-scaled.list -DOUTPUT=${TUV_ART_SCALED_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/art-embed.cmake
  DEPENDS ${TUV_ART_DIR}/art-scaled.list ${TUV_PICTURES} ${TUV_SCALED_PNGS}
          ${CMAKE_CURRENT_LIST_DIR}/art-embed.cmake
  COMMENT "art-scaled.cxx"
  VERBATIM)

# One target owning every artwork output, for consumers in other directories (the tests).
add_custom_target(tuv_art ALL DEPENDS ${TUV_PICTURES} ${TUV_ICONS} ${TUV_ART_SCALED_SOURCE})
