// A game's ship files read whole, for programs that only look at them.
#ifndef RIMWRAP_GAME_H
#define RIMWRAP_GAME_H

#include <cstdint>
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

// Reads up to `limit` bytes from the start of an open file, however the
// system hands them out, into `out` (what was read, even on a failure);
// false with `error` ("PATH: read error after N bytes") when a read fails.
// The one reader of a game's bytes, for the view and the doctor.
[[nodiscard]] bool read_prefix(const disk_interface& disk, disk_file& f, const std::string& path,
                               std::size_t limit, std::vector<std::uint8_t>& out, std::string& error);

// What the bytes read of the two files hold: the count at the head of
// ship.hst (0 when it is not there), every complete ship record after it
// and every complete position record, each file on its own.
struct game_records {
  std::int16_t count = 0;
  std::vector<ship> ships;
  std::vector<shipxy> positions;
};
game_records decode_game(const std::vector<std::uint8_t>& ship_file,
                         const std::vector<std::uint8_t>& shipxy_file);

// Reads up to 500 slots from both files of `dir` through the read-only open
// of `disk`, never writing either: a FIFO or a socket in a file's place is
// refused, never waited on. Both are read under a shared lock on ship.hst,
// waited for a few seconds at most, so that a run of rimwrap, which holds it
// exclusively, is never seen half way; a lock not had is an unreadable game.
// A short file gives the complete records before its end and an error that
// says how many there were.
game load_game(const disk_interface& disk, const std::string& dir);

#endif  // RIMWRAP_GAME_H
