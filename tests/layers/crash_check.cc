/*
 * Records the disk operations of a whole run, rebuilds the file states that a power cut between
 * them could leave, and reruns the program on those states. Both entry points hand one recorder to
 * check_cuts, which compares the two ship files byte for byte with those of an uncut run on the
 * same game. The runs work on copies in memory, so the game passed in stays as it was. Cuts are
 * examined only after the recorded runs are over, because the record must no longer grow by then.
 * The last two functions make up a test game and a list of slots to move in it.
 */
#include "crash_check.h"

#include <cmath>
#include <string>

#include "disk_crash.h"
#include "messages.h"
#include "pass.h"
#include "paths.h"
#include "prng.h"
#include "records.h"

namespace {

// The runs of the check are many, and their lines for standard error (the
// failures the check provokes) are not its report.
const run_errors quiet{nullptr, [](void*, const char*) {}};

int run(const disk_interface& disk, const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"rimwrap"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  // The closing null is in argv but not in the count: four arguments make six entries and a count
  // of five.
  argv.push_back(nullptr);
  return rimwrap_run(disk, quiet, static_cast<int>(argv.size() - 1), argv.data());
}

// The two ship files of a state, empty when missing.
struct ship_pair {
  std::vector<std::uint8_t> ships, positions;
  bool operator==(const ship_pair&) const = default;
};

// A missing file and an empty one compare equal here, so a state that lost a ship file differs
// from the clean pair only if the clean file has bytes.
ship_pair pair_in(const memory_disk& m, const std::string& dir) {
  ship_pair p;
  const auto s = m.files.find(compose_path(dir, ship_file_name));
  const auto x = m.files.find(compose_path(dir, shipxy_file_name));
  if (s != m.files.end()) p.ships = s->second;
  if (x != m.files.end()) p.positions = x->second;
  return p;
}

// Finds the message anywhere in the log, so one left by an earlier run counts as well.
bool log_says_done(const memory_disk& m, const std::string& dir) {
  const auto it = m.files.find(compose_path(dir, log_file_name));
  if (it == m.files.end()) return false;
  const std::string text(it->second.begin(), it->second.end());
  return text.find(msg::done) != std::string::npos;
}

// The slots whose position in ship.hst is in `state` neither the one
// before the run nor the one after a clean run: a position torn by the cut.
std::string torn_slots(const ship_pair& state, const ship_pair& before, const ship_pair& clean) {
  constexpr std::size_t position_at = 13, position_size = 4;  // x and y in the record
  std::string out;
  for (int slot = 1; slot <= slot_count; ++slot) {
    const std::size_t at = ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size + position_at;
    // A slot whose position is cut off by the end of either file is passed over, not reported as
    // torn.
    if (state.ships.size() < at + position_size || before.ships.size() < at + position_size) continue;
    // The four bytes are judged together: a new x beside an old y matches neither side, so the
    // slot is torn.
    bool is_before = true, is_clean = true;
    for (std::size_t i = at; i < at + position_size; ++i) {
      is_before = is_before && state.ships[i] == before.ships[i];
      is_clean = is_clean && state.ships[i] == clean.ships[i];
    }
    if (is_before || is_clean) continue;
    if (!out.empty()) out += ' ';
    out += std::to_string(slot);
  }
  return out;
}

std::string describe(const crash_recorder& r, const crash_point& p, const std::vector<std::uint64_t>& choice,
                     const char* what) {
  // Indexed by crash_op::kind_t, so the order must follow that enum.
  static const char* const kinds[] = {"write",  "truncate", "sync",           "create",
                                      "rename", "remove",   "sync_directory", "lost sync"};
  std::string text =
      "cut after " + std::to_string(p.done) + " of " + std::to_string(r.ops.size()) + " operations";
  if (p.done > 0) {
    const crash_op& last = r.ops[p.done - 1];
    text += std::string(" (the last a ") + kinds[last.kind] + " of " + last.path + ")";
  }
  text += ", choices [";
  for (std::size_t i = 0; i < choice.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(choice[i]);
  }
  return text + "]: " + what;
}

// Checks every state of every cut of `rec` from its operation `from` on:
// (a) and (b) of crash_check.h, against one clean run's files `clean` and
// the files before any run, `before`.
void check_cuts(const crash_recorder& rec, std::size_t from, const std::vector<std::string>& args,
                const ship_pair& clean, const ship_pair& before, const crash_check_options& options,
                crash_check_report& report) {
  const std::string dir = args.empty() ? "" : args[0];
  // One generator serves all the cut points in turn, so a sampled state depends on the seed and on
  // every draw made before it.
  prng random{options.seed};
  // The upper bound is included: five operations from 0 on give six cuts, the last one after the
  // whole run.
  for (std::size_t done = from; done <= rec.ops.size(); ++done) {
    const crash_point p = crash_point_after(rec, done, options.sector);
    ++report.points;
    // With nothing left open the product is 1, so such a point still has its one state checked.
    const std::uint64_t total = p.count();
    const bool all = total <= options.enumerate_up_to;
    const std::uint64_t n = all ? total : options.samples;
    for (std::uint64_t k = 0; k < n; ++k) {
      std::vector<std::uint64_t> choice(p.options.size());
      std::uint64_t rest = k;
      for (std::size_t i = 0; i < choice.size(); ++i) {
        if (all) {
          // Reads k as a number whose digits have the options as their bases, which gives each
          // combination exactly once. With options 4 and 3, k = 7 gives 7 % 4 = 3, then 1 % 3 = 1.
          choice[i] = rest % p.options[i];
          rest /= p.options[i];
        } else {
          // Samples are drawn independently, so the same state may come up, and be counted, more
          // than once.
          choice[i] = random.next() % p.options[i];
        }
      }
      memory_disk state = crash_state(rec, p, choice, options.sector);
      ++report.states;
      const ship_pair cut = pair_in(state, dir);
      const char* broken = nullptr;
      // Before the run changed a byte, a log of an earlier run may still
      // say done: it speaks of the files as they are.
      if (log_says_done(state, dir) && !(cut == clean) && !(cut == before))
        broken = "the log says done over files that are not clean";
      // A state already broken by its log is not rerun, so it counts as one failure at most.
      if (broken == nullptr) {
        memory_disk again = state;
        const int code = run(memory_disk_interface(again), args);
        if (code != 0)
          broken = "the rerun failed";
        else if (!(pair_in(again, dir) == clean))
          broken = "the rerun does not give the clean files";
      }
      if (broken == nullptr) continue;
      ++report.failed;
      // Gets an entry for each broken state, an empty one if no position is torn, while the
      // descriptions stop at ten.
      report.torn_slots.push_back(torn_slots(cut, before, clean));
      if (report.failures.size() < 10) report.failures.push_back(describe(rec, p, choice, broken));
    }
  }
}

// The files of one clean run on `game`.
ship_pair clean_run(const memory_disk& game, const std::vector<std::string>& args) {
  memory_disk clean_disk = game;
  run(memory_disk_interface(clean_disk), args);
  return pair_in(clean_disk, args.empty() ? "" : args[0]);
}

}  // namespace

