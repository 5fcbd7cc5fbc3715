// What the programs do when memory runs out: an allocation that fails
// anywhere in a program's work ends it with one line on standard error,
// "PROGRAM: out of memory", and exit code 2, the code of a read failure, the
// work stopped where it was. rimwrap allocates nothing once it has begun to
// write (its buffers and every move are had first), so a run that runs out
// of memory has not changed the game. The C++ allocations throw
// std::bad_alloc, which is caught once, at the top of main, by
// with_memory_guard: the tools' own flow has no exception of its own. GMP's
// and MPFR's allocations (the geometry's slow path) cannot throw through C;
// guard_library_allocations makes their failure end the process the same way
// at once, instead of GMP's abort.
#ifndef RIMWRAP_OUT_OF_MEMORY_H
#define RIMWRAP_OUT_OF_MEMORY_H

#include <new>

// Writes "PROGRAM: out of memory" to standard error, allocating nothing;
// returns the exit code, 2.
int out_of_memory(const char* program);

// Once, first thing in main: GMP's (and so MPFR's) allocation functions
// become ones that end the process with out_of_memory's line and code when
// the system has no memory to give.
void guard_library_allocations(const char* program);

// Runs `body`, a program's whole work, returning its exit code, or
// out_of_memory's when an allocation in it failed.
template <typename Body>
int with_memory_guard(const char* program, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return out_of_memory(program);
  }
}

#endif  // RIMWRAP_OUT_OF_MEMORY_H
