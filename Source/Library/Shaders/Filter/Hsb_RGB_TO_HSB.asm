// Hue/saturation/brightness, first pass: brightness (c0.z), then the pixel as
// (hue / 6 shifted by c0.x sextants, saturation times 1 + c0.y at most 1,
// lightness, alpha) for the second pass.
ps_2_0
def c3, 2.0, 1.0098039, 0.000244140625, 0.0
def c4, 0.0, 2.0, 4.0, 6.0
def c5, 0.16666667, 0.0, 0.0, 0.0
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
max r3.w, r1.w, c3.z
rcp r3.w, r3.w
add r3.x, r0.y, -r0.z
add r3.y, r0.z, -r0.x
add r3.z, r0.x, -r0.y
mad r3.xyz, r3, r3.w, c4
add r4.y, r0.y, -r1.x
cmp r4.x, r4.y, r3.y, r3.z
add r4.y, r0.x, -r1.x
cmp r4.x, r4.y, r3.x, r4.x
add r4.y, r4.x, c4.w
cmp r4.x, r4.x, r4.x, r4.y
cmp r4.x, -r1.w, c4.x, r4.x
add r4.x, r4.x, c0.x
add r4.y, r4.x, c4.w
cmp r4.x, r4.x, r4.x, r4.y
add r4.y, r4.x, -c4.w
cmp r4.x, r4.y, r4.y, r4.x
mul r5.x, r4.x, c5.x
mov r5.y, r2.x
mul r5.z, r1.z, c1.x
mov r5.w, r0.w
mov oC0, r5
