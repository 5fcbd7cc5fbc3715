#include "out_of_memory.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "messages.h"

namespace {

// The program named in the line of a failed allocation of GMP's.
const char* guarded_program = "rimwrap";

// The line and the exit, at once: the process is in the middle of a step of
// the geometry, which cannot be left any other way.
[[noreturn]] void library_out_of_memory() { std::_Exit(out_of_memory(guarded_program)); }

void* library_allocate(std::size_t n) {
  void* p = std::malloc(n);
  if (p == nullptr) library_out_of_memory();
  return p;
}

void* library_reallocate(void* p, std::size_t, std::size_t n) {
  void* q = std::realloc(p, n);
  if (q == nullptr) library_out_of_memory();
  return q;
}

void library_free(void* p, std::size_t) { std::free(p); }

}  // namespace

int out_of_memory(const char* program) {
  std::fputs(program, stderr);
  std::fputs(": out of memory\n", stderr);
  return msg::exit_read;
}

void guard_library_allocations(const char* program) {
  guarded_program = program;
  mp_set_memory_functions(library_allocate, library_reallocate, library_free);
}
