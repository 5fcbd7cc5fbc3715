#include "disk_fault.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <time.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "paths.h"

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

const disk_interface& below_of(fault_plan& plan) { return *plan.below; }

// Whether error `e` is one that call `c` can give.
bool can_give(seam_call c, seam_error e) {
  for (const seam_error x : seam_errors_of(c))
    if (x == e) return true;
  return false;
}

// Counts a call, keeps it in the trace, and tells whether the plan fails it
// (with plan.error): the call it names, or with `persist` any call after it
// that can give the same error. `can_fail` is false where this call cannot
// be failed so (a short count of a single byte).
bool strikes(fault_plan& plan, seam_call c, const std::string& path, bool can_fail = true) {
  if (plan.tracing) plan.trace.push_back({c, path});
  plan.last_failed_here = false;
  if (plan.kind != fault_plan::fail_call) return false;
  if (!plan.only || *plan.only == c) ++plan.calls_made;
  const bool named = (!plan.only || *plan.only == c) && plan.calls_made == plan.call_number;
  const bool later = plan.persist && plan.struck.has_value();
  if (!(named || later) || !can_give(c, plan.error) || !can_fail) return false;
  if (!plan.struck) plan.struck = seam_record{c, path};
  plan.last_failed_here = true;
  return true;
}

bool faulty_open_directory(void* context, const std::string& path, disk_file& dir,
                           std::vector<disk_link>& links) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::open_directory, path)) return false;
  return below_of(plan).open_directory(below_of(plan).context, path, dir, links);
}

std::string faulty_find_in(void* context, const disk_file& dir, const char* name) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::find_in, compose_path(dir.name, name))) return name;
  return below_of(plan).find_in(below_of(plan).context, dir, name);
}

disk_entry faulty_examine_in(void* context, const disk_file& dir, const std::string& name) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::examine_in, compose_path(dir.name, name.c_str()))) return disk_entry{};
  return below_of(plan).examine_in(below_of(plan).context, dir, name);
}

bool faulty_open_log(void* context, const disk_file& dir, const std::string& name, disk_file& f,
                     bool& created) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::open_log, compose_path(dir.name, name.c_str()))) return false;
  return below_of(plan).open_log(below_of(plan).context, dir, name, f, created);
}

bool faulty_open_update_in(void* context, const disk_file& dir, const std::string& name, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::open_update_in, compose_path(dir.name, name.c_str()))) return false;
  return below_of(plan).open_update_in(below_of(plan).context, dir, name, f);
}

bool faulty_forget_cache(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::forget_cache, f.name)) return false;
  return below_of(plan).forget_cache(below_of(plan).context, f);
}

bool faulty_remove_in(void* context, const disk_file& dir, const std::string& name) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::remove_in, compose_path(dir.name, name.c_str()))) return false;
  return below_of(plan).remove_in(below_of(plan).context, dir, name);
}

bool faulty_give_to(void* context, disk_file& f, std::uint64_t owner) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::give_to, f.name)) return false;
  return below_of(plan).give_to(below_of(plan).context, f, owner);
}

bool faulty_sync_directory_in(void* context, const disk_file& dir) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::sync_directory_in, dir.name)) return false;
  return below_of(plan).sync_directory_in(below_of(plan).context, dir);
}

// A short count puts the first half of the message into the log.
bool faulty_write_log(void* context, disk_file& f, const char* text) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const disk_interface& below = below_of(plan);
  if (!strikes(plan, seam_call::write_log, f.name)) return below.write_log(below.context, f, text);
  if (plan.error == seam_error::short_count) {
    const std::string half(text, std::strlen(text) / 2);
    below.write_log(below.context, f, half.c_str());
    plan.last_failed_here = true;
  }
  return false;
}

// A close that fails has closed all the same, as POSIX close does: the
// descriptor, and any lock on it, are gone.
bool faulty_close_log(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const bool fails = strikes(plan, seam_call::close_log, f.name);
  const bool closed = below_of(plan).close_log(below_of(plan).context, f);
  if (fails) plan.last_failed_here = true;
  return closed && !fails;
}

bool faulty_close(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const bool fails = strikes(plan, seam_call::close, f.name);
  const bool closed = below_of(plan).close(below_of(plan).context, f);
  if (fails) plan.last_failed_here = true;
  return closed && !fails;
}

bool faulty_open_update(void* context, const std::string& path, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::open_update, path)) return false;
  return below_of(plan).open_update(below_of(plan).context, path, f);
}

bool faulty_open_read(void* context, const std::string& path, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::open_read, path)) return false;
  return below_of(plan).open_read(below_of(plan).context, path, f);
}

