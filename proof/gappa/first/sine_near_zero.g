# first_bound::sine = 0x1.bep-73
# The first line names the figure of first_bound (src/rim_internal.h) that
# this script proves, as the hexadecimal literal the header holds; the goal
# below is that same figure, and proof/check-gappa first checks both.
#
# first_sin_cos_value (src/rim_first.cc), the sine of the reduced
# argument, at the table point i = 0 (512 |r| < 1/2; the others are
# sine_table.g). The table's entries there are exactly 0 and 1, so the
# code's products by them and sums with them are exact and its sine comes
# to hh + RN(hl - b), b the double of h - sin h as computed (below); the
# final fast_two_sum is exact. Its error is measured against sin r itself,
# so the size is |h|, not 1/1024.
#
# Hypotheses, and where they come from:
#  - rh + rl is the reduced argument as the code holds it, its sign taken
#    off; i = 0, so hh = rh and h = hh + hl = r, and hl = rl is
#    fast_two_sum's low part, at most half an ulp of rh: hl = hh lam with
#    |lam| <= 2^-53 (0 for k = 0).
#  - 2^-300 <= hh < 2^-10, so that hh^2 and its exact error (two_prod)
#    are normal; the smaller products may underflow, which the rounding
#    here models. Below 2^-300 this proof says nothing (there every term
#    past hh is below 2^-598 of it); the tool's angles are at least 2^-18
#    (asin of at least 1/92680), and the reduced arguments for k >= 1 at
#    least measured::reduction_distance (2^-53.9).
#  - B = h - sin h by its Taylor series, alternating with falling terms:
#    what is left out lies between 0 and the first term left out, KB in
#    [0, 1/9!].
#  - "Exact" is sin r* at the exact reduced argument r* = x - k pi/2, with
#    sin r* = sin r (1 + dr), |dr| <= 2^-99.9 as in sine_table.g (quoted
#    from the derivation above first_sin_cos_value; dr = 0 for k = 0).
@rnd = float<ieee_64, ne>;
hh = rnd(hh_);
hl = hh * lam;
h = hh + hl;
B = h * h * h * (1/6 - h * h * (1/120 - h * h * (1/5040 - h * h * KB)));
E = h - B;
ex = E * (1 + dr);
# The code: z = two_prod(hh, hh), exact; half_z = z.hi / 2, exact.
zh = rnd(hh * hh);
zl = hh * hh - zh;
hz = zh * 0.5;
b = rnd(rnd(rnd(hh * zh) * rnd(rnd(1/6) - rnd(zh * rnd(rnd(1/120) - rnd(zh * rnd(1/5040)))))) + rnd(hz * hl));
Xs = rnd(hl - b);
res = hh + Xs;
# The exact value of the expression b rounds.
BI = (hh * zh) * (1/6 - zh * (1/120 - zh * (1/5040))) + hz * hl;

{ hh in [1b-300, 1b-10] /\ lam in [-1b-53, 1b-53] /\ KB in [0, 2.76e-6] /\ dr in [-0x1.13p-100, 0x1.13p-100]
  -> (res - ex) / ex in [-0x1.bep-73, 0x1.bep-73] }
(res - ex) / ex -> ((res - E) / E - dr) / (1 + dr);
# The last sum's rounding and b's error.
res - E -> (Xs - (hl - b)) - (b - B);
# b's error is its roundings (against BI) and the terms its expression
# leaves out, written by the algebra of h = hh + hl and hh^2 = zh + zl, so
# that Gappa bounds each small term on its own.
BI - B -> -(hh * zl + 3 * zl * hl + 3 * hh * hl * hl + hl * hl * hl) / 6
  + (hh * zl * (zh + hh * hh) + hl * (h * h * h * h + h * h * h * hh + h * h * hh * hh + h * hh * hh * hh + hh * hh * hh * hh)) / 120
  - (hh * zl * (zh * zh + zh * hh * hh + hh * hh * hh * hh) + hl * (h * h * h * h * h * h + h * h * h * h * h * hh + h * h * h * h * hh * hh
     + h * h * h * hh * hh * hh + h * h * hh * hh * hh * hh + h * hh * hh * hh * hh * hh + hh * hh * hh * hh * hh * hh)) / 5040
  + h * h * h * h * h * h * h * h * h * KB;
