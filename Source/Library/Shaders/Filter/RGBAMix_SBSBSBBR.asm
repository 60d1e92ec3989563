// RGBA channel mix: red, green, blue from the source's BBB,
// alpha from the blend graph's R.
ps_2_0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mov r2.xyz, r0.zzzx
mov r2.w, r1.x
mov oC0, r2