// A short count reads the first half of what was asked.
std::ptrdiff_t faulty_read_at(void* context, disk_file& f, std::uint64_t offset, std::uint8_t* out,
                              std::size_t n) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const disk_interface& below = below_of(plan);
  const bool is_short = plan.error == seam_error::short_count;
  if (!strikes(plan, seam_call::read_at, f.name, !is_short || n >= 2))
    return below.read_at(below.context, f, offset, out, n);
  if (!is_short) return -1;
  const std::ptrdiff_t got = below.read_at(below.context, f, offset, out, n / 2);
  plan.last_failed_here = true;
  return got;
}

std::size_t faulty_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                            std::size_t n) {
  fault_plan& plan = layer_of<fault_plan>(context);
  const disk_interface& below = *plan.below;
  const bool is_short = plan.error == seam_error::short_count;
  if (strikes(plan, seam_call::write_at, f.name, !is_short || n >= 2)) {
    if (!is_short) return 0;
    const std::size_t put = below.write_at(below.context, f, offset, bytes, n / 2);
    plan.last_failed_here = true;
    return put;
  }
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
      case fault_plan::fill_up:
        plan.disk_full = true;
        break;
      case fault_plan::cut_short: {
        const std::size_t k = plan.bytes_left < n ? plan.bytes_left : n;
        return below.write_at(below.context, f, offset, bytes, k);
      }
      case fault_plan::fail_sync:
      case fault_plan::fail_call:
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

bool faulty_truncate(void* context, disk_file& f, std::uint64_t size) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::truncate, f.name)) return false;
  return below_of(plan).truncate(below_of(plan).context, f, size);
}

// A sync that fails of the plan's own (syncfail) fails with an I/O error.
bool faulty_sync(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::sync, f.name)) return false;
  ++plan.syncs_made;
  if (plan.kind == fault_plan::fail_sync && plan.syncs_made == plan.write_number) {
    plan.error = seam_error::eio;
    plan.last_failed_here = true;
    return false;
  }
  return plan.below->sync(plan.below->context, f);
}

bool faulty_sync_directory(void* context, const std::string& dir) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::sync_directory, dir)) return false;
  return below_of(plan).sync_directory(below_of(plan).context, dir);
}

disk_lock_result faulty_lock(void* context, disk_file& f, bool exclusive, unsigned timeout_ms) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::lock, f.name)) return disk_lock_result::failed;
  const unsigned wait = plan.lock_timeout_ms != 0 ? static_cast<unsigned>(plan.lock_timeout_ms) : timeout_ms;
  return plan.below->lock(plan.below->context, f, exclusive, wait);
}

disk_entry faulty_examine_open(void* context, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::examine_open, f.name)) return disk_entry{};
  return below_of(plan).examine_open(below_of(plan).context, f);
}

std::uint64_t faulty_user(void* context) {
  fault_plan& plan = layer_of<fault_plan>(context);
  strikes(plan, seam_call::user, "");
  return below_of(plan).user(below_of(plan).context);
}

std::string faulty_find_data_file(void* context, const std::string& dir, const char* name) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::find_data_file, compose_path(dir, name))) return compose_path(dir, name);
  return below_of(plan).find_data_file(below_of(plan).context, dir, name);
}

bool faulty_entry_exists(void* context, const std::string& path) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::entry_exists, path)) return false;
  return below_of(plan).entry_exists(below_of(plan).context, path);
}

disk_entry faulty_examine(void* context, const std::string& path, bool follow_links) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::examine, path)) return disk_entry{};
  return below_of(plan).examine(below_of(plan).context, path, follow_links);
}

bool faulty_list_directory(void* context, const std::string& dir, std::vector<std::string>& names) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::list_directory, dir)) return false;
  return below_of(plan).list_directory(below_of(plan).context, dir, names);
}

bool faulty_free_space(void* context, const std::string& dir, std::uint64_t& bytes) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::free_space, dir)) return false;
  return below_of(plan).free_space(below_of(plan).context, dir, bytes);
}

bool faulty_make_directory(void* context, const std::string& path) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::make_directory, path)) return false;
  return below_of(plan).make_directory(below_of(plan).context, path);
}

bool faulty_create_new(void* context, const std::string& path, disk_file& f) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::create_new, path)) return false;
  return below_of(plan).create_new(below_of(plan).context, path, f);
}

bool faulty_rename(void* context, const std::string& from, const std::string& to, bool replace) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::rename, from)) return false;
  return below_of(plan).rename(below_of(plan).context, from, to, replace);
}

