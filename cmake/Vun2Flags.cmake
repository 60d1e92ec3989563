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
# standard, the engine's and the game's headers were most of each source's
# build. GCC takes every source of a batch but the first for a header, and would
# warn that its types use file-local ones. UNBATCHED names the sources that
# compile on their own: those whose file-local names another source of the
# target shares. BY_FOLDER keeps each batch to the sources of one folder (under
# the target's source or build folder), so that every object still belongs to
# one folder: the link checks read the engine's layers and the platform's
# stand-ins by folder. Call it once the target holds all its sources.
function(vun2_compile_in_batches target)
  cmake_parse_arguments(PARSE_ARGV 1 option "BY_FOLDER" "" "UNBATCHED")
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  if(option_UNBATCHED)
    set_source_files_properties(${option_UNBATCHED} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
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
  # A folder's sources in as few batches of at most eight as hold them, of even sizes.
  foreach(folder ${folders})
    list(LENGTH sources_${folder} count)
    math(EXPR batches "(${count} + 7) / 8")
    set(index 0)
    foreach(source ${sources_${folder}})
      math(EXPR batch "${index} * ${batches} / ${count}")
      math(EXPR index "${index} + 1")
      set_source_files_properties(${source} PROPERTIES UNITY_GROUP ${folder}_${batch})
    endforeach()
  endforeach()
endfunction()
