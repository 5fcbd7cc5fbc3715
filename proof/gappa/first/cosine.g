# first_bound::cosine = 0x1p-82
# The first line names the figure of first_bound (src/rim_internal.h) that
# this script proves, as the hexadecimal literal the header holds; the goal
# below is that same figure, and proof/check-gappa first checks both.
#
# first_sin_cos_value (src/rim_first.cc), the cosine of the reduced
# argument, for every table point i = 0..402 (at i = 0 the table's entries
# are 0 and 1, exact): cos |r| = C cos h - S sin h = C - C A - S h + S B,
# the large terms C.hi, S.hi hh and C.hi z.hi / 2 summed exactly
# (two_prod, two_sum), the rest in doubles with every operation rounded
# to nearest as the code writes it, S.lo B left out; the final
# fast_two_sum is exact.
#
# Hypotheses, and where they come from:
#  - rh + rl is the reduced argument as the code holds it, its sign taken
#    off; i is the whole number nearest 512 rh and x0 = i / 512, so hh =
#    rh - x0 is exact (Sterbenz) with |hh| <= 2^-10, and hl = rl is
#    fast_two_sum's low part, at most half an ulp of rh: hl = rh lam with
#    |lam| <= 2^-53. So h = hh + hl and r = x0 + h = rh + rl. |r| <= pi/4
#    + 2^-50 (the reduction's k is the nearest multiple up to roundings),
#    so i <= 402.
#  - S = sin x0 and C = cos x0, and A = 1 - cos h and B = h - sin h, by
#    their Taylor series: each alternates with falling terms (the
#    arguments are below 1), so what is left out lies between 0 and the
#    first term left out: KS, KB in [0, 1/9!], KC, KA in [0, 1/8!].
#  - E = S (1 - A) + C (h - B) is sin r or, for the cosine, C (1 - A) -
#    S (h - B) is cos r (the addition formulas).
#  - The table (proof/make_first_tables): sin(i/512) and cos(i/512) each
#    a double-double within 2^-107 relatively, its high part a double
#    nearest its value.
#  - "Exact" is the function at the exact reduced argument r* = x - k pi/2.
#    The derivation above first_sin_cos_value puts r within 2^-99.9 of r*
#    relatively (first_reduction, 0x1.07p-100), resting on the measured
#    fact that no double lies closer to k pi/2 than
#    measured::reduction_distance for k = 1..4 (a test computes it); then sin r* = sin r (1 + dr) with |dr| <= r cot r
#    2^-99.9 <= 2^-99.9, and cos r* = cos r (1 + dr) with |dr| <= r tan r
#    2^-99.9 < 2^-99.9 (second order terms below 2^-190); 0x1.13p-100
#    covers both. This reduction bound is quoted, not proved here.
#  - rh is at least the least positive double, 2^-1074 (so r > 0). At
#    i = 0, hh = rh may be so small that the partial products of two_prod
#    (or its fused multiply-add) underflow; its low part z.lo is then
#    zx = hh^2 - z.hi only within ezl, |ezl| <= 2^-1072 (at most four
#    roundings to the subnormal grid, each within 2^-1075); elsewhere
#    ezl = 0.
#  - cos r's size: (cos r - 1) / r^2 lies in [-1/2, -1/2 + r^2 / 24],
#    inside [-0.5, -0.474] (the same alternating series).
@rnd = float<ieee_64, ne>;
rh = rnd(rh_);
hh = rnd(hh_);
x0 = rh - hh;
hl = rh * lam;
h = hh + hl;
r = rh + hl;
S = x0 * (1 - x0 * x0 * (1/6 - x0 * x0 * (1/120 - x0 * x0 * (1/5040 - x0 * x0 * KS))));
C = 1 - x0 * x0 * (1/2 - x0 * x0 * (1/24 - x0 * x0 * (1/720 - x0 * x0 * KC)));
A = h * h * (1/2 - h * h * (1/24 - h * h * (1/720 - h * h * KA)));
B = h * h * h * (1/6 - h * h * (1/120 - h * h * (1/5040 - h * h * KB)));
E = C * (1 - A) - S * (h - B);
ex = E * (1 + dr);

# The table's entries.
Sv = S * (1 + eS);
Sh = rnd(Sv);
Sl = Sv - Sh;
Cv = C * (1 + eC);
Ch = rnd(Cv);
Cl = Cv - Ch;

