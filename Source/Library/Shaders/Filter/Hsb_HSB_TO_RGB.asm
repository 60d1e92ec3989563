// Hue/saturation/brightness, second pass: the first pass's (hue / 6,
// saturation, lightness, alpha) back to colour: the pure colour of the hue,
// drawn toward grey 128 by the saturation, then darkened or lightened.
ps_2_0
def c3, 3.0, 2.0, 4.0, 6.0
def c4, 1.0, -1.0, -1.0, 0.0
def c5, -1.0, 2.0, 2.0, 0.0
def c6, 0.50196081, 1.9921875, 0.0, 0.0
dcl t0.xy
dcl_2d s0
texld r0, t0, s0
mul r1.x, r0.x, c3.w
add r2.xyz, r1.x, -c3
abs r2.xyz, r2
mad_sat r2.xyz, r2, c4, c5
lrp r2.xyz, r0.y, r2, c6.x
mul r3.x, r0.z, c6.y
mul r4.xyz, r2, r3.x
add r5.xyz, c2, -r2
add r3.y, r3.x, -c2.x
mad r5.xyz, r5, r3.y, r2
cmp r2.xyz, r3.y, r5, r4
mov r2.w, r0.w
mov oC0, r2
