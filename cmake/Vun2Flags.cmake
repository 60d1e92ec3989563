# Compiler settings shared by every target of the project.

# Narrow literals are code page 932 bytes inside the program. clang emits only
# UTF-8 literals; its builds (the fuzz targets) keep UTF-8 texts, which no reader
# of outside data depends on.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VUN2_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
else()
  set(VUN2_CHARSET_FLAGS)
endif()

# Warnings: every target of the project links vun2_warnings. The engine, the
# platform layer and the program also ask for a declaration before each function
# they export, so a definition that drifts from its header (Ovkit.h included) is
# caught. VUN2_WERROR turns every warning into an error (CI builds with it).
add_library(vun2_warnings INTERFACE)
target_compile_options(vun2_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(VUN2_WERROR)
  target_compile_options(vun2_warnings INTERFACE -Werror)
endif()
add_library(vun2_strict_warnings INTERFACE)
target_compile_options(vun2_strict_warnings INTERFACE -Wmissing-declarations)
target_link_libraries(vun2_strict_warnings INTERFACE vun2_warnings)

# Source paths in tracked allocations and lock records are relative to the tree.
set(VUN2_PATH_FLAGS -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

add_compile_options(${VUN2_CHARSET_FLAGS} ${VUN2_PATH_FLAGS})

# Comes after the build type's -g, so it wins; stack traces keep files and lines.
if(VUN2_LINE_TABLES)
  add_compile_options(-g1)
endif()

# gold links a test program in a third of the time ld takes (binutils has both).
# Not for clang: its address checker's run-time has gold warn of every one of
# its register helpers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold VUN2_LINKER_GOLD)
  if(VUN2_LINKER_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

if(VUN2_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VUN2_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Sanitized builds compile at -O1, as the sanitizers advise: a third less build
# time than -O2, and half of it for the pixel kernels, which the tests under the
# sanitizers run on small pictures only.
if(VUN2_SANITIZE OR VUN2_FUZZ)
  add_compile_options(-O1)
endif()

# Engine and game sources must not include <chrono> or <format>: libstdc++ has
# a character in them that code page 932 cannot express. The platform layer
# offers the clocks and threads instead.

# Hot pixel code asks for this on its own sources.
if(VUN2_SANITIZE OR VUN2_FUZZ)
  set(VUN2_FAST_FLAGS)
else()
  set(VUN2_FAST_FLAGS -O3)
endif()

# A target's sources compile eight to a batch (CMake's unity build): the
# standard, the engine's and the game's headers are most of each source's
# build, and a batch reads them once. GCC takes every source of a batch but the
# first for a header, and would warn that its types use file-local ones.
# UNBATCHED names sources that compile on their own. BY_FOLDER keeps each batch
# to the sources of one folder (under the target's source or build folder), so
# that every object still belongs to one folder: the link checks read the
# engine's layers and the platform's stand-ins by folder. Call it once the
# target holds its sources; sources added later in the same CMakeLists.txt are
# batched and checked too.
#
# Where the cuts fall moves whenever a source comes or goes, so no two sources
# that may share a batch may define the same file-local name: the build checks
# that every such source compiles beside all the others as one unit
# (vun2_check_batches), and names each pair that clashes.
set(VUN2_BATCH_SIZE 8)
function(vun2_compile_in_batches target)
  cmake_parse_arguments(PARSE_ARGV 1 option "BY_FOLDER" "" "UNBATCHED")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VUN2_BATCH_SIZE})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(option_UNBATCHED)
    set_source_files_properties(${option_UNBATCHED} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL vun2_check_batches [[${target}]])")
  if(NOT option_BY_FOLDER)
    return()
  endif()
  # Sources left without a group compile on their own.
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  set(folders)
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "\\.cpp$" OR path IN_LIST option_UNBATCHED)
      continue()
    endif()
    string(FIND "${path}" "${CMAKE_CURRENT_BINARY_DIR}/" in_build)
    if(in_build EQUAL 0)
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_BINARY_DIR} ${path})
    else()
      file(RELATIVE_PATH relative ${CMAKE_CURRENT_SOURCE_DIR} ${path})
    endif()
    get_filename_component(folder "${relative}" DIRECTORY)
    string(MAKE_C_IDENTIFIER "batch_${folder}" folder)
    list(APPEND folders ${folder})
    list(APPEND sources_${folder} ${source})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  # A folder's sources in as few batches as hold them, of even sizes.
  foreach(folder ${folders})
    list(LENGTH sources_${folder} count)
    math(EXPR batches "(${count} + ${VUN2_BATCH_SIZE} - 1) / ${VUN2_BATCH_SIZE}")
    set(index 0)
    foreach(source ${sources_${folder}})
      math(EXPR batch "${index} * ${batches} / ${count}")
      math(EXPR index "${index} + 1")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${folder}_${batch})
    endforeach()
  endforeach()
endfunction()

