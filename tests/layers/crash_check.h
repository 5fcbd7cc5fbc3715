// The power-cut check of a whole run: rimwrap_run on a crash-recording
// disk (disk_crash.h), then, at every point of its record and for every
// state a cut there could leave (all of them where they are few, a seeded
// sample where they are many), two properties:
//   (a) a rerun with the same arguments gives the files of one clean run;
//   (b) a state whose log holds the success message holds the clean files,
//       once the run has changed any byte of them (before that, the log of
//       an earlier run may still say done, of the files as they were).
// For the unit tests, and for rimwrap_faulty --crash-check, so that every
// build that has the fault tests runs it on its own compiler and machine.
#ifndef RIMWRAP_CRASH_CHECK_H
#define RIMWRAP_CRASH_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk_memory.h"

struct crash_check_options {
  std::size_t sector = 512;              // the unit of atomicity of a write
  std::uint64_t enumerate_up_to = 4096;  // a point with at most this many states is enumerated
  std::uint64_t samples = 200;           // otherwise this many, drawn with
  std::uint64_t seed = 1;                // this seed
};

struct crash_check_report {
  std::uint64_t points = 0;             // the cut points: every operation of the run, and none
  std::uint64_t states = 0;             // the states checked
  std::uint64_t failed = 0;             // the states that broke (a) or (b)
  std::vector<std::string> failures;    // the first few, described
  std::vector<std::string> torn_slots;  // for each failure, the slots whose position in ship.hst is torn
};

// `args` are rimwrap's arguments after its name (the directory first).
crash_check_report check_power_cuts(const memory_disk& game, const std::vector<std::string>& args,
                                    const crash_check_options& options);

// How the first of two runs ended: killed after its first `killed_after`
// operations (the files as the cache then shows them, the operations not
// yet synced still pending), or with its `refused_sync`-th sync refused by
// the device (that file's writes since its last sync lost from the disk
// while the cache still shows them).
struct first_run_end {
  std::size_t killed_after = 0;
  std::size_t refused_sync = 0;
};

// The same check for the rerun after a first run that ended so: the second
// run, on what the first left in the cache, must give the clean files
// uncut, and (a) and (b) hold at every cut of its own operations, where
// the first run's unsynced writes may still be lost.
crash_check_report check_power_cuts_after(const memory_disk& game, const std::vector<std::string>& args,
                                          const first_run_end& first, const crash_check_options& options);

// A game in directory "game" with ships beyond the rim about (2000, 2000)
// of radius 1000 at the given slots (each in a direction of its own),
// ships inside it at some others, and a log left by an earlier run that
// succeeded (or no log).
memory_disk crash_game(const std::vector<int>& moving, bool stale_log);

// The slots of a game with many ships to move: every seventh slot and 154
// (whose warp and position lie in two sectors), without 331, 398 and 465
// (whose position straddles a 512-byte boundary, which no order heals).
std::vector<int> crash_many_moves();

#endif  // RIMWRAP_CRASH_CHECK_H
