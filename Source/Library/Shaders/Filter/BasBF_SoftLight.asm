// Blend filter, soft light: F = p to the power 2 (1 - q) below one half, else 0.5 / q;
// out = p + (F - p) qA ratio (c0) 255/256, the source's alpha kept.
ps_2_0
def c3, 0.00001, 0.0, 0.0, 0.0
def c2, 0.0, 0.5, 1.0, 2.0
def c4, 0.99609375, 0.0, 0.0, 0.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
add r3.xyz, c1, -r1
add r3.xyz, r3, r3
max r5.xyz, r1, c3.x
rcp r4.x, r5.x
rcp r4.y, r5.y
rcp r4.z, r5.z
mul r4.xyz, r4, c2.y
add r5.xyz, r1, -c2.y
cmp r3.xyz, r5, r4, r3
pow r2.x, r0.x, r3.x
pow r2.y, r0.y, r3.y
pow r2.z, r0.z, r3.z
add r2.xyz, r2, -r0
mul r3.x, r1.w, c0.x
mul r3.x, r3.x, c4.x
mad r0.xyz, r2, r3.x, r0
mov oC0, r0
