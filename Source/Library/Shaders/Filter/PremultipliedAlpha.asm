// To premultiplied alpha: each colour channel times alpha, in 256ths as the CPU road counts.
ps_2_0
def c0, 0.99609375, 0.0, 0.0, 0.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r1.x, r0.w, c0.x
mul r0.xyz, r0, r1.x
mov oC0, r0
