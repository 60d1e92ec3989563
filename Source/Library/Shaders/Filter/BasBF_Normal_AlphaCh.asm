// Blend filter, normal with alpha channel: a = qA ratio, D = pA (1 - a) + a;
// colour (p pA (1 - a) + q a) / D, alpha D; D = 0 gives transparent black.
ps_2_0
def c3, 0.00001, 0.0, 0.0, 0.0
def c2, 0.0, 0.5, 1.0, 2.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mul r2.x, r1.w, c0.x
add r2.y, c1.x, -r2.x
mul r2.z, r0.w, r2.y
add r2.w, r2.z, r2.x
max r3.x, r2.w, c3.x
rcp r3.x, r3.x
mul r4.xyz, r0, r2.z
mad r4.xyz, r1, r2.x, r4
mul r4.xyz, r4, r3.x
mov r4.w, r2.w
min r4, r4, c1
mov oC0, r4
