// Hue/saturation/brightness, first pass: brightness (c0.z), then the pixel as
// (hue in 1536ths of a turn shifted by c0.x sextants, saturation times 1 + c0.y
// at most 1, lightness, alpha) for the second pass.
// Every step counts as the CPU road does where the instruction budget of
// model 2.0 allows: channels in 8-bit steps, saturation and hue in 256ths,
// each truncated where the CPU road truncates.
ps_2_0
def c3, 0.0, 0.0, 0.000244140625, 0.0009765625
def c4, 3.0, 2.0, 4.0, 6.0
def c5, 1.0, -1.0, -1.0, 0.0
def c6, -1.0, 2.0, 2.0, 0.0
def c7, 1.0039216, 128.0, 128.5, 0.5
def c8, 256.0, 0.00390625, 255.0, 0.001953125
def c9, 0.0039215689, 0.00065104169, 1536.0, 0.0
def c10, 0.0, 512.0, 1024.0, 1536.0
def c11, 510.0, 257.5, 0.0078125, 2.0
def c12, -256.0, 0.0, 0.0, 0.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mad r1.xyz, r0, c0.z, r0
add r2.xyz, c2, -r0
mad r2.xyz, r2, c0.z, r0
cmp r0.xyz, -c0.z, r1, r2
mad r0.xyz, r0, c8.z, c8.w
frc r1.xyz, r0
add r0.xyz, r0, -r1
max r1.x, r0.x, r0.y
max r1.x, r1.x, r0.z
min r1.y, r0.x, r0.y
min r1.y, r1.y, r0.z
add r1.z, r1.x, r1.y
add r1.w, r1.x, -r1.y
add r2.x, c11.x, -r1.z
add r2.y, c11.y, -r1.z
cmp r2.x, r2.y, r1.z, r2.x
max r2.x, r2.x, c3.z
rcp r2.x, r2.x
mul r2.x, r1.w, r2.x
mad r2.x, r2.x, c8.x, c3.w
frc r2.z, r2.x
add r2.x, r2.x, -r2.z
mad r2.y, c0.y, c8.x, c8.x
mul r2.x, r2.x, r2.y
mul r2.x, r2.x, c8.y
frc r2.z, r2.x
add r2.x, r2.x, -r2.z
min r2.x, r2.x, c8.x
mad r4.z, r1.z, c7.w, c3.w
frc r4.w, r4.z
add r4.z, r4.z, -r4.w
max r3.w, r1.w, c3.z
rcp r3.w, r3.w
add r3.xyz, r1.x, -r0
mul r3.xyz, r3, r3.w
mad r3.xyz, r3, c8.x, c3.w
frc r7.xyz, r3
add r3.xyz, r3, -r7
add r7.x, r3.z, -r3.y
add r7.y, r3.x, -r3.z
add r7.z, r3.y, -r3.x
add r7.xyz, r7, c10
add r4.y, r0.y, -r1.x
cmp r4.x, r4.y, r7.y, r7.z
add r4.y, r0.x, -r1.x
cmp r4.x, r4.y, r7.x, r4.x
add r4.y, r4.x, c10.w
cmp r4.x, r4.x, r4.x, r4.y
mul r5.x, c0.x, c8.x
frc r5.y, r5.x
add r5.x, r5.x, -r5.y
add r4.x, r4.x, r5.x
add r4.y, r4.x, c10.w
cmp r4.x, r4.x, r4.x, r4.y
add r4.y, r4.x, -c10.w
cmp r4.x, r4.y, r4.y, r4.x
mul r5.x, r4.x, c9.y
mul r5.y, r2.x, c8.y
mul r5.z, r4.z, c9.x
mov r5.w, r0.w
mov oC0, r5
