# fast_bound::asin = 4461
#@-Eprecision=300
# dd_asin (src/rim_fast.cc) for 1/2 < |q| <= 1: asin q = pi/2 - 2 asin y,
# y = sqrt((1 - |q|) / 2) <= 1/2, computed as add(half_pi, -2 (base +
# y.lo / c)) with base = dd_asin_small(y.hi) and c the double root of
# 1 - y.hi^2, within 4461 u^2 (u = 2^-53) of asin q, as the comment above
# dd_asin derives. (For |q| <= 1/2 dd_asin is dd_asin_small, within 2216;
# for q = 1, y = 0 and only half_pi's and the add's errors remain.) Proved
# together: 2 asin y within 2228.5 u^2 as computed, and the result.
# Signs change nothing: a negative q negates the result exactly.
#
# Every double-double value is its exact counterpart times (1 + e u^2),
# one e (in units of u^2) for each operation, within that operation's
# bound; the double operations of c and y.lo / c are their exact values
# times (1 + d u), |d| <= 1. Times 2 is exact.
# assumes dd_bound::sqrt = 5.3
# assumes dd_bound::add = 3.01
# assumes fast_bound::asin_small = 2216
# Hypotheses that Gappa cannot see:
#  - 1 - |q| and its half are exact (Sterbenz; a power of two), so
#    dd_sqrt's input is exact and Y = y.hi + y.lo = y (1 + es u^2);
#  - yh = y.hi in [2^-27, 1/2] (1 - |q| >= 2^-53 where it is not 0), and
#    |y.lo| <= u yh (a double-double's low part is at most half an ulp);
#  - Ah = asin(yh): yh <= Ah <= 1.0472 yh, asin x / x growing to
#    (pi/6) / (1/2) = 1.04720 at 1/2;
#  - asin Y = Ah + y.lo / sqrt(1 - yh^2) + Rm (Taylor), with Rm = th yh
#    y.lo^2 / (2 (1 - yh^2)^1.5), th in [0, 1.0001] (asin'' at a point
#    within u of yh, against at yh);
#  - asin Y = asin(y) (1 + k es u^2), k in [0, 1.1037]: the mean value
#    theorem on ln asin against ln y, whose derivative y / (sqrt(1 - y^2)
#    asin y) is at most 1 / (sqrt(1 - y^2) (1 + y^2/6 + 3 y^4/40)) <= 1.1036
#    for y <= 1/2 (proved here; asin y >= y + y^3/6 + 3 y^5/40);
#  - base's own error eb, within fast_bound::asin_small (asin_small.g);
#  - hp = pi/2 in [1.5707963267948966, 1.5707963267948967]; half_pi as
#    two doubles lies within 2^-109 of it (checked by the tests).
u = 0x1p-53;
u2 = 0x1p-106;

# The double root c of 1 - yh^2 and the double y.lo / c.
ch = sqrt(1 - yh * yh);
c = sqrt((1 - yh * yh * (1 + d1 * u)) * (1 + d2 * u)) * (1 + d3 * u);
yl = yh * dl;
Lc = yl / c * (1 + d4 * u);

# asin Y, asin y, and the computed 2 asin y (halved).
Ah = yh * ah;
Rm = th * yh * yl * yl / (2 * ch * ch * ch);
AY = Ah + yl / ch + Rm;
As = AY / (1 + k * es * u2);
Bs = Ah * (1 + eb * u2);
Sm = (Bs + Lc) * (1 + ea * u2);

# The result against asin q = pi/2 - 2 asin y.
Rc = (hp + dhp - 2 * Sm) * (1 + ef * u2);
Q = hp - 2 * As;

# The parts of 2 asin y's error: the low part's term over asin(yh), c's
# and the quotient's roundings, the Taylor remainder over asin(yh), and
# the root's input against its exact value.
z = yl / (ch * Ah);
rc = ch / c * (1 + d4 * u) - 1;
rho = Rm / Ah;
qq = (1 - yh * yh * (1 + d1 * u)) * (1 + d2 * u) / (1 - yh * yh) - 1;

ky = 1 / (sqrt(1 - y * y) * (1 + y * y / 6 + 3 * y * y * y * y / 40));

{ yh in [1b-27, 0.5] /\ dl in [-1b-53, 1b-53] /\ ah in [1, 1.0472] /\ th in [0, 1.0001]
  /\ d1 in [-1, 1] /\ d2 in [-1, 1] /\ d3 in [-1, 1] /\ d4 in [-1, 1]
  /\ es in [-5.3, 5.3] /\ k in [0, 1.1037] /\ eb in [-2216, 2216] /\ ea in [-3.01, 3.01]
  /\ ef in [-3.01, 3.01] /\ dhp in [-1b-109, 1b-109]
  /\ hp in [1.5707963267948966, 1.5707963267948967] /\ y in [0, 0.5]
  -> ky in [0, 1.1036]
  /\ (Sm - As) / As * 0x1p106 in [-2228.5, 2228.5]
  /\ (Rc - Q) / Q * 0x1p106 in [-4461, 4461] }

# 2 asin y's error: base's, the low part's term with c's and the
# quotient's roundings, the Taylor remainder, all over asin Y; the add's;
# then y's own error through asin.
(Sm - As) / As * 0x1p106 -> ((1 + ((Bs + Lc) / AY - 1)) * (1 + ea * u2) * (1 + k * es * u2) - 1) * 0x1p106;
(Bs + Lc) / AY - 1 -> (eb * u2 + z * rc - rho) / (1 + z + rho);
z -> dl / (ah * ch);
rho -> th * yh * yh * dl * dl / (ah * 2 * ch * ch * ch);
ch / c -> 1 / (sqrt(1 + qq) * (1 + d3 * u));
qq -> (1 - yh * yh / (1 - yh * yh) * d1 * u) * (1 + d2 * u) - 1;
# The result's: half_pi's and 2 asin y's absolute errors over asin q, where
# 2 asin y <= pi/3 and asin q >= pi/6; the add's.
(Rc - Q) / Q * 0x1p106 -> ((dhp * 0x1p106 - 2 * ((Sm - As) / As * 0x1p106) * As) / Q) * (1 + ef * u2) + ef;
As / Q -> 1 / (hp / As - 2);
