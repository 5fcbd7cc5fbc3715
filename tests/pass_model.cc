/*
 * Predicts, from the bytes of a game's two files, what a run must write, log and return, and
 * judges observed runs against that prediction. model_run picks wrap mode, check mode or usage
 * error from the arguments; model_pass walks the slots, collects record writes and then puts them
 * in the run's order. after_writes replays a prefix of that list to give the files of an
 * interrupted run. unsound_fault_outcome compares a run with a failed call, and its rerun, with
 * the model's result, and returns the mismatches as text.
 */
#include "pass_model.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "messages.h"
#include "number_args.h"
#include "rim.h"

// Slots count from 1 and the header comes first: with a 2-byte header and 107-byte records, slot 1
// starts at 2 and slot 11 at 2 + 10 * 107 = 1072.
std::size_t ship_offset(int slot) {
  return ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size;
}
// No header here, so slot 1 starts at 0.
std::size_t shipxy_offset(int slot) { return static_cast<std::size_t>(slot - 1) * shipxy_size; }

void wrap_records(ship& s, shipxy& p, newcoord fin) {
  s.x = fin.x;
  s.y = fin.y;
  s.warp = 0;
  s.dxWaypoint = 0;
  s.dyWaypoint = 0;
  p.x = fin.x;
  p.y = fin.y;
}

namespace {

// The copy has no bounds check: the caller must know that the slot's record lies wholly inside the
// file. The same holds for shipxy_at.
ship ship_at(const game_files& f, int slot) {
  ship_bytes b;
  std::copy_n(f.ships.begin() + static_cast<std::ptrdiff_t>(ship_offset(slot)), ship_size, b.begin());
  return decode_ship(b);
}

shipxy shipxy_at(const game_files& f, int slot) {
  shipxy_bytes b;
  std::copy_n(f.positions.begin() + static_cast<std::ptrdiff_t>(shipxy_offset(slot)), shipxy_size, b.begin());
  return decode_shipxy(b);
}

// The writes that wrap a slot: its position record, its ship record with
// warp and waypoint cleared but the old position (only where that changes
// the record), and its ship record with the new position.
void wrap_writes(const game_files& f, int slot, newcoord fin, std::vector<record_write>& out) {
  const ship old = ship_at(f, slot);
  ship s = old;
  shipxy p = shipxy_at(f, slot);
  wrap_records(s, p, fin);
  const shipxy_bytes pb = encode_shipxy(p);
  // The position write goes first and the full ship write last; in_write_order relies on this
  // order within a slot.
  out.push_back({slot, false, shipxy_offset(slot), bytes(pb.begin(), pb.end())});
  ship cleared = s;
  cleared.x = old.x;
  cleared.y = old.y;
  const ship_bytes cb = encode_ship(cleared);
  // A ship already without warp and waypoint encodes to the same bytes, so its slot yields two
  // writes instead of three.
  if (encode_ship(old) != cb) out.push_back({slot, true, ship_offset(slot), bytes(cb.begin(), cb.end())});
  const ship_bytes sb = encode_ship(s);
  out.push_back({slot, true, ship_offset(slot), bytes(sb.begin(), sb.end())});
}

// Overwrites in place and leaves the file's size alone. A count below the record's length models a
// torn write; a larger one is capped at the record.
void apply(game_files& f, const record_write& w, std::size_t count) {
  bytes& to = w.ship_record ? f.ships : f.positions;
  std::copy_n(w.content.begin(), std::min(count, w.content.size()),
              to.begin() + static_cast<std::ptrdiff_t>(w.offset));
}

}  // namespace

void wrap_slot(game_files& f, int slot, newcoord fin) {
  std::vector<record_write> w;
  wrap_writes(f, slot, fin, w);
  for (const record_write& one : w) apply(f, one, one.content.size());
}

// Each wrapped slot has exactly one position write, so filtering on those lists a slot once,
// whether it had one ship write or two.
std::vector<int> run_outcome::moved() const {
  std::vector<int> slots;
  for (const record_write& w : writes)
    if (!w.ship_record) slots.push_back(w.slot);
  return slots;
}

