// A table that sits above another one and makes its record writes fail on
// purpose, as SQLite's test VFS sits above the OS layer: the same faults on
// every platform, for the test build rimwrap_faulty only. The shipped
// rimwrap never has one.
#ifndef RIMWRAP_DISK_FAULT_H
#define RIMWRAP_DISK_FAULT_H

#include <string>

#include "disk.h"

// What is to fail. The record writes (write_at, position and ship records
// alike) are counted from 1 in the order made:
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
// `lock_timeout_ms`, when not 0, replaces the wait that the run asks of
// lock(), so that the tests of a lock held by another run need not wait.
// `below` (of disk_layer) is the table the faults sit above.
struct fault_plan : disk_layer {
  enum kind_t { none, kill_before, fail_eio, fill_up, cut_short, hold_before, fail_sync } kind = none;
  unsigned long write_number = 0;     // N, from 1 (a sync's for fail_sync)
  unsigned long bytes_left = 0;       // K
  unsigned long writes_made = 0;      // the writes counted so far
  unsigned long syncs_made = 0;       // the syncs counted so far
  unsigned long lock_timeout_ms = 0;  // 0: the run's own
  bool disk_full = false;             // fill_up has begun
};

// Reads an instruction as above; "" is no fault. `lock_timeout_ms` is left
// as it was. False for anything else,
// so that a mistyped instruction never quietly becomes a run without one.
bool parse_fault_plan(const std::string& text, fault_plan& plan);

// The table `below` with `plan` applied to its writes, syncs and lock
// waits; both must outlive it. Every other function forwards to `below`.
disk_interface fault_disk_interface(const disk_interface& below, fault_plan& plan);

#endif  // RIMWRAP_DISK_FAULT_H
