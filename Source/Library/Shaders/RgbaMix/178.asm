// RGBA channel mix of the source alone: red, green, blue, alpha from its BARB.
ps_2_0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mov oC0, r0.zwxz
