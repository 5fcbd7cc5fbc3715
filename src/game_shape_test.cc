// Files that cannot be a game against files that are one with something
// odd about them: the severity, the reason and the words of each finding.
#include "game_shape.h"

#include <gtest/gtest.h>

#include "disk_memory.h"
#include "prng.h"
#include "records.h"

namespace {

using byte_vector = std::vector<std::uint8_t>;

// A game of the format's lengths: `occupied` ships about (2000, 2000),
// races 1 to 11, each id its slot, both files agreeing.
struct made_game {
  // Whole file contents: ship starts with the two-byte count, shipxy with slot 1. A test may
  // resize either one without touching the other.
  byte_vector ship, shipxy;
};
// Both files start as zeros and only slots 1 to `occupied` are filled. The rest keep race 0 in
// ship.hst and four zero fields in shipxy.hst, which is what makes game_shape pass over them as
// empty.
made_game plausible(int occupied = 400) {
  made_game g{byte_vector(ship_file_used, 0), byte_vector(shipxy_file_used, 0)};
  // The count is stored low byte first, as load_i16 reads it: 400 is 0x190, so 0x90 and then 0x01.
  g.ship[0] = static_cast<std::uint8_t>(occupied & 0xFF);
  g.ship[1] = static_cast<std::uint8_t>(occupied >> 8);
  // The seed is fixed, so every call with the same `occupied` builds the same game and a failing
  // case can be repeated.
  prng rng{7};
  for (int slot = 1; slot <= occupied; ++slot) {
    ship s{};
    s.id = static_cast<std::int16_t>(slot);
    s.race = static_cast<std::int16_t>(rng.in(1, 11));
    s.x = static_cast<std::int16_t>(rng.in(500, 3500));
    s.y = static_cast<std::int16_t>(rng.in(500, 3500));
    const ship_bytes b = encode_ship(s);
    // Records of 107 bytes follow the two-byte count: slot 1 starts at byte 2, slot 400 at 2 + 399
    // * 107 = 42695, and slot 500 ends at 53502, the format's length.
    std::copy(b.begin(), b.end(), g.ship.begin() + 2 + (slot - 1) * 107);
    const shipxy_bytes p = encode_shipxy({s.x, s.y, s.race, 100});
    // shipxy.hst has no count in front, so slot 1 starts at byte 0 and each record takes 8 bytes.
    std::copy(p.begin(), p.end(), g.shipxy.begin() + (slot - 1) * 8);
  }
  return g;
}

// The same seed gives the same bytes on each run; the cast keeps the low 8 bits of each number
// drawn.
byte_vector random_bytes(std::size_t n, std::uint64_t seed) {
  prng rng{seed};
  byte_vector b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng.next());
  return b;
}

// What the check reads of a file: at most the format's length of it.
shape_file read_of(const byte_vector& whole, std::size_t used) {
  // The length is that of the whole vector even where the bytes are cut at `used`; that difference
  // is how a tail shows up. The span points into `whole`, which must outlive it.
  return {whole.size(), std::span<const std::uint8_t>(whole.data(), std::min(whole.size(), used))};
}

std::vector<shape_finding> shape_of(const made_game& g) {
  return game_shape(read_of(g.ship, ship_file_used), read_of(g.shipxy, shipxy_file_used));
}

// One ship record of ship.hst changed in place.
void set_ship(made_game& g, int slot, std::int16_t id, std::int16_t race, std::int16_t x, std::int16_t y) {
  // Only ship.hst changes: the position record and the count stay, so a case built with this
  // expects findings on ship.hst alone.
  ship s{};
  s.id = id, s.race = race, s.x = x, s.y = y;
  const ship_bytes b = encode_ship(s);
  std::copy(b.begin(), b.end(), g.ship.begin() + 2 + (slot - 1) * 107);
}

