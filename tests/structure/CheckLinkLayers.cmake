# Checks that the engine's objects use each other downward only: every symbol
# an object needs from another object of the library must be defined in an
# object of the same layer or below. An object's layer is the folder of its
# source under one of SOURCE_DIRS (layers: Source/Library/Layers.cmake; the
# build makes its own sources under the same folders). Prints each upward pair
# of objects with one of the symbols and fails on any.
# A batch object is of the layer of its sources (Batches.cmake); a batch of
# sources of several layers is a fault.
# Usage: cmake -DNM=<nm> -DLIBRARY=<static library> "-DSOURCE_DIRS=<dir>;..."
#          [-DBATCH_DIRS=<Unity folders>] [-DCXXFILT=<c++filt>] -P CheckLinkLayers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/EngineLayers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/Batches.cmake)
fold_graphics_rows()

# The layer of each source, by the name of its object.
set(faults 0)
foreach(root ${SOURCE_DIRS})
  file(GLOB_RECURSE sources ${root}/*.cpp)
  foreach(path ${sources})
    get_filename_component(name ${path} NAME)
    layer_of_path(${root} ${path} layer)
    if(layer EQUAL -1)
      continue()
    endif()
    if(DEFINED source_of_${name}.o)
      message("${path}: a source of the same name is ${source_of_${name}.o}")
      math(EXPR faults "${faults} + 1")
    endif()
    set(source_of_${name}.o ${path})
    set(layer_of_source_${name}.o ${layer})
  endforeach()
endforeach()

batch_objects("${BATCH_DIRS}" batches)
foreach(batch ${batches})
  batch_owner(${batch} layer_of_source_ layer)
  if(NOT layer STREQUAL "")
    set(layer_of_source_${batch} ${layer})
  endif()
endforeach()

function(read_symbols options out)
  execute_process(COMMAND ${NM} -A ${options} ${LIBRARY}
    OUTPUT_VARIABLE text RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} ${LIBRARY} failed: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${text}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Strong definitions only: an inline function or template instance (weak) is
# defined in every object that uses it and belongs to none.
read_symbols(--defined-only definitions)
set(objects)
foreach(line ${definitions})
  if(line MATCHES "^.*:([^:]+):[0-9a-fA-F]* [TDBR] ([^ ]+)$")
    set(defined_in_${CMAKE_MATCH_2} ${CMAKE_MATCH_1})
    list(APPEND objects ${CMAKE_MATCH_1})
  endif()
endforeach()
list(REMOVE_DUPLICATES objects)

foreach(object ${objects})
  if(NOT DEFINED layer_of_source_${object})
    message("${object}: no layer's folder holds its source, or its batch's sources are of several layers")
    math(EXPR faults "${faults} + 1")
  else()
    set(layer_of_${object} ${layer_of_source_${object}})
  endif()
endforeach()

read_symbols(--undefined-only references)
set(pairs)
foreach(line ${references})
  if(NOT line MATCHES "^.*:([^:]+): +U ([^ ]+)$")
    continue()
  endif()
  set(user ${CMAKE_MATCH_1})
  set(symbol ${CMAKE_MATCH_2})
  set(owner "${defined_in_${symbol}}")
  if(owner STREQUAL "" OR NOT DEFINED layer_of_${user} OR NOT DEFINED layer_of_${owner})
    continue()
  endif()
  if(layer_of_${owner} GREATER layer_of_${user} AND NOT DEFINED pair_${user}_${owner})
    set(pair_${user}_${owner} ${symbol})
    list(APPEND pairs "${user}>${owner}")
  endif()
endforeach()

foreach(pair ${pairs})
  string(REPLACE ">" ";" ends ${pair})
  list(GET ends 0 user)
  list(GET ends 1 owner)
  set(symbol ${pair_${user}_${owner}})
  if(CXXFILT)
    execute_process(COMMAND ${CXXFILT} ${symbol} OUTPUT_VARIABLE symbol OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  list(GET layers ${layer_of_${user}} user_layer)
  list(GET layers ${layer_of_${owner}} owner_layer)
  message("${user} (${user_layer}) uses ${owner} (${owner_layer}): ${symbol}")
  math(EXPR faults "${faults} + 1")
endforeach()

list(LENGTH objects count)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} object(s) of no layer or upward reference(s) between the objects of ${LIBRARY}")
endif()
message(STATUS "${count} objects of ${LIBRARY}: every reference runs down the layers")
