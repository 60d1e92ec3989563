// The down-scale by 4: the average of 4 bilinear samples at the offsets in
// c0-c3, each on the corner shared by four texels of the 4 x 4 block.
ps_2_0
def c31, 0.25, 0, 0, 0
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
mul r2, r2, c31.x
mov oC0, r2
