# The engine's layers, bottom to top, and the modules (file name prefixes) in
# each. A file belongs to the module whose name is the longest prefix of its
# own; a layer may use its own layer and the ones below it.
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
set(graphics_rows graphics_settings graphics_device graphics_graphs graphics_draw graphics_targets
    graphics_filters graphics_startup)
set(layer_fonts OvFont)
set(layer_models OvModel)
set(layer_sound OvSound OvUseCLibOgg OvUseCStrmBaseFilter)
set(layer_movie OvMovie)
set(layer_input OvInput OvNetwork)
set(layer_lifecycle OvSystem OvWindow OvLogScreen)
set(layers core files images ${graphics_rows} fonts models sound movie input lifecycle)

# At link level the graphics rows count as one layer: the state cache flushes
# the draw road's batch before a change, and targets and masks call each other,
# so their objects reference each other both ways; includes keep the rows.
macro(fold_graphics_rows)
  set(layer_graphics)
  foreach(row IN LISTS graphics_rows)
    list(APPEND layer_graphics ${layer_${row}})
  endforeach()
  set(layers core files images graphics fonts models sound movie input lifecycle)
endmacro()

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