TEST(GameShape, EachCaseHasItsSeverityReasonAndWords) {
  // Each change works on a fresh plausible game. Expected findings follow the order of game_shape:
  // ship.hst before shipxy.hst and, within a file, the count before the length.
  const struct {
    const char* name;
    void (*change)(made_game& g);
    // The findings expected, in order: severity, reason, file, words in the cause.
    std::vector<std::tuple<shape_severity, shape_reason, const char*, std::string>> want;
  } cases[] = {
      {"a plausible game", [](made_game&) {}, {}},
      {"a plausible game with no ship", [](made_game& g) { g = plausible(0); }, {}},
      {"a tail shorter than a record", [](made_game& g) { g.ship.resize(g.ship.size() + 106, 1); }, {}},
      {"a count above 500 alone",
       [](made_game& g) { g.ship[0] = 0xFF, g.ship[1] = 0x7F; },
       {{shape_severity::warning, shape_reason::count_out_of_range, ship_file_name,
         "its count says 32767, outside 0 to 500: rimwrap reads the first 500 slots and never looks at the "
         "count, leaving it as it is"}}},
      {"a negative count alone",
       [](made_game& g) { g.ship[0] = 0xFF, g.ship[1] = 0xFF; },
       {{shape_severity::warning, shape_reason::count_out_of_range, ship_file_name, "its count says -1,"}}},
      {"a ship.hst 1 MiB longer, a game in its 500 slots",
       [](made_game& g) { g.ship.resize(g.ship.size() + 1048576, 0xAB); },
       {{shape_severity::warning, shape_reason::longer_than_format, ship_file_name,
         "holds 1102078 bytes where the format has 53502, 1048576 after slot 500: rimwrap reads the first "
         "500 slots and never looks at the bytes after slot 500, leaving them as they are"}}},
      {"a shipxy.hst two records longer",
       [](made_game& g) { g.shipxy.resize(g.shipxy.size() + 16, 0); },
       {{shape_severity::warning, shape_reason::longer_than_format, shipxy_file_name,
         "holds 4016 bytes where the format has 4000, 16 after slot 500"}}},
      {"2 MiB of random bytes as ship.hst",
       [](made_game& g) { g.ship = random_bytes(2097152, 1); },
       {{shape_severity::problem, shape_reason::records_make_no_sense, ship_file_name,
         "cannot be a game of this format: it holds 2097152 bytes where the format has 53502, 2043650 after "
         "slot 500, and "}}},
      {"random bytes of the format's length as ship.hst",
       [](made_game& g) { g.ship = random_bytes(ship_file_used, 2); },
       {{shape_severity::problem, shape_reason::records_make_no_sense, ship_file_name,
         "rimwrap would still run on it: it reads the first 500 slots as ships"}}},
      {"random bytes as shipxy.hst",
       [](made_game& g) { g.shipxy = random_bytes(shipxy_file_used, 3); },
       {{shape_severity::problem, shape_reason::records_make_no_sense, shipxy_file_name,
         "cannot be a game of this format: "}}},
      {"ten of forty ships with races beyond 11",
       [](made_game& g) {
         // With 40 ships, ten odd ones meet both limits exactly: at least 10 bad, and 10 * 4 >=
         // 40.
         g = plausible(40);
         for (int slot = 1; slot <= 10; ++slot)
           set_ship(g, slot, static_cast<std::int16_t>(slot), 12, 2000, 2000);
       },
       {{shape_severity::problem, shape_reason::records_make_no_sense, ship_file_name,
         "10 of 40 occupied slots hold no ship of this format (races outside 1 to 11 in 10; slot 1: race 12, "
         "id 1, at (2000, 2000))"}}},
      {"nine odd ships are a host's business",
       [](made_game& g) {
         // One slot fewer misses both limits: 9 is below 10, and 9 * 4 = 36 is below 40. The id
         // and the place are both odd here, but a slot counts as bad once.
         g = plausible(40);
         for (int slot = 1; slot <= 9; ++slot) set_ship(g, slot, -5, 3, 30000, 2000);
       },
       {}},
      {"ids and places that make no sense",
       [](made_game& g) {
         // Race 3 is valid, so the words must open with the ids and name no races. The same 200
         // slots count under both causes.
         for (int slot = 1; slot <= 200; ++slot) set_ship(g, slot, 4000, 3, -20000, 2000);
       },
       {{shape_severity::problem, shape_reason::records_make_no_sense, ship_file_name,
         "(ids outside 1 to 999 in 200, places outside -10000 to 20000 in 200;"}}},
      {"a count out of range with records that make no sense is one problem",
       [](made_game& g) {
         // The count is overwritten after the random fill, because the expected words need a known
         // one: bytes 0x00, 0x80 read as -32768.
         g.ship = random_bytes(ship_file_used, 4);
         g.ship[0] = 0x00, g.ship[1] = 0x80;
       },
       {{shape_severity::problem, shape_reason::records_make_no_sense, ship_file_name,
         ", and its count says -32768, outside 0 to 500; rimwrap would still run"}}},
  };
  for (const auto& c : cases) {
    made_game g = plausible();
    c.change(g);
    const std::vector<shape_finding> got = shape_of(g);
    // The sizes must agree before the loop below indexes `want` by the position in `got`. A
    // mismatch ends the whole test, so later cases do not run.
    ASSERT_EQ(got.size(), c.want.size()) << c.name << (got.empty() ? "" : ": " + got[0].cause);
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& [severity, reason, file, words] = c.want[i];
      EXPECT_EQ(got[i].severity, severity) << c.name;
      EXPECT_EQ(got[i].reason, reason) << c.name;
      EXPECT_STREQ(got[i].file, file) << c.name;
      // The expected words need only occur somewhere in the cause, so a case can name just the
      // part it is about.
      EXPECT_NE(got[i].cause.find(words), std::string::npos) << c.name << ": " << got[i].cause;
      EXPECT_FALSE(got[i].remedy.empty()) << c.name;
    }
  }
}

