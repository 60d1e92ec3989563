// Hue/saturation/brightness with the hue locked to c0.x sextants, in one
// pass: brightness (c0.z), saturation times 1 + c0.y (at most 1), then the
// locked hue's pure colour drawn toward grey 128 and darkened or lightened.
ps_2_0
def c3, 2.0, 1.0098039, 0.000244140625, 0.0
def c4, 3.0, 2.0, 4.0, 6.0
def c5, 1.0, -1.0, -1.0, 0.0
def c6, -1.0, 2.0, 2.0, 0.0
def c7, 0.50196081, 0.99609375, 0.0, 0.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mad r1.xyz, r0, c0.z, r0
add r2.xyz, c2, -r0
mad r2.xyz, r2, c0.z, r0
cmp r0.xyz, -c0.z, r1, r2
max r1.x, r0.x, r0.y
max r1.x, r1.x, r0.z
min r1.y, r0.x, r0.y
min r1.y, r1.y, r0.z
add r1.z, r1.x, r1.y
add r1.w, r1.x, -r1.y
add r2.x, c3.x, -r1.z
add r2.y, c3.y, -r1.z
cmp r2.x, r2.y, r1.z, r2.x
max r2.x, r2.x, c3.z
rcp r2.x, r2.x
mul r2.x, r1.w, r2.x
add r2.y, c0.y, c2.x
mul r2.x, r2.x, r2.y
min r2.x, r2.x, c2.x
add r4.y, c0.x, -c4.w
cmp r4.x, r4.y, r4.y, c0.x
add r3.xyz, r4.x, -c4
abs r3.xyz, r3
mad_sat r3.xyz, r3, c5, c6
lrp r3.xyz, r2.x, r3, c7.x
mul r4.x, r1.z, c7.y
mul r5.xyz, r3, r4.x
add r6.xyz, c2, -r3
add r4.y, r4.x, -c2.x
mad r6.xyz, r6, r4.y, r3
cmp r3.xyz, r4.y, r6, r5
mov r3.w, r0.w
mov oC0, r3