bool faulty_remove(void* context, const std::string& path) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (strikes(plan, seam_call::remove, path)) return false;
  return below_of(plan).remove(below_of(plan).context, path);
}

// The reason for a failure of the plan's own is its error's; any other is
// the table's below.
std::string faulty_error_text(void* context) {
  fault_plan& plan = layer_of<fault_plan>(context);
  if (plan.last_failed_here) return seam_error_text(plan.error);
  return below_of(plan).error_text(below_of(plan).context);
}

constexpr const char* call_names[seam_call_count] = {
    "open_log",          "write_log",      "close_log",      "open_update",
    "open_read",         "read_at",        "write_at",       "close",
    "truncate",          "sync",           "sync_directory", "lock",
    "examine_open",      "user",           "find_data_file", "entry_exists",
    "examine",           "list_directory", "free_space",     "make_directory",
    "create_new",        "rename",         "remove",         "open_directory",
    "find_in",           "examine_in",     "open_update_in", "forget_cache",
    "sync_directory_in", "remove_in",      "give_to"};

constexpr const char* error_names[] = {"eio", "enospc", "eintr", "eagain", "eacces", "short"};

// Reads a function's name up to ':'.
bool parse_call(const char*& p, seam_call& out) {
  for (int i = 0; i < seam_call_count; ++i) {
    const std::size_t n = std::strlen(call_names[i]);
    if (std::strncmp(p, call_names[i], n) == 0 && p[n] == ':') {
      out = static_cast<seam_call>(i);
      p += n + 1;
      return true;
    }
  }
  return false;
}

// Reads an error's name and what may follow it: "" or ":on".
bool parse_error(const char* p, seam_error& out, bool& persist) {
  for (int i = 0; i < 6; ++i) {
    const std::size_t n = std::strlen(error_names[i]);
    if (std::strncmp(p, error_names[i], n) != 0) continue;
    if (p[n] != '\0' && std::strcmp(p + n, ":on") != 0) continue;
    out = static_cast<seam_error>(i);
    persist = p[n] != '\0';
    return true;
  }
  return false;
}

// "fail:" read: [NAME:]N:ERROR[:on].
bool parse_call_fault(const char* p, fault_plan& plan) {
  seam_call c{};
  if (parse_call(p, c)) plan.only = c;
  return parse_count(p, ':', plan.call_number) && plan.call_number != 0 &&
         parse_error(p, plan.error, plan.persist);
}

}  // namespace

bool parse_fault_plan(const std::string& text, fault_plan& plan) {
  const unsigned long lock_timeout_ms = plan.lock_timeout_ms;
  const bool tracing = plan.tracing;
  plan = fault_plan{};  // the table below is set by fault_disk_interface
  plan.lock_timeout_ms = lock_timeout_ms;
  plan.tracing = tracing;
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
  } else if (starts("fail:", fault_plan::fail_call)) {
    return parse_call_fault(p, plan);
  } else if (starts("short:", fault_plan::fill_up) || starts("cut:", fault_plan::cut_short) ||
             starts("hold:", fault_plan::hold_before)) {
    ok = parse_count(p, ':', plan.write_number) && parse_count(p, '\0', plan.bytes_left);
  }
  return ok && plan.write_number != 0;
}

disk_interface fault_disk_interface(const disk_interface& below, fault_plan& plan) {
  plan.below = &below;
  disk_interface d;
  d.context = &plan;
  d.open_directory = faulty_open_directory;
  d.find_in = faulty_find_in;
  d.examine_in = faulty_examine_in;
  d.open_log = faulty_open_log;
  d.open_update_in = faulty_open_update_in;
  d.forget_cache = faulty_forget_cache;
  d.sync_directory_in = faulty_sync_directory_in;
  d.remove_in = faulty_remove_in;
  d.give_to = faulty_give_to;
  d.write_log = faulty_write_log;
  d.close_log = faulty_close_log;
  d.open_update = faulty_open_update;
  d.open_read = faulty_open_read;
  d.read_at = faulty_read_at;
  d.write_at = faulty_write_at;
  d.close = faulty_close;
  d.truncate = faulty_truncate;
  d.sync = faulty_sync;
  d.sync_directory = faulty_sync_directory;
  d.lock = faulty_lock;
  d.examine_open = faulty_examine_open;
  d.user = faulty_user;
  d.find_data_file = faulty_find_data_file;
  d.entry_exists = faulty_entry_exists;
  d.examine = faulty_examine;
  d.list_directory = faulty_list_directory;
  d.free_space = faulty_free_space;
  d.make_directory = faulty_make_directory;
  d.create_new = faulty_create_new;
  d.rename = faulty_rename;
  d.remove = faulty_remove;
  d.error_text = faulty_error_text;
  return d;
}

