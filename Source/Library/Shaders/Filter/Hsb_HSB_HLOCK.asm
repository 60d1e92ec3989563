// Hue/saturation/brightness with the hue locked to c0.x sextants, in one
// pass: brightness (c0.z), saturation times 1 + c0.y (at most 1), then the
// locked hue's pure colour drawn toward grey 128 and darkened or lightened.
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
mul r4.x, c0.x, c8.x
add r4.y, r4.x, -c10.w
cmp r4.x, r4.y, r4.y, r4.x
mul r4.x, r4.x, c8.y
frc r4.y, r4.x
add r4.x, r4.x, -r4.y
mad r4.x, r4.y, c7.x, r4.x
add r3.xyz, r4.x, -c4
abs r3.xyz, r3
mad_sat r3.xyz, r3, c5, c6
mul r3.xyz, r3, c8.z
add r5.xyz, c7.y, -r3
add r5.w, c8.x, -r2.x
mul r5.xyz, r5, r5.w
mad r5.xyz, r5, c8.y, c8.w
frc r6.xyz, r5
add r5.xyz, r5, -r6
add r3.xyz, r3, r5
mul r6.xyz, r3, r4.z
mul r6.xyz, r6, c11.z
mad r4.w, r4.z, c11.w, c12.x
add r5.xyz, c8.z, -r3
mul r5.xyz, r5, r4.w
mad r5.xyz, r5, c8.y, r3
add r4.w, r4.z, -c7.z
cmp r6.xyz, r4.w, r5, r6
add r6.xyz, r6, c8.w
frc r5.xyz, r6
add r6.xyz, r6, -r5
mul r6.xyz, r6, c9.x
mov r6.w, r0.w
mov oC0, r6
