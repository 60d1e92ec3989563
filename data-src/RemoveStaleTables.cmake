# Removes every file of FOLDER whose name is not a line of LIST: the converted
# tables of sources that no longer exist.
#   cmake -DFOLDER=<data/event> -DLIST=<tables.list> -P RemoveStaleTables.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${LIST} keep)
file(GLOB present LIST_DIRECTORIES true RELATIVE ${FOLDER} ${FOLDER}/*)
foreach(name ${present})
  if(NOT name IN_LIST keep)
    message(STATUS "Removing stale table ${name}")
    file(REMOVE_RECURSE ${FOLDER}/${name})
  endif()
endforeach()