static run_outcome model_pass_in_slot_order(const game_files& before, const std::optional<coord>& rim) {
  run_outcome r;
  // Starting from a full copy lets an early return still carry the wraps of the slots before the
  // stop.
  r.files = before;
  for (int slot = 1; slot <= slot_count; ++slot) {
    // Checked before the ship record, so when both files end in the same slot the position file's
    // message wins.
    if (shipxy_offset(slot) + shipxy_size > before.positions.size()) {
      r.exit_code = msg::exit_read;
      r.log = msg::read_shipxy;
      return r;
    }
    // A ship file of 2 + 107 * 10 + 5 = 1077 bytes stops at slot 11, whose record would end at
    // 1179; slots 1 to 10 are already handled.
    if (ship_offset(slot) + ship_size > before.ships.size()) {
      r.exit_code = msg::exit_read;
      r.log = msg::read_ship;
      return r;
    }
    // Placed after the length checks, so a run without changes still reports a short file.
    if (!rim) continue;
    const ship s = ship_at(before, slot);
    newcoord fin;
    // Race 0 marks an empty slot, skipped before its coordinates are looked at. fin is used only
    // when the range check returns 1.
    if (s.race == 0 || c_out_of_range(&*rim, s.x, s.y, &fin) != 1) continue;
    // Marks where this slot's writes begin, so that earlier slots' writes are not applied again.
    const std::size_t first = r.writes.size();
    wrap_writes(before, slot, fin, r.writes);
    for (std::size_t w = first; w < r.writes.size(); ++w)
      apply(r.files, r.writes[w], r.writes[w].content.size());
  }
  r.log = msg::done;
  return r;
}

// The record writes of a run in the order the run makes them: every
// position record, then every ship record's first step, then every ship
// record's last step, each in slot order.
static void in_write_order(run_outcome& r) {
  std::vector<record_write> positions, cleared, last;
  for (std::size_t i = 0; i < r.writes.size(); ++i) {
    const record_write& w = r.writes[i];
    // A slot's writes are adjacent here, so a change of slot number, or the end of the list, marks
    // the final ship write. If slot 3 has three writes and slot 7 two, the result is position 3,
    // position 7, cleared 3, last 3, last 7.
    const bool last_of_slot = i + 1 == r.writes.size() || r.writes[i + 1].slot != w.slot;
    (!w.ship_record ? positions : last_of_slot ? last : cleared).push_back(w);
  }
  r.writes = positions;
  r.writes.insert(r.writes.end(), cleared.begin(), cleared.end());
  r.writes.insert(r.writes.end(), last.begin(), last.end());
}

run_outcome model_pass(const game_files& before, const std::optional<coord>& rim) {
  run_outcome r = model_pass_in_slot_order(before, rim);
  in_write_order(r);
  return r;
}

run_outcome model_run(const game_files& before, const std::vector<std::string>& args) {
  std::string bad;
  const std::optional<coord> rim =
      args.size() == 3 ? read_wrap_rim(args[0].c_str(), args[1].c_str(), args[2].c_str(), bad) : std::nullopt;
  // Three arguments that do not read as a rim fall through to the usage error, since the count is
  // not 4 either.
  if (rim) return model_pass(before, rim);
  if (args.size() == 4) return model_pass(before, std::nullopt);
  run_outcome r;
  r.exit_code = msg::exit_setup;
  r.log = msg::usage;
  r.files = before;
  return r;
}

// The list must be in the run's order, as model_pass returns it, for a prefix to be a state the
// run passes through. A whole beyond the list's end applies everything and ignores cut.
game_files after_writes(const game_files& before, const std::vector<record_write>& writes, std::size_t whole,
                        std::size_t cut) {
  game_files f = before;
  for (std::size_t w = 0; w < whole && w < writes.size(); ++w) apply(f, writes[w], writes[w].content.size());
  if (cut > 0 && whole < writes.size()) apply(f, writes[whole], cut);
  return f;
}

