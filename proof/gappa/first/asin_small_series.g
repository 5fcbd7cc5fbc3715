# first_bound::asin_small = 0x1.14p-64
# The first line names the figure of first_bound (src/rim_internal.h) that
# this script proves, as the hexadecimal literal the header holds; the goal
# below is that same figure, and proof/check-gappa first checks both.
#
# first_asin_small (src/rim_first.cc) on its series path, i = 0: for a
# double a with 64 a < 1/2, so 0 < a < 1/128, it returns a + RN(RN(a z) p)
# with z = RN(a^2) and p the five-term series polynomial in z by Horner,
# every product and sum rounded to nearest; a plus it is summed exactly
# (fast_two_sum). "Exact" is asin a for that double a.
#
# Hypotheses, and where they come from:
#  - a >= 2^-300, so that every product here is a normal double (the
#    arguments the tool gives are at least 2^-28: q = dy / range with
#    |dy| >= 1, range < 2^17, and the half-angle root of at least 2^-54;
#    below 2^-300 this proof says nothing, and there the correction is
#    below 2^-598 a);
#  - asin a = a (1 + Z P + Rm), with Z = a^2, P the same polynomial with
#    the exact coefficients c_k = (2k)! / (4^k (k!)^2 (2k + 1)), k = 1..5,
#    and Rm = sum over k >= 6 of c_k Z^k. The c_k fall, so 0 <= Rm <=
#    c_6 Z^6 / (1 - Z) <= (231/13312) 2^-84 / (1 - 2^-14) < 2^-89.
#  - The code's coefficients are the doubles nearest c_k (1.0 / 6, ...),
#    written here as rnd(c_k).
@rnd = float<ieee_64, ne>;
a = rnd(a_);
c1 = rnd(1/6);
c2 = rnd(3/40);
c3 = rnd(5/112);
c4 = rnd(35/1152);
c5 = rnd(63/2816);
z = rnd(a * a);
p = rnd(c1 + rnd(z * rnd(c2 + rnd(z * rnd(c3 + rnd(z * rnd(c4 + rnd(z * c5))))))));
corr = rnd(rnd(a * z) * p);
res = a + corr;

Z = a * a;
P = 1/6 + Z * (3/40 + Z * (5/112 + Z * (35/1152 + Z * (63/2816))));
ex = a * (1 + Z * P + Rm);
{ a in [1b-300, 1b-7] /\ Rm in [0, 1b-89]
  -> (res - ex) / ex in [-0x1.14p-64, 0x1.14p-64] }
# The error is the correction's own relative error, a Z P of the result at
# most, and the series left out.
(res - ex) / ex -> (Z * P * ((corr - a * Z * P) / (a * Z * P)) - Rm) / (1 + Z * P + Rm);
corr ~ a * Z * P;