crash_check_report check_power_cuts(const memory_disk& game, const std::vector<std::string>& args,
                                    const crash_check_options& options) {
  memory_disk recorded = game;
  crash_recorder rec;
  run(crash_disk_interface(rec, recorded), args);
  crash_check_report report;
  // Starting at 0 includes the cut before the first operation, which leaves the game untouched.
  check_cuts(rec, 0, args, clean_run(game, args), pair_in(game, args.empty() ? "" : args[0]), options,
             report);
  return report;
}

crash_check_report check_power_cuts_after(const memory_disk& game, const std::vector<std::string>& args,
                                          const first_run_end& first, const crash_check_options& options) {
  memory_disk cache = game;
  crash_recorder rec;
  const disk_interface first_disk = crash_disk_interface(rec, cache);
  rec.refuse_sync = first.refused_sync;
  run(first_disk, args);
  // Making the second table sets the sync count back to 0, so a number left here would refuse a
  // sync of the second run too.
  rec.refuse_sync = 0;  // the device takes the second run's syncs
  crash_check_report report;
  if (first.killed_after > 0) {
    // No such kill point exists, so the report goes back with all its counts at zero.
    if (first.killed_after > rec.ops.size()) return report;  // the run was over before
    rec.ops.resize(first.killed_after);
    // The first run was really carried to its end, so the cache holds effects of operations just
    // dropped from the record; it is rebuilt from those that remain.
    cache = crash_cache_after(rec, first.killed_after);
  }
  // Taken after the trimming and before the second run appends its own operations. With 3 kept and
  // 5 added, the cuts examined are those after 3 to 8 operations.
  const std::size_t from = rec.ops.size();
  // This variant keeps the start and the recorded operations, which crash_disk_interface would
  // reset, so the first run's unsynced writes stay open to loss.
  const int code = run(crash_disk_interface_after(rec, cache), args);
  const ship_pair clean = clean_run(game, args);
  if (code != 0 || !(pair_in(cache, args.empty() ? "" : args[0]) == clean)) {
    ++report.failed;
    report.failures.push_back(
        "the second run, uncut, gives exit code " + std::to_string(code) +
        (pair_in(cache, args.empty() ? "" : args[0]) == clean ? "" : " and not the clean files"));
  }
  check_cuts(rec, from, args, clean, pair_in(game, args.empty() ? "" : args[0]), options, report);
  return report;
}

