# fast_bound::asin_coefficient = 145
#@-Eprecision=300
# The arc sine series' coefficients c_k = a_k / (2k + 1), k <= 20
# (src/rim_fast_tables.h, make_asin_table), with a_k = a_(k-1) (2k - 1) / (2k)
# as one mul_d and one div_d by exact small integers: c_k's relative error
# is that of its 2k + 1 operations compounded, prod (1 + e) - 1, within
# 145 u^2 (u = 2^-53), as the comment above make_asin_table derives. Here
# all 41 operations of c_20, each with its own error (the shorter products
# of the smaller k are bounded by the same argument with fewer factors).
# assumes dd_bound::mul_d = 3.01
# assumes dd_bound::div_d = 4.01
# Hypotheses that Gappa cannot see: each multiplier and divisor is an
# exact double, so each step's error is its operation's alone, relative to
# the exact result of its input, and the errors multiply.
u2 = 0x1p-106;
r =
  (1 + m1 * u2) * (1 + d1 * u2) * (1 + m2 * u2) * (1 + d2 * u2) *
  (1 + m3 * u2) * (1 + d3 * u2) * (1 + m4 * u2) * (1 + d4 * u2) *
  (1 + m5 * u2) * (1 + d5 * u2) * (1 + m6 * u2) * (1 + d6 * u2) *
  (1 + m7 * u2) * (1 + d7 * u2) * (1 + m8 * u2) * (1 + d8 * u2) *
  (1 + m9 * u2) * (1 + d9 * u2) * (1 + m10 * u2) * (1 + d10 * u2) *
  (1 + m11 * u2) * (1 + d11 * u2) * (1 + m12 * u2) * (1 + d12 * u2) *
  (1 + m13 * u2) * (1 + d13 * u2) * (1 + m14 * u2) * (1 + d14 * u2) *
  (1 + m15 * u2) * (1 + d15 * u2) * (1 + m16 * u2) * (1 + d16 * u2) *
  (1 + m17 * u2) * (1 + d17 * u2) * (1 + m18 * u2) * (1 + d18 * u2) *
  (1 + m19 * u2) * (1 + d19 * u2) * (1 + m20 * u2) * (1 + d20 * u2) *
  (1 + d * u2) - 1;
{ m1 in [-3.01, 3.01] /\ d1 in [-4.01, 4.01] /\ m2 in [-3.01, 3.01] /\
  d2 in [-4.01, 4.01] /\ m3 in [-3.01, 3.01] /\ d3 in [-4.01, 4.01] /\
  m4 in [-3.01, 3.01] /\ d4 in [-4.01, 4.01] /\ m5 in [-3.01, 3.01] /\
  d5 in [-4.01, 4.01] /\ m6 in [-3.01, 3.01] /\ d6 in [-4.01, 4.01] /\
  m7 in [-3.01, 3.01] /\ d7 in [-4.01, 4.01] /\ m8 in [-3.01, 3.01] /\
  d8 in [-4.01, 4.01] /\ m9 in [-3.01, 3.01] /\ d9 in [-4.01, 4.01] /\
  m10 in [-3.01, 3.01] /\ d10 in [-4.01, 4.01] /\ m11 in [-3.01, 3.01] /\
  d11 in [-4.01, 4.01] /\ m12 in [-3.01, 3.01] /\ d12 in [-4.01, 4.01] /\
  m13 in [-3.01, 3.01] /\ d13 in [-4.01, 4.01] /\ m14 in [-3.01, 3.01] /\
  d14 in [-4.01, 4.01] /\ m15 in [-3.01, 3.01] /\ d15 in [-4.01, 4.01] /\
  m16 in [-3.01, 3.01] /\ d16 in [-4.01, 4.01] /\ m17 in [-3.01, 3.01] /\
  d17 in [-4.01, 4.01] /\ m18 in [-3.01, 3.01] /\ d18 in [-4.01, 4.01] /\
  m19 in [-3.01, 3.01] /\ d19 in [-4.01, 4.01] /\ m20 in [-3.01, 3.01] /\
  d20 in [-4.01, 4.01] /\ d in [-4.01, 4.01]
  -> r * 0x1p106 in [-145, 145] }