E -> h - B;
# Bounded binade by binade of hh (every error is relative to |h|), and in
# finer parts in the top two, where the error is largest.
$ hh in (1b-299, 1b-298, 1b-297, 1b-296, 1b-295, 1b-294, 1b-293, 1b-292, 1b-291, 1b-290, 1b-289,
  1b-288, 1b-287, 1b-286, 1b-285, 1b-284, 1b-283, 1b-282, 1b-281, 1b-280, 1b-279, 1b-278, 1b-277,
  1b-276, 1b-275, 1b-274, 1b-273, 1b-272, 1b-271, 1b-270, 1b-269, 1b-268, 1b-267, 1b-266, 1b-265,
  1b-264, 1b-263, 1b-262, 1b-261, 1b-260, 1b-259, 1b-258, 1b-257, 1b-256, 1b-255, 1b-254, 1b-253,
  1b-252, 1b-251, 1b-250, 1b-249, 1b-248, 1b-247, 1b-246, 1b-245, 1b-244, 1b-243, 1b-242, 1b-241,
  1b-240, 1b-239, 1b-238, 1b-237, 1b-236, 1b-235, 1b-234, 1b-233, 1b-232, 1b-231, 1b-230, 1b-229,
  1b-228, 1b-227, 1b-226, 1b-225, 1b-224, 1b-223, 1b-222, 1b-221, 1b-220, 1b-219, 1b-218, 1b-217,
  1b-216, 1b-215, 1b-214, 1b-213, 1b-212, 1b-211, 1b-210, 1b-209, 1b-208, 1b-207, 1b-206, 1b-205,
  1b-204, 1b-203, 1b-202, 1b-201, 1b-200, 1b-199, 1b-198, 1b-197, 1b-196, 1b-195, 1b-194, 1b-193,
  1b-192, 1b-191, 1b-190, 1b-189, 1b-188, 1b-187, 1b-186, 1b-185, 1b-184, 1b-183, 1b-182, 1b-181,
  1b-180, 1b-179, 1b-178, 1b-177, 1b-176, 1b-175, 1b-174, 1b-173, 1b-172, 1b-171, 1b-170, 1b-169,
  1b-168, 1b-167, 1b-166, 1b-165, 1b-164, 1b-163, 1b-162, 1b-161, 1b-160, 1b-159, 1b-158, 1b-157,
  1b-156, 1b-155, 1b-154, 1b-153, 1b-152, 1b-151, 1b-150, 1b-149, 1b-148, 1b-147, 1b-146, 1b-145,
  1b-144, 1b-143, 1b-142, 1b-141, 1b-140, 1b-139, 1b-138, 1b-137, 1b-136, 1b-135, 1b-134, 1b-133,
  1b-132, 1b-131, 1b-130, 1b-129, 1b-128, 1b-127, 1b-126, 1b-125, 1b-124, 1b-123, 1b-122, 1b-121,
  1b-120, 1b-119, 1b-118, 1b-117, 1b-116, 1b-115, 1b-114, 1b-113, 1b-112, 1b-111, 1b-110, 1b-109,
  1b-108, 1b-107, 1b-106, 1b-105, 1b-104, 1b-103, 1b-102, 1b-101, 1b-100, 1b-99, 1b-98, 1b-97,
  1b-96, 1b-95, 1b-94, 1b-93, 1b-92, 1b-91, 1b-90, 1b-89, 1b-88, 1b-87, 1b-86, 1b-85, 1b-84, 1b-83,
  1b-82, 1b-81, 1b-80, 1b-79, 1b-78, 1b-77, 1b-76, 1b-75, 1b-74, 1b-73, 1b-72, 1b-71, 1b-70, 1b-69,
  1b-68, 1b-67, 1b-66, 1b-65, 1b-64, 1b-63, 1b-62, 1b-61, 1b-60, 1b-59, 1b-58, 1b-57, 1b-56, 1b-55,
  1b-54, 1b-53, 1b-52, 1b-51, 1b-50, 1b-49, 1b-48, 1b-47, 1b-46, 1b-45, 1b-44, 1b-43, 1b-42, 1b-41,
  1b-40, 1b-39, 1b-38, 1b-37, 1b-36, 1b-35, 1b-34, 1b-33, 1b-32, 1b-31, 1b-30, 1b-29, 1b-28, 1b-27,
  1b-26, 1b-25, 1b-24, 1b-23, 1b-22, 1b-21, 1b-20, 1b-19, 1b-18, 1b-17, 1b-16, 1b-15, 1b-14, 1b-13,
  1b-12, 5b-14, 3b-13, 7b-14, 1b-11, 17b-15, 9b-14, 19b-15, 5b-13, 21b-15, 11b-14, 23b-15, 3b-12,
  25b-15, 13b-14, 27b-15, 7b-13, 29b-15, 15b-14, 31b-15);
