// Monochrome: the pixel's luminance (c0) plus the Cb/Cr colour offsets (c1).
ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
dp3 r1, r0, c0
add_sat r0.xyz, r1, c1
mov oC0, r0