const char* seam_call_name(seam_call c) {
  const int i = static_cast<int>(c);
  return i >= 0 && i < seam_call_count ? call_names[i] : nullptr;
}

const char* seam_error_name(seam_error e) { return error_names[static_cast<int>(e)]; }

const char* seam_error_text(seam_error e) {
  switch (e) {
    case seam_error::eio:
      return "Input/output error";
    case seam_error::enospc:
    case seam_error::short_count:  // what a write that stopped short gives next
      return "No space left on device";
    case seam_error::eintr:
      return "Interrupted system call";
    case seam_error::eagain:
      return "Resource temporarily unavailable";
    case seam_error::eacces:
      return "Permission denied";
  }
  return "";
}

std::vector<seam_error> seam_errors_of(seam_call c) {
  using e = seam_error;
  switch (c) {
    case seam_call::open_log:
    case seam_call::create_new:
      return {e::eio, e::enospc, e::eintr, e::eacces};
    case seam_call::open_directory:
    case seam_call::open_update_in:
      return {e::eio, e::eintr, e::eacces};
    case seam_call::forget_cache:
      return {e::eio, e::enospc, e::eintr};
    case seam_call::sync_directory_in:
      return {e::eio, e::enospc, e::eintr, e::eacces};
    case seam_call::find_in:
    case seam_call::examine_in:
    case seam_call::remove_in:
      return {e::eio, e::eacces};
    case seam_call::give_to:
      return {e::eio, e::eacces};
    case seam_call::write_log:
    case seam_call::write_at:
      return {e::eio, e::enospc, e::eintr, e::eagain, e::short_count};
    case seam_call::close_log:
    case seam_call::close:
    case seam_call::sync:
      return {e::eio, e::enospc, e::eintr};
    case seam_call::open_update:
    case seam_call::open_read:
      return {e::eio, e::eintr, e::eagain, e::eacces};
    case seam_call::read_at:
      return {e::eio, e::eintr, e::eagain, e::short_count};
    case seam_call::truncate:
      return {e::eio, e::eintr, e::eacces};
    case seam_call::sync_directory:
      return {e::eio, e::enospc, e::eintr, e::eacces};
    case seam_call::lock:
      return {e::eintr, e::eagain, e::eio};
    case seam_call::examine_open:
      return {e::eio};
    case seam_call::user:
      return {};
    case seam_call::find_data_file:
    case seam_call::entry_exists:
    case seam_call::examine:
    case seam_call::list_directory:
    case seam_call::remove:
      return {e::eio, e::eacces};
    case seam_call::free_space:
      return {e::eio, e::eintr, e::eacces};
    case seam_call::make_directory:
    case seam_call::rename:
      return {e::eio, e::enospc, e::eacces};
  }
  return {};
}

std::string fault_instruction(unsigned long n, seam_error e, bool persist) {
  return "fail:" + std::to_string(n) + ":" + seam_error_name(e) + (persist ? ":on" : "");
}

namespace {

fault_plan environment_plan;
std::string trace_file;

// Writes the trace, one call a line, where RIMWRAP_FAULT_TRACE says.
void write_trace() {
  std::FILE* out = std::fopen(trace_file.c_str(), "w");
  if (out == nullptr) return;
  for (const seam_record& r : environment_plan.trace)
    std::fprintf(out, "%s %s\n", seam_call_name(r.call), r.path.c_str());
  std::fclose(out);
}

}  // namespace

const disk_interface& faulty_platform(const disk_interface& platform, const char* program) {
  static const disk_interface d = [&] {
    const char* set = std::getenv("RIMWRAP_FAULT");
    const char* text = set != nullptr ? set : "";
    if (const char* wait = std::getenv("RIMWRAP_LOCK_TIMEOUT_MS"))
      environment_plan.lock_timeout_ms = std::strtoul(wait, nullptr, 10);
    const char* trace = std::getenv("RIMWRAP_FAULT_TRACE");
    environment_plan.tracing = trace != nullptr && *trace != '\0';
    if (!parse_fault_plan(text, environment_plan)) {
      std::fprintf(stderr,
                   "%s: RIMWRAP_FAULT='%s' is not kill:N, eio:N, short:N:K, cut:N:K, hold:N:K, syncfail:N or "
                   "fail:[CALL:]N:ERROR[:on] (N >= 1)\n",
                   program, text);
      std::exit(125);
    }
    if (environment_plan.tracing) {
      trace_file = trace;
      std::atexit(write_trace);
    }
    return fault_disk_interface(platform, environment_plan);
  }();
  return d;
}
