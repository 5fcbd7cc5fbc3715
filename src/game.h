// A game's ship files read whole, for programs that only look at them.
#ifndef RIMWRAP_GAME_H
#define RIMWRAP_GAME_H

#include <string>
#include <vector>

#include "records.h"

struct game {
  std::vector<ship> ships;        // the complete ship records read, slot 1 first
  std::vector<shipxy> positions;  // the complete position records read
  std::string error;              // empty when both files hold all 500 slots
  bool unreadable = false;        // a file or the directory could not be read at all
};

// Reads up to 500 slots from both files of `dir`, never writing either.
// A short file gives the complete records before its end and an error that
// says how many there were.
game load_game(const std::string& dir);

#endif  // RIMWRAP_GAME_H
