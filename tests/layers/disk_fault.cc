#include "disk_fault.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace {

// Reads a decimal number up to `end` (':' or the end of the text).
bool parse_count(const char*& p, char end, unsigned long& out) {
  if (*p < '0' || *p > '9') return false;
  out = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (out > 100000000ul) return false;
    out = out * 10 + static_cast<unsigned long>(*p - '0');
  }
  if (*p != end) return false;
  if (end != '\0') ++p;
  return true;
}

// Ends the process at once, with nothing flushed or closed.
[[noreturn]] void die_now() {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 137);
#else
  kill(getpid(), SIGKILL);
#endif
  std::_Exit(137);  // not reached
}

// Waits `ms` milliseconds.
void pause_for(unsigned long ms) {
#ifdef _WIN32
  Sleep(static_cast<DWORD>(ms));
#else
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
#endif
}

std::size_t faulty_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                            std::size_t n) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const disk_interface& below = *plan.below;
  ++plan.writes_made;
  if (plan.kind != fault_plan::none && plan.writes_made == plan.write_number) {
    switch (plan.kind) {
      case fault_plan::kill_before:
        die_now();
      case fault_plan::fail_eio:
        return 0;
      case fault_plan::hold_before:
        pause_for(plan.bytes_left);
        break;
      case fault_plan::fail_sync:
        break;
      case fault_plan::fill_up:
        plan.disk_full = true;
        break;
      case fault_plan::cut_short: {
        const std::size_t k = plan.bytes_left < n ? plan.bytes_left : n;
        return below.write_at(below.context, f, offset, bytes, k);
      }
      case fault_plan::none:
        break;
    }
  }
  if (!plan.disk_full) return below.write_at(below.context, f, offset, bytes, n);
  const std::size_t k = plan.bytes_left < n ? plan.bytes_left : n;
  const std::size_t put = k == 0 ? 0 : below.write_at(below.context, f, offset, bytes, k);
  plan.bytes_left -= static_cast<unsigned long>(put);
  return put;
}

bool faulty_sync(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  ++plan.syncs_made;
  if (plan.kind == fault_plan::fail_sync && plan.syncs_made == plan.write_number) return false;
  return plan.below->sync(plan.below->context, f);
}

// The error text of a failed sync of the plan's own is the I/O error's.
std::string faulty_error_text(void* context) {
  const fault_plan& plan = layer_of<fault_plan>(context);
  if (plan.kind == fault_plan::fail_sync && plan.syncs_made == plan.write_number) return "Input/output error";
  return plan.below->error_text(plan.below->context);
}

bool faulty_lock(void* context, disk_file& f, bool exclusive, unsigned timeout_ms) {
  const fault_plan& plan = layer_of<fault_plan>(context);
  const unsigned wait = plan.lock_timeout_ms != 0 ? static_cast<unsigned>(plan.lock_timeout_ms) : timeout_ms;
  return plan.below->lock(plan.below->context, f, exclusive, wait);
}

}  // namespace

bool parse_fault_plan(const std::string& text, fault_plan& plan) {
  const unsigned long lock_timeout_ms = plan.lock_timeout_ms;
  plan = fault_plan{};  // the table below is set by fault_disk_interface
  plan.lock_timeout_ms = lock_timeout_ms;
  if (text.empty()) return true;
  const char* p = text.c_str();
  bool ok = false;
  const auto starts = [&](const char* word, fault_plan::kind_t kind) {
    const std::string w = word;
    if (text.compare(0, w.size(), w) != 0) return false;
    p += w.size();
    plan.kind = kind;
    return true;
  };
  if (starts("kill:", fault_plan::kill_before) || starts("eio:", fault_plan::fail_eio)) {
    ok = parse_count(p, '\0', plan.write_number);
  } else if (starts("syncfail:", fault_plan::fail_sync)) {
    ok = parse_count(p, '\0', plan.write_number);
  } else if (starts("short:", fault_plan::fill_up) || starts("cut:", fault_plan::cut_short) ||
             starts("hold:", fault_plan::hold_before)) {
    ok = parse_count(p, ':', plan.write_number) && parse_count(p, '\0', plan.bytes_left);
  }
  return ok && plan.write_number != 0;
}

disk_interface fault_disk_interface(const disk_interface& below, fault_plan& plan) {
  plan.below = &below;
  disk_interface d = disk_forwarding(plan);
  d.write_at = faulty_write_at;
  d.sync = faulty_sync;
  d.lock = faulty_lock;
  d.error_text = faulty_error_text;
  return d;
}
