// A counting allocator that fails on purpose: a program or test binary that
// links failing_new.cc has its global operator new and new[] (plain and
// nothrow) replaced by ones that count every allocation and fail the Nth,
// as a system out of memory would (std::bad_alloc, or nullptr for nothrow),
// once or from then on. In rimwrap_faulty and rimview_faulty the
// environment arms it at start-up: RIMWRAP_ALLOC_FAULT=N (or N:on) fails
// allocation N (and every later one), and RIMWRAP_ALLOC_COUNT names a file
// that receives, at the exit of a run, how many allocations it made.
#ifndef RIMWRAP_FAILING_NEW_H
#define RIMWRAP_FAILING_NEW_H

// Starts counting from 0; allocation `fail_at` (from 1; 0 for none) fails,
// and with `persist` every one after it too.
void count_allocations(unsigned long fail_at, bool persist = false);

// Stops counting; the allocations made since count_allocations.
unsigned long stop_counting();

#endif  // RIMWRAP_FAILING_NEW_H
