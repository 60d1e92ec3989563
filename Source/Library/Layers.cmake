# The engine's layers, bottom to top: each is a folder here, and a file belongs
# to the layer of its folder. A file may use its own layer and the ones below
# it, by include and by link. Graphics is in rows of its own, bottom to top:
# the state records and the shader packs; the device, the state cache, the
# camera, the draw and screen settings; graphs, their textures, transfers,
# loading and user shaders; the draw road; draw targets, presenting and the
# device set-up; masks and filters; start-up and the restore. Include/ holds
# the public header, which every layer may include.
# The engine's build and the structure tests (tests/structure) read this list.
set(OVKIT_LAYERS
  core
  files
  images
  graphics/settings
  graphics/device
  graphics/graphs
  graphics/draw
  graphics/targets
  graphics/filters
  graphics/start
  fonts
  models
  sound
  movie
  input
  system)
