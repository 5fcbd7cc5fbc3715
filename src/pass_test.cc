// One whole run of rimwrap on a file system in memory, and under the fault
// table: the messages, the exit codes and what a failed record write leaves.
#include "pass.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "disk_fault.h"
#include "disk_memory.h"
#include "messages.h"
#include "test_game.h"

namespace {

const std::string done = msg::done;
const std::string write_ship = msg::write_ship;
const std::string write_shipxy = msg::write_shipxy;
const std::string no_ship = std::string(msg::no_ship) + msg::aborted;

int run(const disk_interface& disk, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"rimwrap"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return rimwrap_run(disk, process_stderr, static_cast<int>(argv.size() - 1), argv.data());
}

const std::vector<std::string> wrap = {"game", "2000", "2000", "1000"};

TEST(Run, WrapsInMemoryAsOnDisk) {
  memory_disk m = game_in_memory(two_to_move());
  EXPECT_EQ(run(memory_disk_interface(m), wrap), 0);
  EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), done);
  EXPECT_EQ(first_difference(two_moved().ship_file(), m.files["game/ship.hst"]), "");
  EXPECT_EQ(first_difference(two_moved().shipxy_file(), m.files["game/shipxy.hst"]), "");
}

// Every message of the table, from a run made to write it: the text is
// where the table says it goes (the log, or standard error), and the run
// ends with the table's exit code.
TEST(Run, EveryMessageOfTheTableWhereItGoesWithItsExitCode) {
  const universe u = two_to_move();
  // How to make each message: the arguments, the change to the game and a
  // fault of the hook ("" for none).
  struct setup {
    std::vector<std::string> args;
    void (*breaks)(memory_disk& m);
    const char* fault;
  };
  const auto none = [](memory_disk&) {};
  const setup by_number[] = {
      {{"nowhere", "2000", "2000", "1000"}, none, ""},                                          // 1
      {{"game", "1"}, none, ""},                                                                // 2
      {{"game", "1"}, none, ""},                                                                // 3
      {wrap, [](memory_disk& m) { m.files.erase("game/ship.hst"); }, ""},                       // 4
      {wrap, [](memory_disk& m) { m.files.erase("game/ship.hst"); }, ""},                       // 5
      {wrap, [](memory_disk& m) { m.files.erase("game/shipxy.hst"); }, ""},                     // 6
      {wrap, [](memory_disk& m) { m.files.erase("game/shipxy.hst"); }, ""},                     // 7
      {wrap, [](memory_disk& m) { m.files["game/shipxy.hst"].resize(3999); }, ""},              // 8
      {wrap, [](memory_disk& m) { m.files["game/ship.hst"].resize(ship_file_used - 1); }, ""},  // 9
      {wrap, none, "eio:1"},                                                                    // 10
      {wrap, none, "eio:3"},                                                                    // 11
      {wrap, none, ""},                                                                         // 12
  };
  ASSERT_EQ(std::size(msg::table), std::size(by_number));
  for (const msg::row& row : msg::table) {
    const setup& how = by_number[row.number - 1];
    memory_disk m = game_in_memory(u);
    how.breaks(m);
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan(how.fault, plan));
    const disk_interface below = memory_disk_interface(m);
    testing::internal::CaptureStderr();
    const int code = run(fault_disk_interface(below, plan), how.args);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = as_text(m.files["game/rimwrap.log"]);
    const std::string& where = row.to == msg::destination::log ? log : err;
    EXPECT_NE(where.find(row.text), std::string::npos)
        << "message " << row.number << " [" << row.text << "]: log [" << log << "], stderr [" << err << "]";
    EXPECT_EQ(code, row.code) << "message " << row.number;
  }
}

// Every outcome that is decided before or in the pass, from the files given.
TEST(Run, EachOutcomeWithItsLogAndExitCode) {
  const universe u = two_to_move();
  bytes short_xy = u.shipxy_file();
  short_xy.resize(3999);
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool ship, shipxy;
    bytes xy;
    int code;
    std::string log;
  } cases[] = {
      {"usage", {"game", "1"}, true, true, u.shipxy_file(), 1, msg::usage},
      {"no ship.hst", wrap, false, true, u.shipxy_file(), 1, no_ship},
      {"no shipxy.hst", wrap, true, false, {}, 1, std::string(msg::no_shipxy) + msg::aborted},
      {"short shipxy.hst", wrap, true, true, short_xy, 2, msg::read_shipxy},
      {"without changes", {"game", "a", "b", "c", "d"}, true, true, u.shipxy_file(), 0, done},
  };
  for (const auto& c : cases) {
    memory_disk m;
    if (c.ship) m.files["game/ship.hst"] = u.ship_file();
    if (c.shipxy) m.files["game/shipxy.hst"] = c.xy;
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(memory_disk_interface(m), c.args), c.code) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), c.log) << c.name;
    EXPECT_EQ(err, c.code == 1 && c.args.size() == 2 ? c.log : "") << c.name;
    // The two ships are wrapped before the pass reaches slot 500.
    const bytes ship_after = c.code == 2 ? two_moved().ship_file() : u.ship_file();
    if (c.ship) {
      EXPECT_EQ(first_difference(ship_after, m.files["game/ship.hst"]), "") << c.name;
    }
  }
}

