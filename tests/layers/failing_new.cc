/*
 * Replaces the global operator new and delete so that allocations can be counted and chosen ones
 * made to fail. The throwing and nothrow forms share one counter, started by count_allocations, or
 * before main when the environment asks. Outside counting, requests go straight to malloc.
 */
#include "failing_new.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

unsigned long fail_from = 0;  // 0: none
bool fail_persist = false;
unsigned long made = 0;
bool counting = false;

// One allocation of `n` bytes, counted; nullptr when the plan fails it or
// the system has no memory.
void* allocate(std::size_t n) {
  if (counting) {
    ++made;
    // With fail_from 3, allocation 3 fails and 4 goes ahead, unless fail_persist is set. Failed
    // attempts count too.
    if (fail_from != 0 && (made == fail_from || (fail_persist && made > fail_from))) return nullptr;
  }
  // malloc(0) may return nullptr, which would look like a failure.
  return std::malloc(n == 0 ? 1 : n);
}

void* allocate_or_throw(std::size_t n) {
  void* p = allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Where RIMWRAP_ALLOC_COUNT asks for the count of a run.
std::string count_file;

void write_count() {
  std::FILE* out = std::fopen(count_file.c_str(), "w");
  if (out == nullptr) return;
  std::fprintf(out, "%lu\n", made);
  std::fclose(out);
}

// Armed before main from the environment, in the builds that link this.
[[maybe_unused]] const bool armed_from_environment = [] {
  const char* plan = std::getenv("RIMWRAP_ALLOC_FAULT");
  const char* count = std::getenv("RIMWRAP_ALLOC_COUNT");
  if (plan == nullptr && count == nullptr) return false;
  char* end = nullptr;
  const unsigned long n = plan != nullptr ? std::strtoul(plan, &end, 10) : 0;
  // "3:on" leaves end at ":on", so the third and later allocations fail; without a plan, n is 0
  // and the run is only counted.
  count_allocations(n, end != nullptr && std::string(end) == ":on");
  if (count != nullptr) {
    count_file = count;
    // Registered after count_file is constructed, so it runs before that string is destroyed.
    std::atexit(write_count);
  }
  return true;
}();

}  // namespace

void count_allocations(unsigned long fail_at, bool persist) {
  fail_from = fail_at;
  fail_persist = persist;
  made = 0;
  counting = true;
}

unsigned long stop_counting() {
  counting = false;
  return made;
}

void* operator new(std::size_t n) { return allocate_or_throw(n); }
void* operator new[](std::size_t n) { return allocate_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return allocate(n); }
// Memory from the operators above comes from malloc, so free must release it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
