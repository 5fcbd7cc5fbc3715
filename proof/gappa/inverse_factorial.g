# fast_bound::inverse_factorial = 121
#@-Eprecision=300
# The table 1/n! for n < 32 (src/rim_fast_tables.h, make_fact_table): 1/n! =
# div_d(1/(n-1)!, n), so its relative error is that of the n - 1 divisions
# before it compounded, prod (1 + e_n) - 1, within 121 u^2 (u = 2^-53) for
# every entry, as the comment above make_fact_table derives (4.01 u^2 a
# division). Here all 30 divisions of the last entry, 1/31!, each with its
# own error (the division by 1 is exact, and every shorter product is
# bounded by the same argument with fewer factors).
# assumes dd_bound::div_d = 4.01
# Hypotheses that Gappa cannot see: each division's divisor n is an exact
# double, so each step's error is div_d's alone, relative to the exact
# quotient of its input, and the errors multiply.
u2 = 0x1p-106;
r =
  (1 + e2 * u2) * (1 + e3 * u2) * (1 + e4 * u2) * (1 + e5 * u2) *
  (1 + e6 * u2) * (1 + e7 * u2) * (1 + e8 * u2) * (1 + e9 * u2) *
  (1 + e10 * u2) * (1 + e11 * u2) * (1 + e12 * u2) * (1 + e13 * u2) *
  (1 + e14 * u2) * (1 + e15 * u2) * (1 + e16 * u2) * (1 + e17 * u2) *
  (1 + e18 * u2) * (1 + e19 * u2) * (1 + e20 * u2) * (1 + e21 * u2) *
  (1 + e22 * u2) * (1 + e23 * u2) * (1 + e24 * u2) * (1 + e25 * u2) *
  (1 + e26 * u2) * (1 + e27 * u2) * (1 + e28 * u2) * (1 + e29 * u2) *
  (1 + e30 * u2) * (1 + e31 * u2) - 1;
{ e2 in [-4.01, 4.01] /\ e3 in [-4.01, 4.01] /\ e4 in [-4.01, 4.01] /\
  e5 in [-4.01, 4.01] /\ e6 in [-4.01, 4.01] /\ e7 in [-4.01, 4.01] /\
  e8 in [-4.01, 4.01] /\ e9 in [-4.01, 4.01] /\ e10 in [-4.01, 4.01] /\
  e11 in [-4.01, 4.01] /\ e12 in [-4.01, 4.01] /\ e13 in [-4.01, 4.01] /\
  e14 in [-4.01, 4.01] /\ e15 in [-4.01, 4.01] /\ e16 in [-4.01, 4.01] /\
  e17 in [-4.01, 4.01] /\ e18 in [-4.01, 4.01] /\ e19 in [-4.01, 4.01] /\
  e20 in [-4.01, 4.01] /\ e21 in [-4.01, 4.01] /\ e22 in [-4.01, 4.01] /\
  e23 in [-4.01, 4.01] /\ e24 in [-4.01, 4.01] /\ e25 in [-4.01, 4.01] /\
  e26 in [-4.01, 4.01] /\ e27 in [-4.01, 4.01] /\ e28 in [-4.01, 4.01] /\
  e29 in [-4.01, 4.01] /\ e30 in [-4.01, 4.01] /\ e31 in [-4.01, 4.01]
  -> r * 0x1p106 in [-121, 121] }
