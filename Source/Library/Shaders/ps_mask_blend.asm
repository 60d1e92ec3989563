// The masked-draw composite: the mask screen's colour, with the mask's alpha
// for the alpha test (the mask screen on s0, the mask on s1, both on set 0).
ps_2_0
dcl t0.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t0, s1
mov r0.a, r1.a
mov oC0, r0
