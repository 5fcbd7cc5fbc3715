# fast_bound::sin_cos = 87
#@-Eprecision=300
# The cosine of dd_sin_cos (src/rim_fast.cc): the cosine series in
# t = R^2, 16 terms by Horner's scheme, for the reduced argument R of
# |R| <= pi/4 + 2^-50, within 87 u^2 (u = 2^-53) of cos r, r the exact
# reduced argument, as the comment above dd_sin_cos derives (86.4 for the
# cosine; the sine's, sine.g, is smaller). Horner's loop is not unrolled;
# the lemmas that stand for it are proved together:
#  - the step for k >= 1: s_k = c_k - t s_(k+1), computed as
#    add(-mul(S, T), C), has relative error at most F = 139 u^2 when its
#    input S = s_(k+1) has at most F (the fixed point, by induction);
#  - the first step, s = 1/30! as stored, has at most F;
#  - the step at k = 0 (c_0 = 1/0! exact) from an input within F, within
#    72.2;
#  - the terms left out and r's own error: within 87.
#
# Every computed value is its exact counterpart times (1 + e u^2), one e
# (in units of u^2) for each double-double operation, within that
# operation's bound. The exact series is taken at the computed R.
# assumes dd_bound::mul = 8.01
# assumes dd_bound::add = 3.01
# assumes fast_bound::inverse_factorial = 121
# assumes fast_bound::reduction = 18.1
# Hypotheses that Gappa cannot see:
#  - c > 0 is the exact coefficient 1/(2k)! and p = t s_(k+1) >= 0 the
#    exact product of the step: the tail s_(k+1) alternates with falling
#    terms (t < 1), so 0 <= s_(k+1) <= c_(k+1), and p / c <= t c_(k+1) /
#    c_k <= t / 12 <= 0.051405 for k >= 1 (t = R^2 < 0.61686), and
#    p <= t / 2 <= 0.30843 at k = 0;
#  - ec: a table coefficient's own error, within
#    fast_bound::inverse_factorial (make_fact_table's comment);
#  - tr: the terms left out, below 2^-125 of the sum, 0.01 u^2;
#  - er: R's error, within fast_bound::reduction (reduction.g), moves the
#    cosine by -kr er u^2, kr in [0, 0.7855]: the mean value theorem,
#    r tan r <= (pi/4 + 2^-50) tan(pi/4 + 2^-50) < 0.78540 for
#    |r| <= pi/4 + 2^-50, with sin at a point within 2^-100 of r against
#    sin r.
u2 = 0x1p-106;

# The step for k >= 1.
C = c * (1 + ec * u2);
P = p * (1 + f * u2) * (1 + et * u2) * (1 + em * u2);
S = (C - P) * (1 + ea * u2);
s = c - p;

# The step at k = 0, from s_1 within f1.
P0 = p0 * (1 + f1 * u2) * (1 + et * u2) * (1 + em0 * u2);
S0 = (1 - P0) * (1 + ea0 * u2);
s0 = 1 - p0;

# The terms left out and r's error.
rcos = (1 + g0 * u2) * (1 + tr * u2) * (1 - kr * er * u2) - 1;

{ c in [1b-200, 1] /\ p / c in [0, 0.051405] /\ p0 in [0, 0.30843]
  /\ ec in [-121, 121] /\ et in [-8.01, 8.01] /\ em in [-8.01, 8.01] /\ ea in [-3.01, 3.01]
  /\ f in [-139, 139]
  /\ f1 in [-139, 139] /\ em0 in [-8.01, 8.01] /\ ea0 in [-3.01, 3.01]
  /\ g0 in [-72.2, 72.2] /\ tr in [-0.01, 0.01]
  /\ kr in [0, 0.7855] /\ er in [-18.1, 18.1]
  -> (S - s) / s * 0x1p106 in [-139, 139]
  /\ ec in [-139, 139]
  /\ (S0 - s0) / s0 * 0x1p106 in [-72.2, 72.2]
  /\ rcos * 0x1p106 in [-87, 87] }

# A step's error: the coefficient's, and the product's weighted by its
# share of the difference, then the add's.
(S - s) / s * 0x1p106 -> ((C - P) - s) / s * 0x1p106 * (1 + ea * u2) + ea;
((C - P) - s) / s * 0x1p106 ->
  (ec - (p / c) * ((1 + f * u2) * (1 + et * u2) * (1 + em * u2) - 1) * 0x1p106) / (1 - p / c);
(S0 - s0) / s0 * 0x1p106 -> ((1 - P0) - s0) / s0 * 0x1p106 * (1 + ea0 * u2) + ea0;
((1 - P0) - s0) / s0 * 0x1p106 ->
  -(p0 / (1 - p0)) * ((1 + f1 * u2) * (1 + et * u2) * (1 + em0 * u2) - 1) * 0x1p106;
rcos * 0x1p106 -> ((1 + g0 * u2) * (1 + tr * u2) * (1 - kr * er * u2) - 1) * 0x1p106;
