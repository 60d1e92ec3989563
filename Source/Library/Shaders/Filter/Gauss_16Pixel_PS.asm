// The Gaussian blur's pass across (offsets in x) or down (offsets in y) with
// the 16-pixel kernel: the centre texel and 7 pairs of bilinear samples, each
// between two neighbouring texels that share a weight. c0 the texture size,
// c1-c4 the weights, c5-c20 the offsets, c21 the rectangle's edge texel
// centres (left, top, right, bottom): samples are clamped to them, so the
// blur never reads outside its rectangle (nor the target it writes).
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
mov oC0, r1
