// A table that sits above another one and makes its calls fail on purpose,
// as SQLite's test VFS sits above the OS layer: the same faults on every
// platform, for the test builds (rimwrap_faulty, rimview_faulty) and the
// unit tests. The shipped programs never have one.
#ifndef RIMWRAP_DISK_FAULT_H
#define RIMWRAP_DISK_FAULT_H

#include <optional>
#include <string>
#include <vector>

#include "disk.h"

// The functions of the seam (those on paths first, then those on an open
// directory); error_text, which only reports, is not a call that fails.
enum class seam_call {
  open_log,
  write_log,
  close_log,
  open_update,
  open_read,
  read_at,
  write_at,
  close,
  truncate,
  sync,
  sync_directory,
  lock,
  examine_open,
  user,
  find_data_file,
  entry_exists,
  examine,
  list_directory,
  free_space,
  make_directory,
  create_new,
  rename,
  remove,
  open_directory,
  find_in,
  examine_in,
  open_update_in,
  forget_cache,
  sync_directory_in,
  remove_in,
  give_to,
};
inline constexpr int seam_call_count = 31;

// Its name as disk_interface has it ("read_at"); nullptr for no call.
const char* seam_call_name(seam_call c);

// How a call fails: with an error of the system, or (a read or a write) by
// moving fewer bytes than asked.
enum class seam_error { eio, enospc, eintr, eagain, eacces, short_count };

// Its name in an instruction ("eio", ..., "short") and the reason the
// failed call leaves for error_text() (the system's wording on Linux).
const char* seam_error_name(seam_error e);
const char* seam_error_text(seam_error e);

// The errors that the system can give for what the call does (open, read,
// write, fsync, flock, stat, rename, listing, close, statvfs); none for
// user(), which cannot fail. A short count only for the reads and writes.
std::vector<seam_error> seam_errors_of(seam_call c);

// One call made through the table: which one, and the path it named or
// the name of the file it was made on.
struct seam_record {
  seam_call call;
  std::string path;
};

// What is to fail.
//
// Any call of the seam: `fail_call` names call number `call_number`,
// counted from 1 over every call of every function in the order made (or,
// with `only` set, over the calls of that function alone); it fails with
// `error` as the system would fail it:
//   a function that answers true or false answers false, having done
//   nothing (a close closes all the same, as POSIX close does, and answers
//   false); a read gives -1 (a short count: half of what was asked, read);
//   a write of a record takes nothing (a short count: its first half); a
//   message of the log is refused (a short count: its first half goes in);
//   an examine gives an entry that could not be examined (kind unknown);
//   find_data_file and find_in give the name as given, as when the
//   directory cannot be listed; entry_exists says no, as a failed lstat
//   does; a lock that fails is one the system refused.
// With `persist` every later call that can give the same error fails with
// it too, as a disk that has gone bad.
//
// The record writes (write_at, position and ship records alike) are
// counted from 1 in the order made:
//   kill:N     the process ends itself at once just before write N, as a
//              kill or a power cut would (SIGKILL on POSIX; on Windows
//              TerminateProcess with exit code 137);
//   eio:N      write N fails with nothing of it written;
//   short:N:K  from write N on the disk takes only K more bytes and then
//              refuses every write, as a disk that fills up for good: with K
//              below the record's length write N puts its first K bytes into
//              the file, and nothing written after it can put them back;
//   cut:N:K    write N takes only its first K bytes and then fails, as on a
//              full disk or at a file-size limit, where bytes already in the
//              file can still be written over: later writes are taken.
//   hold:N:K   the run waits K milliseconds just before write N, holding
//              whatever it holds (its lock on ship.hst), then goes on: a
//              run caught in the middle, for the tests of two runs at once.
// The syncs (sync, of the ship files and the log alike) are counted from 1
// in their own order:
//   syncfail:N sync N fails with an I/O error, as when the disk lost data
//              that the system had taken.
// Any call:
//   fail:N:E          call N of the seam fails with error E (eio, enospc,
//                     eintr, eagain, eacces, short);
//   fail:NAME:N:E     call N of the function NAME ("read_at") fails so;
//   either with ":on" after it: and every later call that can give E.
// `lock_timeout_ms`, when not 0, replaces the wait that the run asks of
// lock(), so that the tests of a lock held by another run need not wait.
// `below` (of disk_layer) is the table the faults sit above. With `tracing`
// every call is kept in `trace`.
struct fault_plan : disk_layer {
  enum kind_t {
    none,
    kill_before,
    fail_eio,
    fill_up,
    cut_short,
    hold_before,
    fail_sync,
    fail_call
  } kind = none;
  unsigned long write_number = 0;     // N, from 1 (a sync's for fail_sync)
  unsigned long bytes_left = 0;       // K
  unsigned long writes_made = 0;      // the writes counted so far
  unsigned long syncs_made = 0;       // the syncs counted so far
  unsigned long lock_timeout_ms = 0;  // 0: the run's own
  bool disk_full = false;             // fill_up has begun

  unsigned long call_number = 0;  // N of fail_call, from 1
  std::optional<seam_call> only;  // count the calls of this function alone
  seam_error error = seam_error::eio;
  bool persist = false;
  unsigned long calls_made = 0;       // every call so far (of `only`, when set)
  std::optional<seam_record> struck;  // the call that failed first, once it has
  bool last_failed_here = false;      // the last call was failed by the plan

  bool tracing = false;
  std::vector<seam_record> trace;
};

// Reads an instruction as above; "" is no fault. `lock_timeout_ms` and
// `tracing` are left as they were. False for anything else, so that a
// mistyped instruction never quietly becomes a run without one.
bool parse_fault_plan(const std::string& text, fault_plan& plan);

// The instruction that fails call N (of every call) with `e`.
std::string fault_instruction(unsigned long n, seam_error e, bool persist = false);

// The table `below` with `plan` applied to its calls; both must outlive it.
disk_interface fault_disk_interface(const disk_interface& below, fault_plan& plan);

// The platform's table under the plan of the environment, for the test
// builds: RIMWRAP_FAULT holds the instruction, RIMWRAP_LOCK_TIMEOUT_MS the
// lock wait, and RIMWRAP_FAULT_TRACE a file that receives, at the exit of
// the process, one line per call made ("read_at game/ship.hst"). A
// mistyped instruction ends the process with exit code 125 and a line on
// standard error that names `program`.
const disk_interface& faulty_platform(const disk_interface& platform, const char* program);

#endif  // RIMWRAP_DISK_FAULT_H
