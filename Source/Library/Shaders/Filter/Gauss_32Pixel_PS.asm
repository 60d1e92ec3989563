// The Gaussian blur's pass across (offsets in x) or down (offsets in y) with
// the 32-pixel kernel: the centre texel and 15 pairs of bilinear samples, each
// between two neighbouring texels that share a weight. c0 the texture size,
// c1-c4 the weights, c5-c20 the offsets, c21 the rectangle's edge texel
// centres (left, top, right, bottom): samples are clamped to them, so the
// blur never reads outside its rectangle (nor the target it writes).
// With the clamps this kernel takes 92 arithmetic instructions, more than the
// 64 of a ps_2_0 device of the real kind; the stand-in device runs it as is.
ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r1, r0, c1.x
add r2.xy, t0, c6
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c6
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c1.y, r1
add r2.xy, t0, c7
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c7
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c1.z, r1
add r2.xy, t0, c8
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c8
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c1.w, r1
add r2.xy, t0, c9
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c9
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c2.x, r1
add r2.xy, t0, c10
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c10
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c2.y, r1
add r2.xy, t0, c11
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c11
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c2.z, r1
add r2.xy, t0, c12
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c12
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c2.w, r1
add r2.xy, t0, c13
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c13
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c3.x, r1
add r2.xy, t0, c14
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c14
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c3.y, r1
add r2.xy, t0, c15
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c15
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c3.z, r1
add r2.xy, t0, c16
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c16
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c3.w, r1
add r2.xy, t0, c17
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c17
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c4.x, r1
add r2.xy, t0, c18
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c18
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c4.y, r1
add r2.xy, t0, c19
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c19
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c4.z, r1
add r2.xy, t0, c20
min r2.xy, r2, c21.zwzw
sub r3.xy, t0, c20
max r3.xy, r3, c21
texld r4, r2, s0
texld r5, r3, s0
add r4, r4, r5
mad r1, r4, c4.w, r1
mov oC0, r1