namespace {

// Which ship file a path names, by its last part in any case: 0 ship.hst,
// 1 shipxy.hst, -1 neither (the log, a directory).
int ship_file_of(const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
  // path. A trailing separator leaves an empty name, hence -1.
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  // The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
  // 127 can be.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == ship_file_name ? 0 : name == shipxy_file_name ? 1 : -1;
}

// Whether the run said `text`: the log holds it, or standard error does.
bool said(const seen_run& s, const std::string& text) {
  // The log must equal the text exactly, while standard error may hold other text around it.
  return s.log == text || s.err.find(text) != std::string::npos;
}

// The messages of each exit code of a failure, and each ship file's.
const std::string no_file[2] = {std::string(msg::no_ship) + msg::aborted,
                                std::string(msg::no_shipxy) + msg::aborted};
const char* const read_of[2] = {msg::read_ship, msg::read_shipxy};
const char* const write_of[2] = {msg::write_ship, msg::write_shipxy};

// Whether the run's message is one of its exit code's.
bool message_fits(const seen_run& s) {
  // Accepts either ship file's message; which file it must be is settled by due_to, for a call
  // failing alone.
  switch (s.exit_code) {
    case msg::exit_ok:
      return said(s, msg::done);
    case msg::exit_setup:
      return s.err.find(msg::log_failed) != std::string::npos || said(s, msg::usage) || said(s, no_file[0]) ||
             said(s, no_file[1]);
    case msg::exit_read:
      return said(s, read_of[0]) || said(s, read_of[1]);
    case msg::exit_write:
      return said(s, write_of[0]) || said(s, write_of[1]);
    default:
      return false;
  }
}

// The exit code and message a call failing alone must give, or none where
// the run may go on (an examination, a close after the data is durable, a
// message that goes to standard error instead).
struct due_outcome {
  int code = -1;
  std::string message;
};
due_outcome due_to(const failed_call& call) {
  const int file = ship_file_of(call.path);
  const std::string& f = call.function;
  // Tested before the file check, because the log's path gives -1 and would otherwise return no
  // due outcome.
  if (f == "open_directory" || f == "open_log" || f == "truncate") return {msg::exit_setup, msg::log_failed};
  if (file < 0) return {};
  if (f == "read_at" || f == "forget_cache") return {msg::exit_read, read_of[file]};
  if (f == "write_at" || f == "sync") return {msg::exit_write, write_of[file]};
  if (f == "open_update" || f == "open_update_in" || f == "lock") return {msg::exit_setup, no_file[file]};
  return {};
}

}  // namespace

std::string unsound_fault_outcome(const game_files& before, const std::vector<std::string>& args,
                                  const failed_call& call, const seen_run& seen, const seen_run& rerun) {
  const run_outcome clean = model_run(before, args);
  std::ostringstream why;
  const auto files_differ = [](const game_files& a, const game_files& b) { return !(a == b); };
  if (seen.exit_code < 0) why << "the run did not exit normally; ";
  // A run that did not exit normally has no code to match, so it is reported once, above, and not
  // here.
  if (seen.exit_code >= 0 && !message_fits(seen))
    why << "exit code " << seen.exit_code << " without its message; ";
  if (seen.exit_code == msg::exit_ok && files_differ(seen.files, clean.files))
    why << "success over files that are not a clean run's; ";
  // The clean run's files are accepted too: on a game with a short file, a clean run itself ends
  // in a read failure after wrapping the slots before the cut.
  if ((seen.exit_code == msg::exit_setup || seen.exit_code == msg::exit_read) &&
      files_differ(seen.files, before) && files_differ(seen.files, clean.files))
    why << "a set-up or read failure that wrote; ";
  // With several failed calls, the first one alone does not settle the outcome, so no particular
  // code is demanded.
  if (call.alone) {
    const due_outcome due = due_to(call);
    if (due.code >= 0 && (seen.exit_code != due.code || !said(seen, due.message)))
      why << "a failed " << call.function << " must end with exit code " << due.code << " and ["
          << due.message << "]; ";
  }
  // The rerun starts from whatever the failed run left, yet is held to the model of the untouched
  // files: it must complete a partial pass. If the clean run is itself a failure, the rerun must
  // fail identically.
  if (rerun.exit_code != clean.exit_code || rerun.log != clean.log || files_differ(rerun.files, clean.files))
    why << "the rerun is not a clean run (exit code " << rerun.exit_code << ", log [" << rerun.log
        << "], files " << (files_differ(rerun.files, clean.files) ? "not " : "") << "as a clean run's); ";
  std::string out = why.str();
  // The context is added only to a complaint, since an empty string is what tells the caller the
  // outcome is sound.
  if (!out.empty())
    out = "after " + call.function + " " + call.path + " failed: " + out + "exit code " +
          std::to_string(seen.exit_code) + ", log [" + seen.log + "], stderr [" + seen.err + "]";
  return out;
}
