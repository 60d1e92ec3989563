// Hue/saturation/brightness, second pass: the first pass's (hue, saturation,
// lightness, alpha) back to colour: the pure colour of the hue, drawn toward
// grey 128 by the saturation, then darkened or lightened.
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
mad r4.x, r0.x, c9.z, c7.w
frc r4.y, r4.x
add r4.x, r4.x, -r4.y
mul r4.x, r4.x, c8.y
frc r4.y, r4.x
add r4.x, r4.x, -r4.y
mad r4.x, r4.y, c7.x, r4.x
mad r2.x, r0.y, c8.x, c7.w
frc r2.z, r2.x
add r2.x, r2.x, -r2.z
mad r4.z, r0.z, c8.z, c7.w
frc r4.w, r4.z
add r4.z, r4.z, -r4.w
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
