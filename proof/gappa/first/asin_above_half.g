# first_bound::asin = 0x1.14p-62
# assumes first_bound::asin_small = 0x1.14p-64
# The first line names the figure of first_bound (src/rim_internal.h) that
# this script proves, as the hexadecimal literal the header holds; the goal
# below is that same figure. A line "# assumes first_bound::NAME = F" names
# a figure the proof rests on, which must stand in the hypotheses as
# [-F, F]; proof/check-gappa first checks all three against the header.
#
# first_asin_value (src/rim_first.cc) for a double q with 1/2 < |q| < 1
# (the sign is exact; |q| <= 1/2 is first_asin_small, whose figure is
# smaller, and q = 1 is pi/2 as the table's double-double, within 2^-107).
# asin |q| = pi/2 - 2 asin y for y = sqrt(w), w = (1 - |q|) / 2; the code
# takes y0 = RN(sqrt w), e = RN(RN(w - y0^2) / (2 y0)) (y0^2 exactly by
# two_prod, w - its high part exact by Sterbenz, 2 y0 exact), the series
# s of 1 / sqrt(1 - y0^2) to z^4 in doubles, b = first_asin_small(y0),
# and sums pi/2 - 2 b.hi exactly (two_sum) and the rest in doubles; the
# final fast_two_sum is exact. "Exact" is asin |q|, for the double q.
#
# Hypotheses, and where they come from:
#  - w is a double in [2^-54, 1/4]: 1 - |q| is exact (Sterbenz) and at
#    least 2^-53, and halving is exact; so y < 1/2 and y0 <= 1/2.
#  - B = asin(y0) = y0 (1 + y0^2 / 6 + y0^4 KB), KB in [3/40, 1/10]: the
#    series' coefficients fall from 3/40 and y0^2 <= 1/4.
#  - b = b.hi + b.lo = B (1 + eb), |eb| <= first_bound::asin_small (its
#    own scripts), b.hi the double nearest b (the fast_two_sum that ends
#    first_asin_small).
#  - asin y - asin y0 = Sx (y - y0) + K2 (y - y0)^2 (Taylor), Sx = 1 /
#    sqrt(1 - y0^2) and K2 = asin''(t) / 2 for some t in [0, 1/2], so K2
#    in [0, 0.385] (asin''(x) = x / (1 - x^2)^1.5 <= 0.7698).
#  - Sx = 1 + Z/2 + 3Z^2/8 + 5Z^3/16 + 35Z^4/128 + Z^5 KS, Z = y0^2 <=
#    1/4: the coefficients (2k)! / (4^k (k!)^2) fall from 63/256 at k =
#    5, so KS in [63/256, (63/256) / (1 - 1/4)] = [0.24609375, 0.328125].
#  - pi/2 within [1.5707963267948966, 1.5707963267948967], and the
#    table's half_pi_dd within 2^-107 of it, its high part the double
#    nearest.
# Gappa's algebra does not know that y^2 = w for y = sqrt(w), so it
# reports the two hints that use it (w - y0^2 = (y - y0)(y + y0), and
# Newton's remainder) as unequal by exactly w - y^2, which is 0.
@rnd = float<ieee_64, ne>;
w = rnd(w_);
y = sqrt(w);
y0 = rnd(y);
d2 = rnd(w - y0 * y0);
e = rnd(d2 / (2 * y0));
z = rnd(y0 * y0);
s = rnd(1 + rnd(z * rnd(0.5 + rnd(z * rnd(0.375 + rnd(z * rnd(0.3125 + rnd(z * 0.2734375))))))));
Z = y0 * y0;
Ps = 1 + Z * (0.5 + Z * (0.375 + Z * (0.3125 + Z * 0.2734375)));
Sx = Ps + Z * Z * Z * Z * Z * KS;
B = y0 * (1 + Z * (1/6 + Z * KB));
bv = B * (1 + eb);
bh = rnd(bv);
bl = bv - bh;
hp = Pi2 * (1 + ep);
hpih = rnd(hp);
hpil = hp - hpih;
ex = Pi2 - 2 * (B + Sx * (y - y0) + (y - y0) * (y - y0) * K2);

# The code: d = two_sum(half_pi.hi, -2 b.hi), exact; then in doubles.
dhi = rnd(hpih - 2 * bh);
dlo = hpih - 2 * bh - dhi;
es = rnd(e * s);
V = rnd(bl + es);
Yv = rnd(hpil - 2 * V);
Xv = rnd(dlo + Yv);
res = dhi + Xv;
# Newton's correction in exact arithmetic.
eN = (w - y0 * y0) / (2 * y0);

{ w in [1b-54, 0.25] /\ KS in [0.24609375, 0.328125] /\ KB in [0.075, 0.1] /\ K2 in [0, 0.385]
  /\ eb in [-0x1.14p-64, 0x1.14p-64] /\ ep in [-1b-107, 1b-107]
  /\ Pi2 in [1.5707963267948966, 1.5707963267948967]
  -> (res - ex) / ex in [-0x1.14p-62, 0x1.14p-62] }
# The roundings of the three sums, the table's pi/2, first_asin_small's
# error, and the correction's: its product's rounding, e's two roundings,
# the series left out of s, Newton's remainder and asin's own second
# order term.
res - ex -> (Xv - (dlo + Yv)) + (Yv - (hpil - 2 * V)) - 2 * (V - (bl + es)) + (hp - Pi2) - 2 * (bv - B)
  - 2 * ((es - e * s) + (e - eN) * s + eN * (s - Ps) - eN * Z * Z * Z * Z * Z * KS
         + Sx * (eN - (y - y0)) - (y - y0) * (y - y0) * K2);
eN - (y - y0) -> (y - y0) * (y - y0) / (2 * y0);
w - y0 * y0 -> (y - y0) * (y + y0);
hp - Pi2 -> Pi2 * ep;
bv - B -> B * eb;
