// Two-colour: luminance (weights c0.xyz) below the threshold c0.w gives colour 1 (c1), else colour 2 (c2).
ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1, r0, c0
add r1, r1, -c0.w
cmp r0, r1, c2, c1
mov oC0, r0
