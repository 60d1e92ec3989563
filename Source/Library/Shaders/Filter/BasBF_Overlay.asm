// Blend filter, overlay: p below one half 2 p q, else 1 - 2 (1 - p)(1 - q); at most 1;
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
mul r3.xyz, r0, r1
add r3.xyz, r3, r3
add r4.xyz, c1, -r0
add r5.xyz, c1, -r1
mul r4.xyz, r4, r5
mad r4.xyz, r4, -c2.w, c1
add r5.xyz, r0, -c2.y
cmp r2.xyz, r5, r4, r3
min r2.xyz, r2, c1
add r2.xyz, r2, -r0
mul r3.x, r1.w, c0.x
mul r3.x, r3.x, c4.x
mad r0.xyz, r2, r3.x, r0
mov oC0, r0
