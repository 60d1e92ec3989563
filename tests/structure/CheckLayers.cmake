# Checks that includes inside the engine run downward only. Each engine file
# belongs to the module whose name is the longest prefix of its own; modules
# sit in layers, and a file may include headers of its own layer or below.
# Platform headers (with a folder) lie under every layer.
# Usage: cmake -DENGINE_DIR=<Source/Library> -P CheckLayers.cmake
set(layer_core Ovkit OvMemory OvLog OvString OvRandom OvThread OvHandle OvASyncLoad OvSystemBase OvRingBuffer)
set(layer_files OvFile OvArchive_)
set(layer_images OvBaseImage OvMemImg OvUseCLib)
# Graphics in rows of its own, bottom to top: the state records and the shader
# packs; the device, the state cache, the camera, the draw and screen settings;
# graphs, their textures, transfers, loading and user shaders; the draw road;
# draw targets, presenting and the device set-up; masks and filters; start-up
# and the restore.
set(layer_graphics_settings OvGraphics OvGraphicsCore OvGraphicsRecords OvGraphicsShaderPack)
set(layer_graphics_device OvGraphicsDevice OvGraphicsMarshal OvGraphicsState OvGraphicsShaderConstants
    OvGraphicsCamera OvGraphicsMatrix OvGraphicsSettings OvGraphicsScreenSettings OvGraphicsMemScreen)
set(layer_graphics_graphs OvGraphicsGraph OvGraphicsTexture OvGraphicsTransfer OvGraphicsLoad OvGraphicsShader)
set(layer_graphics_draw OvGraphicsDraw OvGraphicsBatch OvGraphicsBackEnd OvGraphicsPut)
set(layer_graphics_targets OvGraphicsTarget OvGraphicsPresent OvGraphicsSetup OvGraphicsMaskScreen)
set(layer_graphics_filters OvGraphicsMask OvGraphicsFilter)
set(layer_graphics_startup OvGraphicsScreen OvGraphicsRestore)
set(layer_fonts OvFont)
set(layer_models OvModel)
set(layer_sound OvSound OvUseCLibOgg OvUseCStrmBaseFilter)
set(layer_movie OvMovie)
set(layer_input OvInput OvNetwork)
set(layer_lifecycle OvSystem OvWindow)
set(layers core files images graphics_settings graphics_device graphics_graphs graphics_draw
    graphics_targets graphics_filters graphics_startup fonts models sound movie input lifecycle)

# The layer number of a file name's stem, or -1 when no module claims it.
function(layer_of name out)
  set(best -1)
  set(best_length 0)
  set(index 0)
  foreach(layer ${layers})
    foreach(module ${layer_${layer}})
      string(LENGTH ${module} length)
      string(FIND "${name}" "${module}" position)
      if(position EQUAL 0 AND length GREATER best_length)
        set(best ${index})
        set(best_length ${length})
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files ${ENGINE_DIR}/*.h ${ENGINE_DIR}/*.cpp)
set(faults 0)
foreach(path ${files})
  get_filename_component(name ${path} NAME_WE)
  layer_of(${name} own)
  if(own EQUAL -1)
    message(SEVERE_ERROR "${path}: no module claims ${name}")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS ${path} includes REGEX "^#include \"[^/\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(header STREQUAL "PlatformTypes.h")
      continue()
    endif()
    get_filename_component(stem ${header} NAME_WE)
    layer_of(${stem} target)
    if(target EQUAL -1 OR target GREATER own)
      list(GET layers ${own} own_name)
      message(SEVERE_ERROR "${path} (${own_name}) includes ${header}, which is not below it")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) run upward")
endif()
