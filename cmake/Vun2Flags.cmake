# Compiler settings shared by every target of the project.

# Narrow literals are code page 932 bytes inside the program. clang emits only
# UTF-8 literals; its builds (the fuzz targets) keep UTF-8 texts, which no reader
# of outside data depends on.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VUN2_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=CP932)
else()
  set(VUN2_CHARSET_FLAGS)
endif()

set(VUN2_WARNING_FLAGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)

# Source paths in tracked allocations and lock records are relative to the tree.
set(VUN2_PATH_FLAGS -ffile-prefix-map=${CMAKE_SOURCE_DIR}/=)

add_compile_options(${VUN2_CHARSET_FLAGS} ${VUN2_WARNING_FLAGS} ${VUN2_PATH_FLAGS})

if(VUN2_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(VUN2_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Engine and game sources must not include <chrono> or <format>: libstdc++ has
# a character in them that code page 932 cannot express. The platform layer
# offers the clocks and threads instead.

# Hot pixel code asks for this on its own sources.
set(VUN2_FAST_FLAGS -O3)
