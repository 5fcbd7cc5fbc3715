// A game's ship files read whole, for programs that only look at them.
#ifndef RIMWRAP_GAME_H
#define RIMWRAP_GAME_H

#include <string>
#include <vector>

#include "disk.h"
#include "records.h"

struct game {
  std::vector<ship> ships;        // the complete ship records read, slot 1 first
  std::vector<shipxy> positions;  // the complete position records read
  std::string error;              // empty when both files hold all 500 slots
  bool unreadable = false;        // a file or the directory could not be read at all
};

// Reads up to 500 slots from both files of `dir` through the read-only open
// of `disk`, never writing either: a FIFO or a socket in a file's place is
// refused, never waited on. Both are read under a shared lock on ship.hst,
// waited for a few seconds at most, so that a run of rimwrap, which holds it
// exclusively, is never seen half way; a lock not had is an unreadable game.
// A short file gives the complete records before its end and an error that
// says how many there were.
game load_game(const disk_interface& disk, const std::string& dir);

#endif  // RIMWRAP_GAME_H
