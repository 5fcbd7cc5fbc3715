// What the tests build and compare, apart from any program: temporary
// directories, files read and written whole, games made of records
// (universe), the files of a game and their first difference. The unit
// tests use these alone; the tests that run the programs add the runner of
// test_util.h.
#ifndef RIMWRAP_TEST_GAME_H
#define RIMWRAP_TEST_GAME_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk_memory.h"
#include "pass_model.h"
#include "records.h"

// A directory under $TMPDIR that is removed with everything in it.
struct temp_dir {
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir&) = delete;
  temp_dir& operator=(const temp_dir&) = delete;
  std::string path;
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

bytes read_file(const std::string& path);
void write_file(const std::string& path, const bytes& content);
bool file_exists(const std::string& path);
std::string as_text(const bytes& b);

// An occupied ship record with only these fields set and its name padded
// with blanks, for tests of what is shown of a ship.
ship occupied(std::int16_t id, std::int16_t race, std::int16_t x, std::int16_t y, const char* name);

// The contents of a data directory: 500 slot pairs, the count at the head
// of the ship file and whatever lies after slot 500 in either file.
struct universe {
  universe();
  std::int16_t nsh = 500;
  std::vector<ship> ships;
  std::vector<shipxy> positions;
  bytes ship_tail;
  bytes shipxy_tail;

  // Puts an occupied ship with every field filled at `slot` (1-based).
  void place(int slot, std::int16_t x, std::int16_t y, std::int16_t race = 3);
  bytes ship_file() const;
  bytes shipxy_file() const;
  game_files files() const { return {ship_file(), shipxy_file()}; }
  void write_to(const std::string& dir) const;
};

// The rim that most runs of the tests wrap about: centre (2000, 2000),
// radius 1000.
inline const std::vector<std::string> rim_args = {"2000", "2000", "1000"};

// rimwrap's arguments: the data directory, then `rest` (by default the rim).
std::vector<std::string> args_for(const std::string& dir, const std::vector<std::string>& rest = rim_args);
inline std::vector<std::string> args_for(const temp_dir& d, const std::vector<std::string>& rest = rim_args) {
  return args_for(d.path, rest);
}

// The universe after a wrap of `slot` to `fin` (wrap_records).
void wrap_slot(universe& u, int slot, newcoord fin);

// Two ships beyond the rim of rim_args, about (2000, 2000) of radius 1000:
// slot 2 goes from (3100, 2000) to (1000, 2000), slot 5 from (2000, 800) to
// (2000, 3000). A run's record writes 1 and 2 are their position records;
// after the sync of shipxy.hst, 3 and 4 their ship records with warp and
// waypoint cleared; after a sync of ship.hst, 5 and 6 their ship records
// with the new positions.
universe two_to_move();
// The game of two_to_move() after the first `positions` position records,
// the first `cleared` first steps and the first `ships` last steps of the
// ship records.
universe two_after(int positions, int cleared, int ships);
// The game of two_to_move() after a whole run.
inline universe two_moved() { return two_after(2, 2, 2); }

// The two files of the game in `dir`, and of a game written there.
game_files files_in(const std::string& dir);
inline game_files files_in(const temp_dir& d) { return files_in(d.path); }
void put_files(const std::string& dir, const game_files& f);
// The text of the log in `dir`, empty when there is none.
std::string log_in(const std::string& dir);
inline std::string log_in(const temp_dir& d) { return log_in(d.path); }

// Empty when equal; otherwise which file differs, at which offset first,
// with both bytes and the lengths.
std::string difference(const game_files& expected, const game_files& actual);

// Both files of the game in `dir` are those of `expected` (a universe or
// game_files), byte for byte; on failure the first difference is shown.
#define EXPECT_FILES(dir, expected, ...) \
  EXPECT_EQ(difference(files_of_expected(expected), files_in(dir)), "") __VA_OPT__(<< __VA_ARGS__)
inline game_files files_of_expected(const universe& u) { return u.files(); }
inline game_files files_of_expected(const game_files& f) { return f; }

// Empty when equal; otherwise the first differing offset, with both bytes
// and the lengths, worded for a failure message.
std::string first_difference(const bytes& expected, const bytes& actual);

// Whether this test binary, and so the programs beside it, are built with
// AddressSanitizer, which reserves terabytes of address space and has an
// allocator of its own: tests of address-space limits cannot apply there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool under_address_sanitizer = true;
#elif defined(__has_feature)
inline constexpr bool under_address_sanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool under_address_sanitizer = false;
#endif

// A game in memory, in the directory "game", as the memory disk holds it
// (the page's and the in-process tests' disk), and its two files read back.
memory_disk game_in_memory(const universe& u);
game_files files_of(memory_disk& m);

#endif  // RIMWRAP_TEST_GAME_H
