# dd_bound::div = 15.01
# div (src/rim_dd.h, for the tables made at compile time): a double-word
# a = ah + al divided by a double-word b = bh + bl, with relative error
# below 15.01 u^2 (u = 2^-53), as its comment derives; here for quotients
# ah / bh at most 1 (the other case is its own script, since the quotient's
# binade decides the roundings).
#
# Scaled by powers of two so that ah and bh lie in [1, 2]; the low parts
# are at most half an ulp of the high ones, 2^-53. Exact by their own
# theorems and written so: Dekker's product gives ch + cl = bh * th;
# mul_d's fast_two_sum gives rh + rl = ch + t exactly; ah - rh is exact
# (Sterbenz: rh is within a factor 2 of ah); the final fast_two_sum is
# exact.
@rnd = float<ieee_64, ne>;
ah = rnd(ah_);
al = rnd(al_);
bh = rnd(bh_);
bl = rnd(bl_);
th = rnd(ah / bh);
ch = rnd(bh * th);
cl = bh * th - ch;
t1 = rnd(bl * th);
t = rnd(t1 + cl);
rh = rnd(ch + t);
rl = ch + t - rh;
ph = ah - rh;
dl = rnd(al - rl);
dh = rnd(ph + dl);
d = rnd(dh / bh);
res = th + d;
B = bh + bl;
ex = (ah + al) / B;
{ ah in [1, 2] /\ bh in [1, 2] /\ al in [-0x1p-53, 0x1p-53] /\ bl in [-0x1p-53, 0x1p-53] /\ ah / bh in [0.5, 1]
  -> (res - ex) / ex * 0x1p106 in [-15.01, 15.01] }
# The error against ah / bh: the quotient's rounding, dividing by bh for B,
# and the residual's roundings (those of dl and dh, and mul_d's two) over B.
(res - ex) / ex * 0x1p106 -> ((res - ex) / (ah / bh)) * (ah / (ah + al)) * (B / bh) * 0x1p106;
(res - ex) / (ah / bh) ->
  ((d - dh / bh) + dh * bl / (bh * B)
   + ((dl - (al - rl)) + (dh - (ph + dl)) - (t - (t1 + cl)) - (t1 - bl * th)) / B) / (ah / bh);
# dh's input: the residual a - th b, less mul_d's two roundings, plus dl's.
ph + dl -> bh * (ah / bh - th) + al - bl * th - (t - (t1 + cl)) - (t1 - bl * th) + (dl - (al - rl));
# Bounded piece by piece over 8 by 8 parts of the inputs' ranges.
$ ah in 8, bh in 8;
