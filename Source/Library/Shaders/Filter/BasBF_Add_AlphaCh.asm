// Blend filter, add with alpha channel, in the CPU road's integers (channels
// 0-255, the ratio in 256ths): b = QA R / 256, D = ((256 - b) PA + 256 b) / 256,
// colour (P PA + Q b) / D at most 255, alpha D, each step truncated as the CPU
// road truncates (the small alphas divide by D); D = 0 gives transparent black.
ps_2_0
def c2, 255.0, 256.0, 0.00390625, 0.5
def c3, 0.0001, 0.0039215689, 0.0, 1.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mad r0, r0, c2.x, c2.w
frc r2, r0
add r0, r0, -r2
mad r1, r1, c2.x, c2.w
frc r2, r1
add r1, r1, -r2
mul r3.x, c0.x, c2.y
frc r2.x, r3.x
add r3.x, r3.x, -r2.x
mul r3.y, r1.w, r3.x
mul r3.y, r3.y, c2.z
frc r2.y, r3.y
add r3.y, r3.y, -r2.y
add r3.z, c2.y, -r3.y
mul r3.z, r3.z, r0.w
mad r3.z, r3.y, c2.y, r3.z
mul r3.z, r3.z, c2.z
frc r2.z, r3.z
add r3.z, r3.z, -r2.z
mul r4.xyz, r0, r0.w
mad r4.xyz, r1, r3.y, r4
max r3.w, r3.z, c3.w
rcp r3.w, r3.w
mad r4.xyz, r4, r3.w, c3.x
frc r2.xyz, r4
add r4.xyz, r4, -r2
min r4.xyz, r4, c2.x
mov r4.w, r3.z
mul r4, r4, c3.y
cmp r4, -r3.z, c3.z, r4
mov oC0, r4
