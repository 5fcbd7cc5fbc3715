# fast_bound::asin_series = 159
#@-Eprecision=300
# asin_sum (src/rim_fast_tables.h): x * sum c_k x^(2k) by Horner's scheme for a
# double-double x with |x| <= 0.1306, within 159 u^2 (u = 2^-53) of the
# same sum computed exactly at x, as its comment derives. Horner's loop is
# not unrolled; three lemmas stand for it, proved together:
#  - the step: s_k = c_k + t s_(k+1), computed as add(mul(S, T), C), has
#    relative error at most F = 150.95 u^2 when its input S = s_(k+1) has
#    at most F (so F, the fixed point, bounds every step by induction);
#  - the first step, s = c_(terms-1) as stored, has at most F;
#  - the last step, mul(s_0, x), has at most 159.
# The comment rounds the fixed point (150.92) up to 151, which with the
# last mul's 8.01 would give 159.01; 150.95 leaves the room.
#
# Every computed value is its exact counterpart times (1 + e u^2), one e
# (in units of u^2) for each double-double operation, within that
# operation's bound; signs change nothing, all terms having the sign of x.
# assumes dd_bound::mul = 8.01
# assumes dd_bound::add = 3.01
# assumes fast_bound::asin_coefficient = 145
# Hypotheses that Gappa cannot see:
#  - c > 0 is the exact coefficient and p = t s_(k+1) >= 0 the exact
#    product of the step; p / c <= t / (1 - t) <= 0.01736, since the
#    coefficients decrease (s_(k+1) <= c_(k+1) / (1 - t) <= c_k / (1 - t))
#    and t = x^2 <= 0.1306^2;
#  - ec: a table coefficient's own error, within fast_bound::asin_coefficient
#    (its derivation beside make_asin_table; c_0 = 1 is exact).
u2 = 0x1p-106;

# The step.
C = c * (1 + ec * u2);
P = p * (1 + f * u2) * (1 + et * u2) * (1 + em * u2);
S = (P + C) * (1 + ea * u2);
s = c + p;

# The last step: mul(s_0, x) from s_0 with relative error f0.
L = s0 * x * (1 + f0 * u2) * (1 + el * u2);

{ c in [1b-200, 1] /\ p / c in [0, 0.01736]
  /\ ec in [-145, 145] /\ et in [-8.01, 8.01] /\ em in [-8.01, 8.01] /\ ea in [-3.01, 3.01]
  /\ f in [-150.95, 150.95]
  /\ s0 in [0.9, 1.01] /\ x in [1b-60, 0.1306]
  /\ f0 in [-150.95, 150.95] /\ el in [-8.01, 8.01]
  -> (S - s) / s * 0x1p106 in [-150.95, 150.95]
  /\ ec in [-150.95, 150.95]
  /\ (L - s0 * x) / (s0 * x) * 0x1p106 in [-159, 159] }

# The step's error: the coefficient's, and the product's weighted by its
# share p / s of the sum, then the add's.
(S - s) / s * 0x1p106 -> ((P + C) - s) / s * 0x1p106 * (1 + ea * u2) + ea;
((P + C) - s) / s * 0x1p106 ->
  (ec + (p / c) * ((1 + f * u2) * (1 + et * u2) * (1 + em * u2) - 1) * 0x1p106) / (1 + p / c);
(L - s0 * x) / (s0 * x) * 0x1p106 -> ((1 + f0 * u2) * (1 + el * u2) - 1) * 0x1p106;