// A short file is no business of the shape's (the check's length finding
// says it); only whole records read are judged.
TEST(GameShape, ShortFilesAreJudgedByTheirWholeRecords) {
  made_game g = plausible();
  // 500 bytes hold the count and four whole records (2 + 4 * 107 = 430); the 70 bytes left over
  // are not judged. Three bytes of shipxy.hst hold no record at all.
  g.ship.resize(500);
  g.shipxy.resize(3);
  EXPECT_TRUE(shape_of(g).empty());
  // 5000 bytes give 46 whole records, enough to reach the least of ten bad slots.
  g.ship = random_bytes(5000, 9);
  const std::vector<shape_finding> got = shape_of(g);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reason, shape_reason::records_make_no_sense);
  // Below the format's length there is no tail, so the cause must leave out the words about the
  // length.
  EXPECT_EQ(got[0].cause.find("holds"), std::string::npos) << got[0].cause;
}

// The length found with one-byte reads is the file's, at every size about
// the steps of the search; a missing file leaves what was known.
TEST(GameShape, MeasuredLengthIsTheFilesLength) {
  memory_disk m;
  const disk_interface d = memory_disk_interface(m);
  // From 0 known, the first step probes byte 4096: a file of 4096 bytes ends just before it, while
  // one of 4097 has it and forces a second step.
  for (const std::size_t n : {0u, 1u, 4000u, 4096u, 4097u, 8191u, 53502u, 53503u, 2097152u, 3000001u}) {
    m.files["game/ship.hst"] = byte_vector(n, 7);
    // Up to 53502 bytes the second value is the length itself, and one read past the end settles
    // it. For longer files the search starts at 53502, the way a caller that read only the
    // format's length would start it.
    for (const std::size_t known : {std::size_t{0}, std::min<std::size_t>(n, 53502)})
      EXPECT_EQ(measured_length(d, "game/ship.hst", known), n) << n << " bytes, " << known << " known";
  }
  // The open fails, so the 12 passed in comes back; a value other than 0 tells this apart from a
  // measured empty file.
  EXPECT_EQ(measured_length(d, "game/none", 12), 12u);
}

}  // namespace
