# The libraries compile in batches (CMake's unity build): an object
# "unity_<batch>_cxx.cxx.o" holds the sources its batch file includes.
# batch_objects(<dirs> <out>) sets <out> to the batch objects found in the
# Unity/ folders <dirs> and, for each, batch_sources_<object> to its sources.
# batch_owner(<object> <prefix> <out>) sets <out> to the one value the
# variables <prefix><source name>.o of the batch's sources share, or to ""
# when they hold several, or a source has none.
function(batch_objects dirs out)
  set(objects)
  foreach(dir ${dirs})
    file(GLOB files ${dir}/unity_*.cxx)
    foreach(file ${files})
      get_filename_component(name ${file} NAME)
      file(STRINGS ${file} lines REGEX "^#include \"")
      set(sources)
      foreach(line ${lines})
        string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" source "${line}")
        list(APPEND sources ${source})
      endforeach()
      list(APPEND objects ${name}.o)
      set(batch_sources_${name}.o ${sources} PARENT_SCOPE)
    endforeach()
  endforeach()
  set(${out} ${objects} PARENT_SCOPE)
endfunction()

function(batch_owner object prefix out)
  set(owners)
  foreach(source ${batch_sources_${object}})
    get_filename_component(name ${source} NAME)
    if(NOT DEFINED ${prefix}${name}.o)
      set(${out} "" PARENT_SCOPE)
      return()
    endif()
    list(APPEND owners "${${prefix}${name}.o}")
  endforeach()
  list(REMOVE_DUPLICATES owners)
  list(LENGTH owners count)
  if(count EQUAL 1)
    set(${out} "${owners}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
