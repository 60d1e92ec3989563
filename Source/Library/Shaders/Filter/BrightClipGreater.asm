// Bright clip, greater, no fill: pixels brighter than the border (c0) are not written.
ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1, r0, c1
add r1, c0, -r1
texkill r1
mov oC0, r0
