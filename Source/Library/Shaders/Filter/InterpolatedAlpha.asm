// To interpolated alpha: each colour channel divided by alpha (at most 1); alpha 0 gives black.
ps_2_0
def c0, 0.0, 0.0, 0.0, 0.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
rcp r1.x, r0.w
mul_sat r1.xyz, r0, r1.x
cmp r0.xyz, -r0.w, c0, r1
mov oC0, r0
