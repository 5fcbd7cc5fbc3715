# fast_bound::asin_small = 2216
#@-Eprecision=300
# dd_asin_small (src/rim_fast.cc): asin(x) for a double x in [1/128, 1/2]
# as asin(x0) + asin(y), x0 = i/64 the nearest multiple of 1/64 (i >= 1),
# y = x sqrt(1 - x0^2) - x0 sqrt(1 - x^2) computed as A - B, within
# 2216 u^2 (u = 2^-53) of asin x, as the comment above it derives. (For
# x < 1/128, i = 0: y = x exactly, the add to the table's exact 0 is exact,
# and the series' 159 u^2 is all.)
#
# Every computed value is its exact counterpart times (1 + e u^2), one e
# (in units of u^2) for each double-double operation, within that
# operation's bound. x, x0 and x^2 (two_prod) are exact.
# assumes dd_bound::add = 3.01
# assumes dd_bound::sqrt = 5.3
# assumes dd_bound::mul_d = 3.01
# assumes dd_bound::sqrt_compile_time = 10.6
# assumes fast_bound::asin_series = 159
# assumes fast_bound::asin_point = 226
# Hypotheses that Gappa cannot see:
#  - A = x sqrt(1 - x0^2) and B = x0 sqrt(1 - x^2) lie in [0, 1/2], and
#    |A - B| = |y| <= 0.0091: |asin x - asin x0| <= (1/128) / sqrt(3/4);
#  - the table's entries: sqrt(1 - x0^2) from its add's error ea3 and the
#    compile-time root's es3, as in cos_point.g, and asin(x0) within
#    fast_bound::asin_point (asin_point.g); the root's error is
#    fast_bound::cos_point's 12.11 u^2, as this proof takes it;
#  - dd_sqrt of an input with relative error e is the root of that input
#    times (1 + its own error), which is written so;
#  - Ax = asin x >= x >= 1/128, and A0 = asin x0 <= 2.000062 asin x: the
#    ratio is largest at i = 1, x = 1/128, where it is asin(1/64) /
#    asin(1/128) = 2.000061, as the comment says. asin y = asin x -
#    asin x0 follows;
#  - ky: the computed Y against y moves the arc sine by ky (Y - y), ky in
#    [0, 1.0001] (mean value theorem: asin' <= 1 / sqrt(1 - 0.0092^2));
#  - tr: ten terms of the series leave out less than 2^-130 of the sum,
#    below 0.01 u^2;
#  - s: asin_sum's own error, within fast_bound::asin_series
#    (asin_series.g; |Y| < 0.1306).
u2 = 0x1p-106;

# y as computed: A from the table's root (its add's error ea3) and mul_d, B from the run-time
# root of 1 - x^2 (its add's error e1) and mul_d, then the add.
Ac = A * sqrt(1 + ea3 * u2) * (1 + es3 * u2) * (1 + e4 * u2);
Bc = B * sqrt(1 + e1 * u2) * (1 + e2 * u2) * (1 + e5 * u2);
Y = (Ac - Bc) * (1 + e6 * u2);
y = A - B;

# asin Y, the series at Y, the table's entry and the add.
Ay = Ax - A0;
AY = Ay + ky * (Y - y);
S = AY * (1 + tr * u2) * (1 + s * u2);
T = A0 * (1 + e8 * u2);
R = (T + S) * (1 + e9 * u2);

{ A in [0, 0.5] /\ B in [0, 0.5] /\ A - B in [-0.0091, 0.0091]
  /\ Ax in [1b-7, 0.5236] /\ A0 / Ax in [0, 2.000062]
  /\ e1 in [-3.01, 3.01] /\ e2 in [-5.3, 5.3] /\ ea3 in [-3.01, 3.01] /\ es3 in [-10.6, 10.6] /\ e4 in [-3.01, 3.01]
  /\ e5 in [-3.01, 3.01] /\ e6 in [-3.01, 3.01] /\ e8 in [-226, 226] /\ e9 in [-3.01, 3.01]
  /\ ky in [0, 1.0001] /\ tr in [-0.01, 0.01] /\ s in [-159, 159]
  -> (Y - y) * 0x1p106 in [-12.6, 12.6]
  /\ (R - Ax) / Ax * 0x1p106 in [-2216, 2216] }

# y's error is absolute: A's and B's relative errors times their sizes,
# and the add's relative error of the small difference.
(Y - y) * 0x1p106 ->
  (A * ((sqrt(1 + ea3 * u2) * (1 + es3 * u2) * (1 + e4 * u2) - 1) * 0x1p106)
   - B * ((sqrt(1 + e1 * u2) * (1 + e2 * u2) * (1 + e5 * u2) - 1) * 0x1p106)) * (1 + e6 * u2)
  + (A - B) * e6;
# The result's error relative to asin x: the table's, weighted by
# asin x0 / asin x; the series', weighted by asin Y / asin x; y's absolute
# error over asin x >= 1/128; the add's.
(R - Ax) / Ax * 0x1p106 ->
  ((A0 / Ax) * e8 + (AY / Ax) * (((1 + tr * u2) * (1 + s * u2) - 1) * 0x1p106)
   + ky * ((Y - y) * 0x1p106) / Ax) * (1 + e9 * u2) + e9;
AY / Ax -> 1 - A0 / Ax + ky * ((Y - y) * 0x1p106) * u2 / Ax;
