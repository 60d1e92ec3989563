// Level: t = (c - minimum) * scale (c0.x, c0.y), the gamma table's entry
// floor(t * 256) clamped to 0-255 (s1, 256 x 1, read at texel centres), then
// scaled into the output range (c0.z, c0.w).
ps_2_0
def c1, 256.0, 0.0009765625, 255.5, 0.001953125
def c2, 0.00390625, 0.5, 0.0, 0.0
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
add r1, r0, -c0.x
mul r1, r1, c0.y
mad r1, r1, c1.x, c1.y
max r1, r1, c2.z
min r1, r1, c1.z
frc r2, r1
add r1, r1, -r2
mad r1, r1, c2.x, c1.w
mov r2.xy, r1.x
mov r2.y, c2.y
mov r3.x, r1.y
mov r3.y, c2.y
mov r4.x, r1.z
mov r4.y, c2.y
texld r2, r2, s1
texld r3, r3, s1
texld r4, r4, s1
mov r2.y, r3.x
mov r2.z, r4.x
add r1.x, c0.w, -c0.z
mad r0.xyz, r2, r1.x, c0.z
mov oC0, r0
