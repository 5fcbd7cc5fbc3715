# dd_bound::sqrt = 5.3
# dd_sqrt at run time (src/rim_dd.h): the square root of a double-word
# a = ah + al, with the correctly rounded double root s of ah, within
# 5.3 u^2 (u = 2^-53) of sqrt(a), as its comment derives; here for ah in
# [1, 2) (scaled by a power of 4, exact for the root; the other binade is
# its own script, since al's bound, half an ulp of ah, differs).
#
# Exact by their own theorems and written so: Dekker's product (or the
# fused multiply-add) gives ph + pl = s * s; ah - ph is exact (Sterbenz);
# 2 s is exact; the final fast_two_sum is exact.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
s = rnd(sqrt(ah));
ph = rnd(s * s);
pl = s * s - ph;
d1 = ah - ph;
d2 = rnd(d1 - pl);
r = rnd(d2 + al);
q = rnd(r / (2 * s));
res = s + q;
A = ah + al;
ex = sqrt(A);
{ ah in [1, 2] /\ al in [-0x1p-53, 0x1p-53]
  -> (res - ex) / ex * 0x1p106 in [-5.3, 5.3] }
# The roundings of the correction, and what Newton's step leaves,
# (sqrt(a) - s)^2 / (2 s).
(res - ex) / ex * 0x1p106 ->
  ((q - r / (2 * s)) + (r - (A - s * s)) / (2 * s) + (ex - s) * (ex - s) / (2 * s)) / ex * 0x1p106;
r - (A - s * s) -> (r - (d2 + al)) + (d2 - (d1 - pl));
ex - s -> (ex - sqrt(ah)) + (sqrt(ah) - s);
ex - sqrt(ah) -> al / (ex + sqrt(ah));
d1 - pl -> (sqrt(ah) - s) * (sqrt(ah) + s);
# Bounded piece by piece over 256 parts of ah's range.
$ ah in 256;
