// The findings of rimview check over a file system in memory, as the page
// would have them: what rimwrap then does on the same files agrees with
// the verdict.
#include "check.h"

#include <gtest/gtest.h>

#include "disk_memory.h"
#include "pass.h"
#include "test_game.h"

namespace {

// The cases: how the game is changed, the line expected (empty: none but
// the verdict), whether it is a problem, and rimwrap's exit code then.
TEST(CheckFindings, InMemoryAgreeWithRimwrap) {
  const struct {
    const char* name;
    void (*breaks)(memory_disk& m);
    std::string line;
    bool clean;
    int rimwrap_code;
  } cases[] = {
      {"a clean game", [](memory_disk&) {}, "", true, 0},
      {"ship.hst missing", [](memory_disk& m) { m.files.erase("game/ship.hst"); },
       "problem: game/ship.hst: missing: rimwrap says \"Cannot found ship.hst file!\"; put the game's "
       "ship.hst here",
       false, 1},
      {"shipxy.hst cut in its tenth record",
       [](memory_disk& m) { m.files["game/shipxy.hst"].resize(8 * 9 + 3); },
       "problem: game/shipxy.hst: holds 75 bytes: 9 whole records of 500 and a short last record of 3 of 8 "
       "bytes; "
       "rimwrap stops at slot 10 with \"Cannot read shipxy.hst file!\" (exit code 2); put back a whole copy "
       "of "
       "the game's shipxy.hst",
       false, 2},
      {"a ship beyond the count",
       [](memory_disk& m) {
         m.files["game/ship.hst"][0] = 2;
         m.files["game/ship.hst"][1] = 0;
       },
       "warning: game/ship.hst: its count says 2, and 1 occupied slot lies beyond it, the first slot 3; "
       "check "
       "the game with the host program; rimwrap reads all 500 slots whatever the count, and moves those "
       "ships "
       "too",
       true, 0},
      {"the position files disagree", [](memory_disk& m) { m.files["game/shipxy.hst"][2 * 8] = 9; },
       "warning: game/shipxy.hst: disagrees with ship.hst on the position of 1 ship (slot 3 at (3100, 2000) "
       "and "
       "(3081, 2000)); check that both files are of the same turn; rimwrap moves a ship by its ship.hst "
       "position and writes both",
       true, 0},
  };
  for (const auto& c : cases) {
    universe u;
    u.place(3, 3100, 2000);
    memory_disk m = game_in_memory(u);
    c.breaks(m);
    const disk_interface disk = memory_disk_interface(m);
    const check_report report = check_game(disk, {}, "game", coord{2000, 2000, 1000, 0});
    const std::string text = check_text(report, "game");
    EXPECT_EQ(report.clean(), c.clean) << c.name << ":\n" << text;
    if (!c.line.empty()) {
      EXPECT_NE(text.find(c.line + "\n"), std::string::npos) << c.name << ":\n" << text;
    }
    const char* args[] = {"rimwrap", "game", "2000", "2000", "1000"};
    EXPECT_EQ(rimwrap_run(disk, process_stderr, 5, args), c.rimwrap_code) << c.name;
  }
}

// With a rim the summary says what rimwrap would move; the verdict ends it.
TEST(CheckFindings, TheSummaryAndTheVerdict) {
  universe u;
  u.place(3, 3100, 2000);
  u.place(4, 2100, 2000);
  memory_disk m = game_in_memory(u);
  const disk_interface disk = memory_disk_interface(m);
  EXPECT_EQ(
      check_text(check_game(disk, {}, "game", coord{2000, 2000, 1000, 0}), "game"),
      "with this rim: 500 slots read, 2 occupied, 1 beyond the rim; rimwrap would move 1 ship onto the rim\n"
      "rimwrap would run cleanly on game\n");
  // Too little room on the file system, as the table tells it: a problem
  // where the run must create its log, or the file system copies every
  // rewrite; otherwise a warning, as the run rewrites in place.
  m.free_bytes = 1000;
  EXPECT_EQ(check_text(check_game(disk, {}, "game", std::nullopt), "game"),
            "problem: game: only 1000 bytes free on its file system, and rimwrap must create its log; make "
            "room: a run may need up to 61598 bytes (its log, and the rewrites on a copy-on-write file "
            "system)\n"
            "rimwrap would not run cleanly on game: 1 problem\n");
  m.files["game/rimwrap.log"] = bytes(20, 'x');
  EXPECT_EQ(
      check_text(check_game(disk, {}, "game", std::nullopt), "game"),
      "warning: game: only 1000 bytes free on its file system; rimwrap rewrites the records in place and "
      "its message fits in the log's own blocks; make room all the same before the next turn\n"
      "rimwrap would run cleanly on game, 1 warning\n");
  check_probes copying;
  copying.copy_on_write = [](const std::string&) -> std::optional<bool> { return true; };
  EXPECT_EQ(check_text(check_game(disk, copying, "game", std::nullopt), "game")
                .rfind("problem: game: only 1000 "
                       "bytes free on its file "
                       "system, which copies",
                       0),
            0u);
  EXPECT_EQ(check_text(check_game(disk, {}, "nowhere", std::nullopt), "nowhere"),
            "problem: nowhere: no such directory; check the path; rimwrap cannot even open its log there\n"
            "rimwrap would not run cleanly on nowhere: 1 problem\n");
}

}  // namespace
