// Blend filter, difference: F = p - q, 0 when negative (not the absolute difference);
// out = p + (F - p) qA ratio (c0) 255/256, the source's alpha kept.
ps_2_0
def c2, 0.0, 0.5, 1.0, 2.0
def c4, 0.99609375, 0.0, 0.0, 0.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
add r2.xyz, r0, -r1
max r2.xyz, r2, c2.x
add r2.xyz, r2, -r0
mul r3.x, r1.w, c0.x
mul r3.x, r3.x, c4.x
mad r0.xyz, r2, r3.x, r0
mov oC0, r0
