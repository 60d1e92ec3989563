// Invert: each colour channel becomes 1 - c; alpha kept.
ps_2_0
def c0, 1.0, 1.0, 1.0, 1.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
add r0.xyz, c0, -r0
mov oC0, r0
