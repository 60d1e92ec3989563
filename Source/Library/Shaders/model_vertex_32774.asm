// The model vertex shader the device set-up makes: position and colour passed on.
vs_2_0
dcl_position v0
dcl_color v1
mov oPos, v0
mov oD0, v1
