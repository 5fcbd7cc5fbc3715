// One whole run of rimwrap on the file system it is given: the paths, the
// log, the two opens, the record pass, every message and the exit code.
// rimwrap's main sets up the process and calls it with disk_platform(); the
// test build rimwrap_faulty calls it with a table that fails on purpose, the
// browser page and the unit tests with a file system in memory.
#ifndef RIMWRAP_PASS_H
#define RIMWRAP_PASS_H

#include "disk.h"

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
// durable emptying of the log and before the success message. It holds an
// exclusive lock on ship.hst for the whole pass, so two runs at once give
// the result of one after the other; it follows no link with the log, and
// refuses ship files that are one file, or the log, or (for another user's
// game) a link to a file that user does not own. Nothing is kept from one
// run to the next: the buffers are allocated per run.
int rimwrap_run(const disk_interface& disk, int argc, const char* const* argv);

#endif  // RIMWRAP_PASS_H
