// The down-scale by 2: the average of 1 bilinear sample at the offsets in
// c0-c0, each on the corner shared by four texels of the 2 x 2 block.
ps_2_0
dcl t0.xy
dcl_2d s0
add r0.xy, t0, c0
texld r1, r0, s0
mov r2, r1
mov oC0, r2
