// RGBA channel mix, any selectors: c1 holds the four selectors + 0.5
// (0-3 the source's red, green, blue, alpha, 4-7 the blend graph's); each
// output channel takes the channel its selector names. The ratio is not used.
ps_2_0
def c2, 1.0, 2.0, 3.0, 4.0
def c3, 5.0, 6.0, 7.0, 0.0
dcl t0.xy
dcl t1.xy
dcl_2d s0
dcl_2d s1
texld r0, t0, s0
texld r1, t1, s1
mov r2, r0.xxxx
add r3, c1, -c2.x
cmp r2, r3, r0.yyyy, r2
add r3, c1, -c2.y
cmp r2, r3, r0.zzzz, r2
add r3, c1, -c2.z
cmp r2, r3, r0.wwww, r2
add r3, c1, -c2.w
cmp r2, r3, r1.xxxx, r2
add r3, c1, -c3.x
cmp r2, r3, r1.yyyy, r2
add r3, c1, -c3.y
cmp r2, r3, r1.zzzz, r2
add r3, c1, -c3.z
cmp r2, r3, r1.wwww, r2
mov oC0, r2
