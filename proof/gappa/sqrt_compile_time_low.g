# dd_bound::sqrt_compile_time = 10.6
# dd_sqrt at compile time (src/rim_dd.h): the square root of a double-word
# a = ah + al, with the Newton root s of ah (newton_sqrt), within
# 10.6 u^2 (u = 2^-53) of sqrt(a), as its comment derives; here for ah in
# [1, 2) (scaled by a power of 4, exact for the root; the other binade is
# its own script, since al's bound, half an ulp of ah, differs).
#
# Hypothesis that Gappa cannot see: s is a double within 2u of sqrt(ah).
# newton_sqrt starts from 1; for ah in [1/16, 4] its first step leaves a
# relative error at most 1.125, and each further one maps an error e to
# e^2 / (2 (1 + e)) plus its roundings of a / s and of the sum (the
# halving is exact), at most 1.5u: after seven steps the error is below
# 2^-50, and the eighth leaves its roundings' 1.5u and below 2^-100.
# Exact by their own theorems and written so: Dekker's product gives
# ph + pl = s * s; ah - ph is exact (Sterbenz, s^2 within 5u of ah); 2 s
# is exact; the final fast_two_sum is exact.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
s = rnd(s_);
ph = rnd(s * s);
pl = s * s - ph;
d1 = ah - ph;
d2 = rnd(d1 - pl);
r = rnd(d2 + al);
q = rnd(r / (2 * s));
res = s + q;
A = ah + al;
ex = sqrt(A);
{ ah in [1, 2] /\ al in [-0x1p-53, 0x1p-53] /\ (s - sqrt(ah)) / sqrt(ah) in [-0x1p-52, 0x1p-52]
  -> (res - ex) / ex * 0x1p106 in [-10.6, 10.6] }
# The roundings of the correction, and what Newton's step leaves,
# (sqrt(a) - s)^2 / (2 s).
(res - ex) / ex * 0x1p106 ->
  ((q - r / (2 * s)) + (r - (A - s * s)) / (2 * s) + (ex - s) * (ex - s) / (2 * s)) / ex * 0x1p106;
r - (A - s * s) -> (r - (d2 + al)) + (d2 - (d1 - pl));
ex - s -> (ex - sqrt(ah)) + (sqrt(ah) - s);
ex - sqrt(ah) -> al / (ex + sqrt(ah));
d1 - pl -> (sqrt(ah) - s) * (sqrt(ah) + s);
sqrt(ah) - s -> -((s - sqrt(ah)) / sqrt(ah)) * sqrt(ah);
# Bounded piece by piece over 16 parts of ah's range.
$ ah in 16;
