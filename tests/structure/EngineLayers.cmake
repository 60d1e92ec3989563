# The engine's layers are the folders Source/Library/Layers.cmake lists, bottom
# to top; a file belongs to the layer of its folder, and a layer may use its own
# layer and the ones below it. The public header's folder, Include/, lies under
# every layer. `layers` names the layers in order.
include(${CMAKE_CURRENT_LIST_DIR}/../../Source/Library/Layers.cmake)
set(layers ${OVKIT_LAYERS})
set(graphics_rows_folded FALSE)

# At link level the graphics rows count as one layer: the state cache flushes
# the draw road's batch before a change, and targets and masks call each other,
# so their objects reference each other both ways; includes keep the rows.
macro(fold_graphics_rows)
  set(layers)
  foreach(folder ${OVKIT_LAYERS})
    string(REGEX REPLACE "^graphics/.*" "graphics" folded ${folder})
    list(FIND layers ${folded} known)
    if(known EQUAL -1)
      list(APPEND layers ${folded})
    endif()
  endforeach()
  set(graphics_rows_folded TRUE)
endmacro()

# The layer number of a folder (relative to the engine's folder), or -1 when it
# is no layer's.
function(layer_of_folder folder out)
  if(folder STREQUAL "Include")
    set(${out} 0 PARENT_SCOPE)
    return()
  endif()
  list(FIND OVKIT_LAYERS "${folder}" index)
  if(index GREATER -1 AND graphics_rows_folded)
    string(REGEX REPLACE "^graphics/.*" "graphics" folded ${folder})
    list(FIND layers ${folded} index)
  endif()
  set(${out} ${index} PARENT_SCOPE)
endfunction()

# The layer number of a file under `root`, or -1 when no layer's folder holds it.
function(layer_of_path root path out)
  file(RELATIVE_PATH relative ${root} ${path})
  get_filename_component(folder ${relative} DIRECTORY)
  layer_of_folder("${folder}" index)
  set(${out} ${index} PARENT_SCOPE)
endfunction()
