// Screen quads for the shader tests: clip-space positions in, colour and
// one coordinate set passed on.
vs_2_0
dcl_position v0
dcl_color v1
dcl_texcoord0 v2
mov oPos, v0
mov oD0, v1
mov oT0, v2
