# fast_bound::cos_point = 12.11
#@-Eprecision=300
# The table's roots sqrt(1 - x0^2) for x0 = i/64, i = 0..32
# (src/rim_fast_tables.h, make_point_table), within 12.11 u^2 (u = 2^-53),
# fast_bound::cos_point, as the comment above the table derives:
# x0^2 is exact (two_prod), 1 - x0^2 has the add's error ea, and the
# compile-time dd_sqrt halves that and adds its own es.
# assumes dd_bound::add = 3.01
# assumes dd_bound::sqrt_compile_time = 10.6
# Hypotheses that Gappa cannot see: the add's and the root's bounds
# (src/rim_dd.h; the compile-time root's is derived by hand there), and
# that dd_sqrt of an input with relative error ea is the root of that
# input times (1 + es), which is written so: the computed root over the
# exact one is sqrt(1 + ea u^2) (1 + es u^2).
u2 = 0x1p-106;
r = sqrt(1 + ea * u2) * (1 + es * u2) - 1;
{ ea in [-3.01, 3.01] /\ es in [-10.6, 10.6]
  -> r * 0x1p106 in [-12.11, 12.11] }
r * 0x1p106 -> ((sqrt(1 + ea * u2) - 1) * 0x1p106) * (1 + es * u2) + es;
sqrt(1 + ea * u2) - 1 -> ea * u2 / (sqrt(1 + ea * u2) + 1);
