# first_bound::asin_small = 0x1.14p-64
# The first line names the figure of first_bound (src/rim_internal.h) that
# this script proves, as the hexadecimal literal the header holds; the goal
# below is that same figure, and proof/check-gappa first checks both.
#
# first_asin_small (src/rim_first.cc) on its table path, i >= 1: for a
# double a with i the whole number nearest 64 a (1 <= i <= 32) and x0 =
# i / 64, h = a - x0 (exact, Sterbenz) is a double with |h| <= 1/128; the
# code sums A0 + A1.hi h exactly (two_prod, two_sum), the low parts
# (A0.lo + p.lo) + RN(A1.lo h), and h^2 times the Horner value of the
# tail A_2 + A_3 h + ... + A_10 h^8 in doubles, every operation rounded to
# nearest; the final fast_two_sum is exact. "Exact" is asin a =
# asin(x0 + h).
#
# Hypotheses, and where they come from:
#  - The Taylor coefficients of asin at x0: A_n = b_(n-1) / n for n >= 1,
#    with b_0 = 1 / sqrt(1 - x0^2) and b_(n+1) = ((2n + 1) x0 b_n + n
#    b_(n-1)) / ((n + 1)(1 - x0^2)) (from (1 - x^2) g' = x g for g =
#    asin'), as proof/make_first_tables computes them; each b_n is a name
#    bound to its defining expression by a hypothesis "b_n - (...) in [0,
#    0]", so that Gappa's algebra keeps it whole. A0 = asin x0 = x0 (1 +
#    x0^2 / 6 + 3 x0^4 / 40 + x0^6 K7), with K7 in [5/112, 5/84]: the
#    series' coefficients fall from 5/112 and x0^2 <= 1/4.
#  - The table (make_first_tables): A0 and A1 each a double-double within
#    2^-107 relatively, its high part a double nearest its value, so its
#    low part is the rest; A_2..A_10 each the double nearest its value.
#  - The truncation: asin(x0 + h) = F / (1 - rho), F the expansion to
#    h^10, |rho| <= asin_truncation (src/rim_first_tables.h) = the terms
#    past h^10 relative to asin(x0 - 1/128 (1 + 2^-40)) <= asin a.
#  - x0 runs over [1/64, 1/2] and not only over the multiples of 1/64: a
#    proof for every x0 there holds at each table point, where every
#    hypothesis above is true.
# The ratios (what the doubles carry against asin a, the cancellation at
# x0 = 1/64, h = -1/128) are Gappa's own, from these definitions.
@rnd = float<ieee_64, ne>;
h = rnd(h_);
Q = 1 - x0 * x0;
A0 = x0 * (1 + x0 * x0 * (1/6 + x0 * x0 * (3/40 + x0 * x0 * K7)));
A1 = b0;
P10 = b9 / 10;
P9 = P10 * h + b8 / 9;
P8 = P9 * h + b7 / 8;
P7 = P8 * h + b6 / 7;
P6 = P7 * h + b5 / 6;
P5 = P6 * h + b4 / 5;
P4 = P5 * h + b3 / 4;
P3 = P4 * h + b2 / 3;
P2 = P3 * h + b1 / 2;
F = A0 + A1 * h + h * h * P2;
ex = F / (1 - rho);

# The table's entries.
a0 = A0 * (1 + e0);
a0h = rnd(a0);
a0l = a0 - a0h;
a1 = A1 * (1 + e1);
a1h = rnd(a1);
a1l = a1 - a1h;
t10 = rnd(b9 / 10);
t9 = rnd(b8 / 9);
t8 = rnd(b7 / 8);
t7 = rnd(b6 / 7);
t6 = rnd(b5 / 6);
t5 = rnd(b4 / 5);
t4 = rnd(b3 / 4);
t3 = rnd(b2 / 3);
t2 = rnd(b1 / 2);

