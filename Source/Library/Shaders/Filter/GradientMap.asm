// Gradient map: the luminance step i (0-255) picks the gradient's first-row
// texel at i / 256 of its width (s1, nearest sampling).
ps_2_0
def c1, 255.0, 0.00390625, 0.0, 0.0
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
dp3 r1, r0, c0
mul r1, r1, c1.x
frc r2, r1
add r1, r1, -r2
mul r1.x, r1.x, c1.y
mov r1.y, c1.z
texld r0, r1, s1
mov oC0, r0
