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

// Both files of a complete game, as bytes.
std::vector<std::uint8_t> ship_file_bytes(std::int16_t nsh, const std::vector<ship>& ships);
std::vector<std::uint8_t> shipxy_file_bytes(const std::vector<shipxy>& positions);

#endif  // RIMWRAP_GAME_H