# The code: p = two_prod(A1.hi, h), s = two_sum(A0.hi, p.hi), exact.
phi = rnd(a1h * h);
plo = a1h * h - phi;
shi = rnd(a0h + phi);
slo = a0h + phi - shi;
small = rnd(rnd(a0l + plo) + rnd(a1l * h));
u9 = rnd(rnd(t10 * h) + t9);
u8 = rnd(rnd(u9 * h) + t8);
u7 = rnd(rnd(u8 * h) + t7);
u6 = rnd(rnd(u7 * h) + t6);
u5 = rnd(rnd(u6 * h) + t5);
u4 = rnd(rnd(u5 * h) + t4);
u3 = rnd(rnd(u4 * h) + t3);
u2 = rnd(rnd(u3 * h) + t2);
hh = rnd(h * h);
tp = rnd(hh * u2);
Y = rnd(small + tp);
X = rnd(slo + Y);
res = shi + X;

{ x0 in [1b-6, 1b-1] /\ h in [-0x1.0000000001p-7, 0x1.0000000001p-7] /\ x0 + h in [1b-7, 0x1.0000000001p-1]
  /\ K7 in [0.0446, 0.0596] /\ e0 in [-1b-107, 1b-107] /\ e1 in [-1b-107, 1b-107]
  /\ rho in [-0x1.00e2015416dc8p-71, 0x1.00e2015416dc8p-71]
  /\ b0 - 1 / sqrt(Q) in [0, 0] /\ b1 - (x0 * b0) / Q in [0, 0] /\ b2 - (3 * x0 * b1 + b0) / (2 * Q) in [0, 0]
  /\ b3 - (5 * x0 * b2 + 2 * b1) / (3 * Q) in [0, 0] /\ b4 - (7 * x0 * b3 + 3 * b2) / (4 * Q) in [0, 0]
  /\ b5 - (9 * x0 * b4 + 4 * b3) / (5 * Q) in [0, 0] /\ b6 - (11 * x0 * b5 + 5 * b4) / (6 * Q) in [0, 0]
  /\ b7 - (13 * x0 * b6 + 6 * b5) / (7 * Q) in [0, 0] /\ b8 - (15 * x0 * b7 + 7 * b6) / (8 * Q) in [0, 0]
  /\ b9 - (17 * x0 * b8 + 8 * b7) / (9 * Q) in [0, 0]
  -> (res - ex) / ex in [-0x1.14p-64, 0x1.14p-64] }
# Against the expansion F, then the truncation.
(res - ex) / ex -> (res - F) / F * (1 - rho) - rho;
# The roundings of the last two sums and of the low parts, the tail's
# error, and the table's errors in A0 and A1.
res - F -> (X - (slo + Y)) + (Y - (small + tp)) + (small - (a0l + plo + a1l * h)) + (tp - h * h * P2)
  + (a0 - A0) + (a1 - A1) * h;
tp - h * h * P2 -> (tp - hh * u2) + (hh - h * h) * u2 + h * h * (u2 - P2);
a0 - A0 -> A0 * e0;
a1 - A1 -> A1 * e1;
b0 -> (b0 - 1 / sqrt(Q)) + 1 / sqrt(Q);
b1 -> (b1 - (x0 * b0) / Q) + (x0 * b0) / Q;
b2 -> (b2 - (3 * x0 * b1 + b0) / (2 * Q)) + (3 * x0 * b1 + b0) / (2 * Q);
b3 -> (b3 - (5 * x0 * b2 + 2 * b1) / (3 * Q)) + (5 * x0 * b2 + 2 * b1) / (3 * Q);
b4 -> (b4 - (7 * x0 * b3 + 3 * b2) / (4 * Q)) + (7 * x0 * b3 + 3 * b2) / (4 * Q);
b5 -> (b5 - (9 * x0 * b4 + 4 * b3) / (5 * Q)) + (9 * x0 * b4 + 4 * b3) / (5 * Q);
b6 -> (b6 - (11 * x0 * b5 + 5 * b4) / (6 * Q)) + (11 * x0 * b5 + 5 * b4) / (6 * Q);
b7 -> (b7 - (13 * x0 * b6 + 6 * b5) / (7 * Q)) + (13 * x0 * b6 + 6 * b5) / (7 * Q);
b8 -> (b8 - (15 * x0 * b7 + 7 * b6) / (8 * Q)) + (15 * x0 * b7 + 7 * b6) / (8 * Q);
b9 -> (b9 - (17 * x0 * b8 + 8 * b7) / (9 * Q)) + (17 * x0 * b8 + 8 * b7) / (9 * Q);
# Bounded piece by piece over 32 by 8 parts of the ranges of x0 and h.
$ x0 in 32, h in 8;
