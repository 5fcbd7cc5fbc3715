# dd_bound::mul_d = 3.01
# mul_d (src/rim_dd.h): a double-word a = ah + al times a double b, with
# relative error below 3.01 u^2 (u = 2^-53), as its comment derives.
#
# Every value is scaled by powers of two (exact, and far from underflow and
# overflow for every value of the fast path) so that ah and b lie in
# [1, 2]; signs change nothing, as rounding to nearest is symmetric. A
# double-word's low part is at most half an ulp of its high part, here
# 2^-53. Two steps are exact by their own theorems and are written so:
# Dekker's product (or the fused multiply-add) gives ch + cl = ah * b
# exactly, and fast_two_sum gives ch + t exactly, as |t| < |ch|.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
b = rnd(b_);
ch = rnd(ah * b);
cl = ah * b - ch;
t1 = rnd(al * b);
t = rnd(t1 + cl);
res = ch + t;
ex = (ah + al) * b;
{ ah in [1, 2] /\ b in [1, 2] /\ al in [-0x1p-53, 0x1p-53]
  -> (res - ex) / ex * 0x1p106 in [-3.01, 3.01] }
# The error is that of the two roundings.
res - ex -> (t - (t1 + cl)) + (t1 - al * b);
(res - ex) / ex * 0x1p106 -> ((t - (t1 + cl)) + (t1 - al * b)) / ex * 0x1p106;
