// The crash-recording disk, and the power-cut check of whole runs on it.
#include "disk_crash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "crash_check.h"
#include "pass.h"

namespace {

using bytes = std::vector<std::uint8_t>;

// A write across a sector boundary may be kept whole, dropped, or kept in
// one of its sectors only; after a sync of its file it is kept whole.
TEST(CrashDisk, UnsyncedWritesKeepAnySubsetOfTheirSectors) {
  memory_disk m;
  m.files["d/f"] = bytes(1024, 0);
  crash_recorder r;
  const disk_interface d = crash_disk_interface(r, m);
  disk_file f;
  ASSERT_TRUE(d.open_update(d.context, "d/f", f));
  const bytes x(20, 'x');
  ASSERT_EQ(d.write_at(d.context, f, 500, x.data(), x.size()), x.size());
  ASSERT_TRUE(d.sync(d.context, f));
  ASSERT_EQ(r.ops.size(), 2u);

  const crash_point before_sync = crash_point_after(r, 1, 512);
  ASSERT_EQ(before_sync.options, std::vector<std::uint64_t>({4}));
  const struct {
    std::uint64_t choice;
    std::size_t from, to;  // the bytes that are new
  } cases[] = {{0, 0, 0}, {1, 500, 512}, {2, 512, 520}, {3, 500, 520}};
  for (const auto& c : cases) {
    const bytes got = crash_state(r, before_sync, {c.choice}, 512).files["d/f"];
    bytes want(1024, 0);
    for (std::size_t i = c.from; i < c.to; ++i) want[i] = 'x';
    EXPECT_EQ(got, want) << "choice " << c.choice;
  }
  const crash_point after_sync = crash_point_after(r, 2, 512);
  EXPECT_TRUE(after_sync.options.empty());
  EXPECT_EQ(crash_state(r, after_sync, {}, 512).files["d/f"], m.files["d/f"]);
  EXPECT_EQ(crash_point_after(r, 1, 4096).options, std::vector<std::uint64_t>({2})) << "one 4096-byte sector";
}

// A new name is durable only after a directory sync; the names made in a
// directory since its last sync are kept in order, a leading part of them.
TEST(CrashDisk, NewNamesNeedADirectorySync) {
  memory_disk m;
  m.files["d/old"] = bytes{1};
  crash_recorder r;
  const disk_interface d = crash_disk_interface(r, m);
  disk_file f;
  ASSERT_TRUE(d.create_new(d.context, "d/tmp", f));
  const bytes x = {7, 7};
  ASSERT_EQ(d.write_at(d.context, f, 0, x.data(), x.size()), 2u);
  ASSERT_TRUE(d.sync(d.context, f));
  ASSERT_TRUE(d.close(d.context, f));
  ASSERT_TRUE(d.rename(d.context, "d/tmp", "d/new", false));
  ASSERT_TRUE(d.sync_directory(d.context, "d"));
  ASSERT_EQ(r.ops.size(), 5u);  // create, write, sync, rename, directory sync

  const crash_point renamed = crash_point_after(r, 4, 512);
  ASSERT_EQ(renamed.options, std::vector<std::uint64_t>({3}));
  const memory_disk none = crash_state(r, renamed, {0}, 512);
  EXPECT_EQ(none.files.size(), 1u);
  EXPECT_EQ(crash_state(r, renamed, {1}, 512).files.count("d/tmp"), 1u);
  const memory_disk both = crash_state(r, renamed, {2}, 512);
  EXPECT_EQ(both.files.count("d/tmp"), 0u);
  EXPECT_EQ(both.files.at("d/new"), x);
  const memory_disk synced = crash_state(r, crash_point_after(r, 5, 512), {}, 512);
  EXPECT_EQ(synced.files.at("d/new"), x);
  EXPECT_EQ(synced.files.at("d/old"), bytes{1});
}

void print(const char* what, const crash_check_report& r) {
  std::cout << "[ info ] " << what << ": " << r.points << " cut points, " << r.states << " states, "
            << r.failed << " broken\n";
}

std::string failures(const crash_check_report& r) {
  std::string out;
  for (const std::string& f : r.failures) out += f + "\n";
  return out;
}

const std::vector<std::string> wrap = {"game", "2000", "2000", "1000"};

// A few ships to move, every state of every cut enumerated, with a log of an
// earlier success in place and without a log (a new one, whose name needs
// the directory sync): every rerun heals and no success message stands
// over files that are not clean. Torn at 512-byte sectors.
TEST(PowerCut, AFewMovesEveryStateHeals) {
  for (const bool stale_log : {true, false}) {
    const crash_check_report r = check_power_cuts(crash_game({2, 5, 100}, stale_log), wrap, {});
    print(stale_log ? "three moves, an old log" : "three moves, no log", r);
    EXPECT_EQ(r.failed, 0u) << failures(r);
    EXPECT_GT(r.states, r.points) << "the states of the cuts were enumerated";
  }
}

// Many ships to move, sampled (seeded, so every run checks the same
// states), at 512-byte sectors; the three slots whose position straddles a
// 512-byte boundary are left out here (see below).
TEST(PowerCut, ManyMovesSampledStatesHeal) {
  const std::vector<int> moving = crash_many_moves();
  crash_check_options o;
  o.enumerate_up_to = 256;
  o.samples = 20;
  o.seed = 21;
  const crash_check_report r = check_power_cuts(crash_game(moving, true), wrap, o);
  print("72 moves sampled", r);
  EXPECT_EQ(r.failed, 0u) << failures(r);
}

// A run after one that failed: killed after each of its operations in
// turn, or with each of its syncs refused by the device (the writes since
// the file's last sync lost while the cache still shows them). The rerun
// reads what the disk holds, not the cache, and syncs both ship files
// before its success even where it moves nobody: uncut it gives the clean
// files, and no cut of it leaves its success over files that are not
// clean, or a state that a third run does not heal. Every state of every
// cut enumerated, at 512-byte sectors.
TEST(PowerCut, ARunAfterAKilledOrRefusedOneEveryStateHeals) {
  const memory_disk game = crash_game({2, 5, 100}, false);
  memory_disk counted = game;
  crash_recorder rec;
  ASSERT_EQ(rimwrap_run(crash_disk_interface(rec, counted), process_stderr, 5,
                        std::vector<const char*>{"rimwrap", "game", "2000", "2000", "1000"}.data()),
            0);
  const std::size_t ops = rec.ops.size();
  const std::size_t syncs = rec.syncs;  // those the device could refuse
  std::uint64_t states = 0, failed = 0;
  std::string shown;
  for (std::size_t k = 1; k <= ops; ++k) {
    const crash_check_report r = check_power_cuts_after(game, wrap, {k, 0}, {});
    states += r.states;
    failed += r.failed;
    if (!r.failures.empty() && shown.size() < 2000)
      shown += "killed after " + std::to_string(k) + ": " + failures(r);
  }
  for (std::size_t n = 1; n <= syncs; ++n) {
    const crash_check_report r = check_power_cuts_after(game, wrap, {0, n}, {});
    states += r.states;
    failed += r.failed;
    if (!r.failures.empty() && shown.size() < 2000)
      shown += "sync " + std::to_string(n) + " refused: " + failures(r);
  }
  std::cout << "[ info ] a run after a killed or refused one: " << ops << " kill points, " << syncs
            << " refused syncs, " << states << " states of the rerun's cuts, " << failed << " broken\n";
  EXPECT_EQ(failed, 0u) << shown;
  EXPECT_GT(states, ops) << "the states of the cuts were enumerated";
}

// Slot 154's warp and waypoint lie in another 4096-byte sector than its
// position: every state of its rewrite, enumerated at that sector size,
// heals only because the warp is cleared and synced before the position is
// written.
TEST(PowerCut, AWarpInAnotherSectorThanItsPosition) {
  crash_check_options page;
  page.sector = 4096;
  const crash_check_report r = check_power_cuts(crash_game({154}, true), wrap, page);
  print("slot 154 at 4096-byte sectors", r);
  EXPECT_EQ(r.failed, 0u) << failures(r);
  EXPECT_GT(r.states, r.points) << "the states of the cuts were enumerated";
}

// The position of slots 331, 398 and 465 in ship.hst straddles a 512-byte
// boundary: where a disk may keep one 512-byte sector of a write and not
// the next, a cut can leave a position half new, which no rerun can tell
// from a ship's own; no order of writes avoids that in place. With
// 4096-byte sectors (4Kn disks, and Linux's page writeback) no position
// straddles one, and every state heals; with 512-byte sectors every state
// that breaks has exactly that tear.
TEST(PowerCut, ThePositionsThatStraddleASector) {
  const std::vector<int> moving = {330, 331, 398, 465};
  crash_check_options page;
  page.sector = 4096;
  const crash_check_report whole = check_power_cuts(crash_game(moving, true), wrap, page);
  print("slots 331, 398, 465 at 4096-byte sectors", whole);
  EXPECT_EQ(whole.failed, 0u) << failures(whole);

  const crash_check_report torn = check_power_cuts(crash_game(moving, true), wrap, {});
  print("slots 331, 398, 465 at 512-byte sectors", torn);
  EXPECT_GT(torn.failed, 0u) << "the tear is there to be found";
  for (const std::string& slots : torn.torn_slots) {
    bool only_those = !slots.empty();
    for (std::size_t from = 0; only_those && from < slots.size();) {
      const std::size_t end = std::min(slots.find(' ', from), slots.size());
      const std::string slot = slots.substr(from, end - from);
      only_those = slot == "331" || slot == "398" || slot == "465";
      from = end + 1;
    }
    EXPECT_TRUE(only_those) << "torn: [" << slots << "]\n" << failures(torn);
  }
}

}  // namespace