# The code: z = two_prod(hh, hh), exact but for ezl; half_z = z.hi / 2, exact.
zh = rnd(hh * hh);
zx = hh * hh - zh;
zl = zx + ezl;
hz = zh * 0.5;
al = rnd(rnd(0.5 * zl + rnd(hh * hl)) - rnd(zh * rnd(zh * rnd(rnd(1/24) - rnd(zh * rnd(1/720))))));
b = rnd(rnd(rnd(hh * zh) * rnd(rnd(1/6) - rnd(zh * rnd(rnd(1/120) - rnd(zh * rnd(1/5040)))))) + rnd(hz * hl));
# cp = two_prod(S.hi, hh), ca = two_prod(C.hi, half_z), c1 = two_sum(C.hi,
# -cp.hi), c2 = two_sum(c1.hi, -ca.hi): exact.
cphi = rnd(Sh * hh);
cplo = Sh * hh - cphi;
cahi = rnd(Ch * hz);
calo = Ch * hz - cahi;
c1hi = rnd(Ch - cphi);
c1lo = Ch - cphi - c1hi;
c2hi = rnd(c1hi - cahi);
c2lo = c1hi - cahi - c2hi;
csm = rnd(rnd(rnd(rnd(rnd(c1lo + c2lo) - rnd(cplo + calo)) + Cl) - rnd(Sl * hh))
      - rnd(rnd(rnd(Sh * hl) + rnd(Cl * hz)) + rnd(Ch * al)));
# c_small's inputs, summed exactly.
CC = c1lo + c2lo - (cplo + calo) + Cl - Sl * hh - (Sh * hl + Cl * hz + Ch * al);
sb = rnd(Sh * b);
Xc = rnd(csm + sb);
res = c2hi + Xc;

# A - z.hi / 2, the part of 1 - cos h that al computes, and the exact
# values of the expressions al and b round.
Alx = A - hz;
ALI = (0.5 * zl + hh * hl) - zh * (zh * (1/24 - zh * (1/720)));
BI = (hh * zh) * (1/6 - zh * (1/120 - zh * (1/5040))) + hz * hl;
dz = zx + 2 * hh * hl + hl * hl;

{ rh in [1b-1074, 0.78539816339745] /\ hh in [-1b-10, 1b-10] /\ x0 in [0, 0.78515625]
  /\ lam in [-1b-53, 1b-53] /\ ezl in [-1b-1072, 1b-1072]
  /\ KS in [0, 2.76e-6] /\ KC in [0, 2.49e-5] /\ KA in [0, 2.49e-5] /\ KB in [0, 2.76e-6]
  /\ eS in [-1b-107, 1b-107] /\ eC in [-1b-107, 1b-107] /\ dr in [-0x1.13p-100, 0x1.13p-100]
  /\ (E - 1) / (r * r) in [-0.5, -0.474]
  -> (res - ex) / ex in [-0x1p-82, 0x1p-82] }
(res - ex) / ex -> ((res - E) / E - dr) / (1 + dr);
E -> 1 + r * r * ((E - 1) / (r * r));
# The roundings of the last sum, of c_small and of S.hi b, the table's
# errors, the terms left out, and al's and b's errors.
res - E -> (Xc - (csm + sb)) + (csm - CC) + (sb - Sh * b) + (Cv - C) * (1 - hz - Alx) - (Sv - S) * (h - B)
  + Sl * hl + Cl * Alx - Ch * (al - Alx) + Sh * (b - B) - Sl * B;
Sv - S -> S * eS;
Cv - C -> C * eC;
# al's and b's errors are their roundings (against ALI and BI) and the
# terms their expressions leave out, written by the algebra of h = hh +
# hl and hh^2 = zh + zx (dz = h^2 - zh), so that Gappa bounds each small
# term on its own.
ALI - Alx -> ezl / 2 - hl * hl / 2 + dz * (h * h + zh) / 24 - dz * (h * h * h * h + h * h * zh + zh * zh) / 720
  + h * h * h * h * h * h * h * h * KA;
BI - B -> -(hh * zx + 3 * zx * hl + 3 * hh * hl * hl + hl * hl * hl) / 6
  + (hh * zx * (zh + hh * hh) + hl * (h * h * h * h + h * h * h * hh + h * h * hh * hh + h * hh * hh * hh + hh * hh * hh * hh)) / 120
  - (hh * zx * (zh * zh + zh * hh * hh + hh * hh * hh * hh) + hl * (h * h * h * h * h * h + h * h * h * h * h * hh + h * h * h * h * hh * hh
     + h * h * h * hh * hh * hh + h * h * hh * hh * hh * hh + h * hh * hh * hh * hh * hh + hh * hh * hh * hh * hh * hh)) / 5040
  + h * h * h * h * h * h * h * h * h * KB;
