# fast_bound::asin_point = 226
#@-Eprecision=300
# The table's arc sines asin(x) for x = i/64, i = 1..32 (src/rim_fast_tables.h,
# asin_halved: halve_angle twice, asin_sum of 21 terms, times 4), within
# 226 u^2 (u = 2^-53) of asin x, as the comment above asin_halved derives.
# Proved together:
#  - halve_angle: for an exact X in (0, 1/2], the computed
#    X / sqrt(2 (1 + sqrt(1 - X^2))) has relative error at most 30.48 u^2
#    (the comment's halve_angle_bound), every root and quotient here exact
#    in Gappa's terms;
#  - the bound 1.08 on d ln h / d ln X = 1 + X^2 / (2 c (1 + c)) (c =
#    sqrt(1 - X^2)), which carries the first halving's error through the
#    second;
#  - the bound 1.0058 on 1 / (sqrt(1 - x^2) (1 + x^2 / 6)) for x <= 0.1306,
#    which bounds d ln asin / d ln x = x / (sqrt(1 - x^2) asin x) there,
#    as asin x >= x + x^3 / 6. (The comment says 1.003; near x = 0.1306 the
#    factor is 1 + x^2 / 3 = 1.0057. The figure holds all the same: 222.8.)
#  - the chain: the second halving's input error a1 and own error b, the
#    series' error and the terms it leaves out, within 226.
#
# Every computed value is its exact counterpart times (1 + e u^2), one e
# (in units of u^2) for each double-double operation, within that
# operation's bound. Times 2 and times 4 are exact (powers of two).
# assumes dd_bound::mul = 8.01
# assumes dd_bound::add = 3.01
# assumes dd_bound::sqrt_compile_time = 10.6
# assumes dd_bound::div = 15.01
# assumes fast_bound::asin_series = 159
# Hypotheses that Gappa cannot see:
#  - the operations' bounds (their own scripts, dd_sqrt's with the
#    compile-time root in sqrt_compile_time_*.g, div's in div_*.g); dd_sqrt
#    of an input with relative error a is the root of that input times
#    (1 + e), which is written so;
#  - a1 and b: the halving's bound proved here, for the first halving (of
#    the exact x) and the second (of the computed x1 <= sin(pi/12), exact
#    for the chain);
#  - k1: the second halving's exact result h(X1) against h(x1) is
#    (1 + a1)^g with g between 1 and the 1.08 proved here (mean value
#    theorem on ln h); 1 + k1 a1 u^2 with k1 in [0, 1.0801] covers it;
#  - k2, likewise for the arc sine of x2 <= sin(pi/24) < 0.1306, with the
#    1.0058 proved here;
#  - tr: the 21 terms leave out less than c_21 x2^42 / (1 - x2^2) < 2^-123
#    of the sum, 0.01 u^2.
u2 = 0x1p-106;

# halve_angle on an exact X.
X2 = X * X * (1 + e1 * u2);
D = (1 - X2) * (1 + e2 * u2);
C = sqrt(D) * (1 + e3 * u2);
G = 2 * (1 + C) * (1 + e4 * u2);
M = sqrt(G) * (1 + e5 * u2);
H = X / M * (1 + e6 * u2);
d = 1 - X * X;
c = sqrt(d);
g = 2 * (1 + c);
m = sqrt(g);
h = X / m;

# The factors of the chain.
kh = 1 + X * X / (2 * c * (1 + c));
ka = 1 / (sqrt(1 - y * y) * (1 + y * y / 6));

# The chain: x2's error from the two halvings, the series and its terms
# left out; 4 asin(x2) = asin(x).
rx2 = (1 + b * u2) * (1 + k1 * a1 * u2) - 1;
rasin = (1 + s * u2) * (1 + tr * u2) * (1 + k2 * rx2) - 1;

{ X in [1b-80, 0.5] /\ y in [0, 0.1306]
  /\ e1 in [-8.01, 8.01] /\ e2 in [-3.01, 3.01] /\ e3 in [-10.6, 10.6]
  /\ e4 in [-3.01, 3.01] /\ e5 in [-10.6, 10.6] /\ e6 in [-15.01, 15.01]
  /\ a1 in [-30.48, 30.48] /\ b in [-30.48, 30.48] /\ k1 in [0, 1.0801] /\ k2 in [0, 1.0058]
  /\ s in [-159, 159] /\ tr in [-0.01, 0.01]
  -> (H - h) / h * 0x1p106 in [-30.48, 30.48]
  /\ kh in [1, 1.08] /\ ka in [0, 1.0058]
  /\ rasin * 0x1p106 in [-226, 226] }

# Each step's relative error from the one before: 1 - X^2 shrinks X^2's
# error by X^2 / (1 - X^2); a root halves it (sqrt(D) / c = sqrt(1 + rD),
# since c^2 = d); 1 + c shrinks c's by c / (1 + c) = 1 - 1 / (1 + c).
(D - d) / d * 0x1p106 -> -(X * X / d) * e1 * (1 + e2 * u2) + e2;
(C - c) / c * 0x1p106 -> (sqrt(D) / c - 1) * 0x1p106 * (1 + e3 * u2) + e3;
sqrt(D) / c - 1 -> ((D - d) / d) / (sqrt(1 + (D - d) / d) + 1);
(G - g) / g * 0x1p106 -> (1 - 1 / (1 + c)) * ((C - c) / c * 0x1p106) * (1 + e4 * u2) + e4;
(M - m) / m * 0x1p106 -> (sqrt(G) / m - 1) * 0x1p106 * (1 + e5 * u2) + e5;
sqrt(G) / m - 1 -> ((G - g) / g) / (sqrt(1 + (G - g) / g) + 1);
(H - h) / h * 0x1p106 -> (e6 - (M - m) / m * 0x1p106) / (1 + (M - m) / m);
(M - m) / m -> ((M - m) / m * 0x1p106) * u2;
(D - d) / d -> ((D - d) / d * 0x1p106) * u2;
(G - g) / g -> ((G - g) / g * 0x1p106) * u2;
kh -> 1 + (1 - c) / (2 * c);
rasin * 0x1p106 -> ((1 + s * u2) * (1 + tr * u2) * (1 + k2 * rx2) - 1) * 0x1p106;
$ X in 8;