# The batch check of a target: its sources that CMake puts in batches, in the
# batches' order (one unit for the target, or one a folder for BY_FOLDER),
# included by one unit compiled for syntax only with the target's own flags.
# A group that fits in one batch needs no unit: its batch is that unit.
# cmake/batch-check.sh runs the compiler and names the sources each error
# involves. The sanitized and fuzz builds compile the same sources and leave
# it out.
function(vun2_check_batches target)
  if(VUN2_SANITIZE OR VUN2_FUZZ)
    return()
  endif()
  get_target_property(mode ${target} UNITY_BUILD_MODE)
  get_target_property(sources ${target} SOURCES)
  set(groups)
  set(generated)
  foreach(source ${sources})
    if(NOT source MATCHES "\\.(cpp|cxx|cc)$")
      continue()
    endif()
    # CMake batches no source with flags of its own.
    set(own_flags OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION HEADER_FILE_ONLY COMPILE_OPTIONS COMPILE_DEFINITIONS
        COMPILE_FLAGS INCLUDE_DIRECTORIES)
      get_source_file_property(value ${source} ${property})
      if(value)
        set(own_flags ON)
      endif()
    endforeach()
    # BY_FOLDER's groups are a folder's batches: the check takes the folder.
    set(group all)
    if(mode STREQUAL "GROUP")
      get_source_file_property(group ${source} UNITY_GROUP)
      string(REGEX REPLACE "_[0-9]+$" "" group "${group}")
    endif()
    if(own_flags OR NOT group)
      continue()
    endif()
    get_source_file_property(path ${source} LOCATION)
    get_source_file_property(made ${source} GENERATED)
    if(made)
      list(APPEND generated ${path})
    endif()
    list(APPEND groups ${group})
    list(APPEND paths_${group} ${path})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  # A source alone in its group shares no batch.
  set(units)
  set(batched)
  foreach(group ${groups})
    list(LENGTH paths_${group} count)
    if(count GREATER 1)
      list(APPEND batched ${paths_${group}})
    endif()
    if(count GREATER VUN2_BATCH_SIZE)
      list(JOIN paths_${group} "\"\n#include \"" content)
      set(unit ${CMAKE_CURRENT_BINARY_DIR}/batch-check/${target}/${group}.cpp)
      file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${content}\"\n")
      list(APPEND units ${unit})
    endif()
  endforeach()
  if(units)
    vun2_syntax_check(${target} ${target}_batch_check ${units})
    if(generated)
      set_source_files_properties(${units} PROPERTIES OBJECT_DEPENDS "${generated}")
    endif()
  endif()
  # VUN2_CHECK_ALONE: each batched source once more on its own, so that one
  # that leans on an include of a source before it in its batch fails. ON
  # takes them all; a file's name takes the sources it lists, one a line,
  # relative to the source root (CI lists those changed of late).
  if(VUN2_CHECK_ALONE)
    set(listed ALL)
    if(NOT VUN2_CHECK_ALONE MATCHES "^(ON|YES|TRUE|Y|1)$")
      if(NOT EXISTS "${VUN2_CHECK_ALONE}")
        message(FATAL_ERROR "VUN2_CHECK_ALONE: no list of sources at ${VUN2_CHECK_ALONE}")
      endif()
      file(STRINGS "${VUN2_CHECK_ALONE}" listed)
      list(TRANSFORM listed PREPEND ${PROJECT_SOURCE_DIR}/)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VUN2_CHECK_ALONE}")
    endif()
    set(alone ${batched})
    if(NOT listed STREQUAL "ALL")
      set(kept)
      foreach(path ${alone})
        if(path IN_LIST listed)
          list(APPEND kept ${path})
        endif()
      endforeach()
      set(alone ${kept})
    endif()
    if(alone)
      vun2_syntax_check(${target} ${target}_alone_check ${alone})
      set_target_properties(${target}_alone_check PROPERTIES UNITY_BUILD OFF)
    endif()
  endif()
endfunction()

# vun2_syntax_check(<target> <check> <sources>): an object library <check> of
# <sources> compiled for syntax only with <target>'s flags; its objects are
# empty stamps.
function(vun2_syntax_check target check)
  add_library(${check} OBJECT ${ARGN})
  foreach(property LINK_LIBRARIES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    get_target_property(value_${property} ${target} ${property})
    if(NOT value_${property})
      set(value_${property})
    endif()
  endforeach()
  target_link_libraries(${check} PRIVATE ${value_LINK_LIBRARIES})
  target_include_directories(${check} PRIVATE ${value_INCLUDE_DIRECTORIES})
  target_compile_definitions(${check} PRIVATE ${value_COMPILE_DEFINITIONS})
  target_compile_options(${check} PRIVATE ${value_COMPILE_OPTIONS})
  set_target_properties(${check} PROPERTIES
    CXX_COMPILER_LAUNCHER "bash;${PROJECT_SOURCE_DIR}/cmake/batch-check.sh;${PROJECT_SOURCE_DIR}/")
endfunction()