// A record write cut after k bytes, for every k of a position record and of
// a ship record: the record is put back as it was, the failure is reported,
// and a rerun gives the files of one clean run. The writes are both
// position records (slots 2 and 5), then both ship records with warp and
// waypoint cleared, then both ship records with their new positions.
TEST(Run, ARecordCutShortIsPutBackAndARerunHeals) {
  const universe u = two_to_move();
  for (const int n : {2, 6}) {  // slot 5's position record, then its last ship record
    const std::size_t size = n == 2 ? shipxy_size : ship_size;
    for (std::size_t k = 1; k < size; ++k) {
      memory_disk m = game_in_memory(u);
      fault_plan plan;
      ASSERT_TRUE(parse_fault_plan("cut:" + std::to_string(n) + ":" + std::to_string(k), plan));
      const disk_interface below = memory_disk_interface(m);
      const disk_interface faulty = fault_disk_interface(below, plan);
      const std::string at = "write " + std::to_string(n) + " cut after " + std::to_string(k);
      EXPECT_EQ(run(faulty, wrap), 3) << at;
      EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), n == 2 ? write_shipxy : write_ship) << at;
      // Write 2 fails: slot 2's position record in, no ship record. Write 6
      // fails: both position records, slot 2's ship record, and slot 5's
      // ship record as its first step left it (warp and waypoint cleared).
      const universe expected = n == 2 ? two_after(1, 0, 0) : two_after(2, 2, 1);
      EXPECT_EQ(first_difference(expected.ship_file(), m.files["game/ship.hst"]), "") << at;
      EXPECT_EQ(first_difference(expected.shipxy_file(), m.files["game/shipxy.hst"]), "") << at;
      EXPECT_EQ(run(memory_disk_interface(m), wrap), 0) << at;
      EXPECT_EQ(first_difference(two_moved().ship_file(), m.files["game/ship.hst"]), "") << at;
      EXPECT_EQ(first_difference(two_moved().shipxy_file(), m.files["game/shipxy.hst"]), "") << at;
    }
  }
}

// A failed sync of a ship file is a write failure of that file: syncs 1
// (the emptied log), 2 (shipxy.hst, before any ship record), 3 (ship.hst
// after warp and waypoint are cleared) and 4 (ship.hst after the new
// positions). A rerun heals each.
TEST(Run, AFailedSyncIsAWriteFailureOfItsFile) {
  const universe u = two_to_move();
  const universe both_cleared = two_after(2, 2, 0);
  const universe moved = two_moved();
  const struct {
    const char* fault;
    int code;
    std::string log, err;
    const universe& ships;
  } cases[] = {
      {"syncfail:1", 1, "",
       std::string("rimwrap: game/rimwrap.log: cannot be synced: Input/output error\n") + msg::log_failed, u},
      {"syncfail:2", 3, write_shipxy, "", u},
      {"syncfail:3", 3, write_ship, "", both_cleared},
      {"syncfail:4", 3, write_ship, "", moved},
  };
  for (const auto& c : cases) {
    memory_disk m = game_in_memory(u);
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan(c.fault, plan));
    const disk_interface below = memory_disk_interface(m);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run(fault_disk_interface(below, plan), wrap), c.code) << c.fault;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.fault;
    EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), c.log) << c.fault;
    EXPECT_EQ(first_difference(c.ships.ship_file(), m.files["game/ship.hst"]), "") << c.fault;
    EXPECT_EQ(run(memory_disk_interface(m), wrap), 0) << c.fault;
    EXPECT_EQ(first_difference(two_moved().ship_file(), m.files["game/ship.hst"]), "") << c.fault;
    EXPECT_EQ(first_difference(two_moved().shipxy_file(), m.files["game/shipxy.hst"]), "") << c.fault;
  }
}

// A read that fails, or that gives fewer bytes than the file holds, is a
// read failure of its file: its message and exit code 2, nothing written
// (the moves found before it are not made), and a rerun gives the files of
// one clean run. Read 1 is ship.hst's (its count and every record, in one
// read), read 2 shipxy.hst's.
TEST(Run, AFailedOrShortReadWritesNothing) {
  const universe u = two_to_move();
  const struct {
    const char* fault;
    std::string log;
  } cases[] = {
      {"fail:read_at:1:eio", msg::read_ship},     {"fail:read_at:1:short", msg::read_ship},
      {"fail:read_at:1:eintr", msg::read_ship},   {"fail:read_at:2:eio", msg::read_shipxy},
      {"fail:read_at:2:short", msg::read_shipxy}, {"fail:read_at:2:eagain", msg::read_shipxy},
  };
  for (const auto& c : cases) {
    memory_disk m = game_in_memory(u);
    fault_plan plan;
    ASSERT_TRUE(parse_fault_plan(c.fault, plan));
    const disk_interface below = memory_disk_interface(m);
    EXPECT_EQ(run(fault_disk_interface(below, plan), wrap), 2) << c.fault;
    EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), c.log) << c.fault;
    EXPECT_EQ(first_difference(u.ship_file(), m.files["game/ship.hst"]), "") << c.fault;
    EXPECT_EQ(first_difference(u.shipxy_file(), m.files["game/shipxy.hst"]), "") << c.fault;
    EXPECT_EQ(run(below, wrap), 0) << c.fault;
    EXPECT_EQ(first_difference(two_moved().ship_file(), m.files["game/ship.hst"]), "") << c.fault;
    EXPECT_EQ(first_difference(two_moved().shipxy_file(), m.files["game/shipxy.hst"]), "") << c.fault;
  }
}

