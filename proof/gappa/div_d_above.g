# dd_bound::div_d = 4.01
# div_d (src/rim_dd.h): a double-word a = ah + al divided by a double b,
# with relative error below 4.01 u^2 (u = 2^-53), as its comment derives;
# here for quotients ah / b at least 1 (the other case is its own script,
# since the quotient's binade decides the roundings).
#
# Scaled by powers of two so that ah and b lie in [1, 2]; al is at most
# half an ulp of ah, 2^-53. Exact by their own theorems and written so:
# Dekker's product (or the fused multiply-add) gives ph + pl = th * b; ah -
# ph is exact (Sterbenz); dt = dh - pl is the remainder of a correctly
# rounded quotient, a double; the final fast_two_sum is exact.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
b = rnd(b_);
th = rnd(ah / b);
ph = rnd(th * b);
pl = th * b - ph;
dh = ah - ph;
dt = dh - pl;
d = rnd(dt + al);
q = rnd(d / b);
res = th + q;
ex = (ah + al) / b;
{ ah in [1, 2] /\ b in [1, 2] /\ al in [-0x1p-53, 0x1p-53] /\ ah / b in [1, 2]
  -> (res - ex) / ex * 0x1p106 in [-4.01, 4.01] }
# The error is that of the two roundings, measured against ah / b; the
# remainder dt is b times the quotient's own rounding error.
(res - ex) / ex * 0x1p106 -> ((res - ex) / (ah / b)) * (ah / (ah + al)) * 0x1p106;
(res - ex) / (ah / b) -> ((q - d / b) + ((d - (dt + al)) + (dt - (dh - pl)) + (dh - (ah - ph))) / b) / (ah / b);
dt -> b * (ah / b - th);
# Bounded piece by piece over 64 by 64 parts of the inputs' ranges.
$ ah in 64, b in 64;
