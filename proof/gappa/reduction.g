# fast_bound::reduction = 18.1
#@-Eprecision=300
# dd_reduce (src/rim_fast.cc) for a double 0 < x <= 7 and its k != 0:
# r = x - k pi/2 with pi/2 as three doubles p1 + p2 + p3, computed as
# two_sum(x - k p1) (exact), add(-k p2) (two_prod, exact) and add(RN(-k
# p3)), within 18.1 u^2 (u = 2^-53) of x - k pi/2, as the comment above
# dd_reduce derives. (For k = 0, r = x exactly.) Here r > 0; a negative r
# is its mirror image, x and k negated, as rounding to nearest is
# symmetric, so k ranges over -4..4.
#
# The two adds' results are their exact sums times (1 + e u^2), e within
# add's bound; RN(-k p3) is a double rounding, which Gappa bounds itself.
# assumes dd_bound::add = 3.01
# assumes measured::reduction_distance = 0x1.1p-54
# Hypotheses that Gappa cannot see:
#  - x - two_prod(k, p1).hi is exact (both on the grid of the smaller
#    one's last place, their difference below 1), and so the first two_sum
#    gives x - k p1 exactly;
#  - |k| <= 4 (|x| <= 7, k nearest to x 2/pi);
#  - dl = pi/2 - (p1 + p2 + p3) lies within 2^-161 (p1, p2, p3 are
#    first_tables::half_pi_53, src/rim_first_tables.h; checked against MPFR
#    by the tests);
#  - r >= measured::reduction_distance: no double lies closer to k pi/2
#    for k = 1..4 (a test computes the nearest ones with MPFR; the least
#    distance is 2^-53.86); r <= pi/4 + 2^-50.
@rnd = float<ieee_64, ne>;
u2 = 0x1p-106;
p1 = 0x1.921fb54442d18p+0;
p2 = 0x1.1a62633145c07p-54;
p3 = -0x1.f1976b7ed8fbcp-110;

# x - k pi/2 exactly, and the first add's exact sum.
x = r + k * (p1 + p2 + p3 + dl);
s1 = x - k * p1 - k * p2;
A1 = s1 * (1 + e1 * u2);
P3 = rnd(-(k * p3));
A2 = (A1 + P3) * (1 + e2 * u2);

{ r in [0x1.1p-54, 0.7854] /\ k in [-4, 4] /\ dl in [-1b-161, 1b-161]
  /\ e1 in [-3.01, 3.01] /\ e2 in [-3.01, 3.01]
  -> (A2 - r) / r * 0x1p106 in [-18.1, 18.1] }

# The error: pi/2's representation and RN(k p3)'s rounding, both absolute,
# over r; the first add's, on s1 = r + k (p3 + dl); the second add's.
(A2 - r) / r * 0x1p106 ->
  ((k * dl + (P3 - -(k * p3))) * 0x1p106 / r + e1 * (1 + k * (p3 + dl) / r)) * (1 + e2 * u2) + e2;
