# dd_bound::mul = 8.01
# mul (src/rim_dd.h): a double-word a = ah + al times a double-word
# b = bh + bl, with relative error below 8.01 u^2 (u = 2^-53), as its
# comment derives.
#
# Scaled by powers of two so that ah and bh lie in [1, 2]; the low parts
# are at most half an ulp of the high ones, 2^-53. Dekker's product (or
# the fused multiply-add) gives ch + cl = ah * bh exactly, and the final
# fast_two_sum is exact; al * bl is dropped.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
bh = rnd(bh_);
bl = rnd(bl_);
ch = rnd(ah * bh);
cl = ah * bh - ch;
p1 = rnd(ah * bl);
p2 = rnd(al * bh);
t = rnd(p1 + p2);
s = rnd(cl + t);
res = ch + s;
ex = (ah + al) * (bh + bl);
{ ah in [1, 2] /\ bh in [1, 2] /\ al in [-0x1p-53, 0x1p-53] /\ bl in [-0x1p-53, 0x1p-53]
  -> (res - ex) / ex * 0x1p106 in [-8.01, 8.01] }
# The error is that of the four roundings and the dropped product.
res - ex -> (s - (cl + t)) + (t - (p1 + p2)) + (p1 - ah * bl) + (p2 - al * bh) - al * bl;
(res - ex) / ex * 0x1p106 ->
  ((s - (cl + t)) + (t - (p1 + p2)) + (p1 - ah * bl) + (p2 - al * bh) - al * bl) / ex * 0x1p106;
# Bounded piece by piece over 64 by 64 parts of the inputs' ranges.
$ ah in 64, bh in 64;
