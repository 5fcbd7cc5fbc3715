// One whole run of rimwrap on the file system it is given: the paths, the
// log, the two opens, the record pass, every message and the exit code.
// rimwrap's main sets up the process and calls it with disk_platform(); the
// test build rimwrap_faulty calls it with a table that fails on purpose, the
// browser page and the unit tests with a file system in memory.
#ifndef RIMWRAP_PASS_H
#define RIMWRAP_PASS_H

#include <cstdio>

#include "disk.h"

// Where a run's lines for standard error go: the process's standard error
// for rimwrap, a buffer for the page and the tests. The run never writes to
// the process's streams itself.
struct run_errors {
  void* context = nullptr;
  void (*write)(void* context, const char* text) = nullptr;
};

// The process's own standard error, for the programs whose run it is.
inline void write_process_stderr(void*, const char* text) { std::fputs(text, stderr); }
inline constexpr run_errors process_stderr{nullptr, write_process_stderr};

// The exit codes and messages are those of messages.h.
//
// The outcome of a run is never lost silently: a message that cannot be
// written to the log whole (a write fails, or the close of the log does)
// goes to standard error as well, and the exit code is that of the run.
//
// A record is written whole or not at all, as far as the system lets it be
// known: when a record write is taken only in part, the bytes already
// written are put back as they were before the failure is reported, so
// that a rerun after any failure gives the files of one clean run.
//
// A run that moves ships makes its writes durable in an order that a rerun
// heals after a power cut at any moment (every position record, a sync;
// warp and waypoint cleared, a sync; the new positions, a sync), after a
// durable emptying of the log and before the success message; a run that
// moves nobody syncs both ship files before its success message all the
// same, and every run reads the ship files from the disk, not from what the
// cache holds of them. It takes an exclusive lock on ship.hst before it
// touches anything else of the game, the log included, and holds it for
// the whole pass, so two runs at once give the result of one after the
// other. It opens the game directory once and every file relative to it,
// follows no link inside it, and refuses what admission.h refuses. The rim's
// numbers are read by read_wrap_rim (number_args.h): anything else is a usage
// error, before anything is opened for writing. Nothing is kept from one run
// to the next: the buffers are allocated per run.
int rimwrap_run(const disk_interface& disk, const run_errors& errors, int argc, const char* const* argv);

#endif  // RIMWRAP_PASS_H