// rimwrap_run keeps nothing from one run to the next: runs on two games,
// one after the other and interleaved with a failed one, give each game's
// own result.
TEST(Run, RunsShareNothing) {
  memory_disk a = game_in_memory(two_to_move());
  universe other;
  other.place(7, 2000, 3500);
  memory_disk b = game_in_memory(other);
  b.files["game/shipxy.hst"].resize(100);
  EXPECT_EQ(run(memory_disk_interface(b), wrap), 2);
  EXPECT_EQ(run(memory_disk_interface(a), wrap), 0);
  EXPECT_EQ(first_difference(two_moved().ship_file(), a.files["game/ship.hst"]), "");
  b = game_in_memory(other);
  EXPECT_EQ(run(memory_disk_interface(b), wrap), 0);
  wrap_slot(other, 7, {2000, 1000});
  EXPECT_EQ(first_difference(other.ship_file(), b.files["game/ship.hst"]), "");
  EXPECT_EQ(first_difference(other.shipxy_file(), b.files["game/shipxy.hst"]), "");
}

// On a disk that takes nothing more, the bytes of a cut record cannot be
// put back: the failure is still reported, and nothing else is touched.
TEST(Run, ARecordThatCannotBePutBackIsStillReported) {
  memory_disk m = game_in_memory(two_to_move());
  fault_plan plan;
  ASSERT_TRUE(parse_fault_plan("short:3:12", plan));  // slot 2's first ship record
  const disk_interface below = memory_disk_interface(m);
  EXPECT_EQ(run(fault_disk_interface(below, plan), wrap), 3);
  EXPECT_EQ(as_text(m.files["game/rimwrap.log"]), write_ship);
  bytes expected = two_to_move().ship_file();
  const bytes moved = two_moved().ship_file();
  std::copy_n(moved.begin() + ship_header_size + ship_size, 12,
              expected.begin() + ship_header_size + ship_size);
  EXPECT_EQ(first_difference(expected, m.files["game/ship.hst"]), "");
}

// A log that takes no message, or fails at its close: each message of the
// run reaches standard error instead, and the exit code is the run's.
bool refuse_write(void*, disk_file&, const char*) { return false; }
bool refuse_close(void*, disk_file&) { return false; }

TEST(Run, AMessageTheLogCannotTakeGoesToStandardError) {
  for (const bool at_close : {false, true}) {
    const struct {
      bool ship;
      int code;
      std::string message;
    } cases[] = {
        {true, 0, done},
        {false, 1, no_ship},
    };
    for (const auto& c : cases) {
      memory_disk m = game_in_memory(two_to_move());
      if (!c.ship) m.files.erase("game/ship.hst");
      disk_interface broken = memory_disk_interface(m);
      if (at_close)
        broken.close_log = refuse_close;
      else
        broken.write_log = refuse_write;
      testing::internal::CaptureStderr();
      EXPECT_EQ(run(broken, wrap), c.code);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << (at_close ? "close" : "write");
    }
  }
}

TEST(FaultPlan, ReadsOnlyWhatItKnows) {
  fault_plan p;
  EXPECT_TRUE(parse_fault_plan("", p));
  EXPECT_EQ(p.kind, fault_plan::none);
  EXPECT_TRUE(parse_fault_plan("cut:7:3", p));
  EXPECT_EQ(p.kind, fault_plan::cut_short);
  EXPECT_EQ(p.write_number, 7u);
  EXPECT_EQ(p.bytes_left, 3u);
  p.lock_timeout_ms = 250;
  EXPECT_TRUE(parse_fault_plan("hold:2:1500", p));
  EXPECT_EQ(p.kind, fault_plan::hold_before);
  EXPECT_EQ(p.write_number, 2u);
  EXPECT_EQ(p.bytes_left, 1500u);
  EXPECT_EQ(p.lock_timeout_ms, 250u) << "kept: it comes from elsewhere";
  EXPECT_TRUE(parse_fault_plan("syncfail:4", p));
  EXPECT_EQ(p.kind, fault_plan::fail_sync);
  EXPECT_EQ(p.write_number, 4u);
  for (const char* bad : {"eio", "eio:0", "eio:x", "kill:1:2", "short:1", "short:1:", "cut:1", "cut:1:2:3",
                          "hold:1", "syncfail:0", "syncfail:1:2"})
    EXPECT_FALSE(parse_fault_plan(bad, p)) << bad;
}

}  // namespace
