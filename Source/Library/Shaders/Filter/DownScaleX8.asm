// The down-scale by 8: the average of 16 bilinear samples at the offsets in
// c0-c15, each on the corner shared by four texels of the 8 x 8 block.
ps_2_0
def c31, 0.0625, 0, 0, 0
dcl t0.xy
dcl_2d s0
add r0.xy, t0, c0
texld r1, r0, s0
mov r2, r1
add r0.xy, t0, c1
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c2
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c3
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c4
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c5
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c6
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c7
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c8
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c9
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c10
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c11
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c12
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c13
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c14
texld r1, r0, s0
add r2, r2, r1
add r0.xy, t0, c15
texld r1, r0, s0
add r2, r2, r1
mul r2, r2, c31.x
mov oC0, r2
