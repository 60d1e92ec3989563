// Blend filter, multiply alpha only: the source's colour, alpha
// pA + (qA pA - pA) ratio.
ps_2_0
def c2, 0.0, 0.5, 1.0, 2.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mul r2.x, r1.w, r0.w
add r2.x, r2.x, -r0.w
mad r0.w, r2.x, c0.x, r0.w
mov oC0, r0