memory_disk crash_game(const std::vector<int>& moving, bool stale_log) {
  std::vector<ship> ships(slot_count);
  std::vector<shipxy> positions(slot_count);
  for (int slot = 1; slot <= slot_count; ++slot) {
    ship& s = ships[static_cast<std::size_t>(slot - 1)];
    s = ship{};
    s.id = static_cast<std::int16_t>(slot);
    if (slot % 7 == 0) {  // a ship inside the rim, which stays
      s.race = 2;
      s.x = static_cast<std::int16_t>(1900 + slot % 200);
      s.y = 2100;
    }
  }
  // Slots must lie between 1 and slot_count, as they index the array unchecked. This loop comes
  // second so that a slot parked inside the rim above, such as 154, is moved out again.
  for (const int slot : moving) {
    ship& s = ships[static_cast<std::size_t>(slot - 1)];
    const double turn = slot * 0.73;
    // Gives 1050 to 1849, beyond the radius of 1000 even after rounding: slot 100 gets 1050 + 5300
    // % 800 = 1550.
    const double dist = 1050 + (slot * 53) % 800;
    s.race = static_cast<std::int16_t>(1 + slot % 11);
    s.warp = 7;
    s.dxWaypoint = 12;
    s.dyWaypoint = -30;
    s.x = static_cast<std::int16_t>(2000 + std::lround(dist * std::cos(turn)));
    s.y = static_cast<std::int16_t>(2000 + std::lround(dist * std::sin(turn)));
  }
  memory_disk m;
  std::vector<std::uint8_t>& ship_file = m.files[compose_path("game", ship_file_name)];
  ship_file = {0xF4, 0x01};
  // Every slot gets a record, used or not, because a record is found by its slot number alone.
  // Both files are filled from the same ships and so agree at the start.
  for (int slot = 1; slot <= slot_count; ++slot) {
    const ship& s = ships[static_cast<std::size_t>(slot - 1)];
    const ship_bytes b = encode_ship(s);
    ship_file.insert(ship_file.end(), b.begin(), b.end());
    positions[static_cast<std::size_t>(slot - 1)] = shipxy{s.x, s.y, s.race, 100};
  }
  std::vector<std::uint8_t>& shipxy_file = m.files[compose_path("game", shipxy_file_name)];
  for (const shipxy& p : positions) {
    const shipxy_bytes b = encode_shipxy(p);
    shipxy_file.insert(shipxy_file.end(), b.begin(), b.end());
  }
  if (stale_log) {
    const std::string done = msg::done;
    m.files[compose_path("game", log_file_name)].assign(done.begin(), done.end());
  }
  return m;
}

std::vector<int> crash_many_moves() {
  std::vector<int> moving;
  for (int slot = 1; slot <= 500; slot += 7)
    if (slot != 331 && slot != 398 && slot != 465) moving.push_back(slot);
  // Added by hand because the loop yields 1, 8, 15 and so on up to 498, and 154 is a multiple of
  // 7.
  moving.push_back(154);
  return moving;
}
