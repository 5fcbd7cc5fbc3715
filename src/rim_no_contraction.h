// Included last by each file of the geometry's fast path (rim_stages.cc,
// rim_first.cc, rim_fast.cc, rim_self_test.cc), after its other headers:
// contraction of products into fused multiply-adds turned off for the
// functions that the file itself defines after it, as a second guard
// behind the construction (rim_dd.h), which alone keeps the arithmetic the
// same bit for bit under any contraction. The inline operations of
// rim_dd.h, defined before it, are guarded by that construction and the
// build's -ffp-contract=off alone. GCC's pragma holds under any flags;
// clang's under on and off, not under -ffp-contract=fast.
// RIMWRAP_UNGUARDED_CONTRACTION leaves them out, for the tests that show
// the construction alone holding under contraction. No include guard: each
// file that includes it wants the pragmas.
#ifndef RIMWRAP_UNGUARDED_CONTRACTION
#if defined(__clang__)
#pragma clang fp contract(off)
#elif defined(__GNUC__)
#pragma GCC optimize("fp-contract=off")
#endif
#endif
