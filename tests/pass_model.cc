#include "pass_model.h"

#include <algorithm>

#include "messages.h"
#include "number_args.h"
#include "rim.h"

std::size_t ship_offset(int slot) {
  return ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size;
}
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
  out.push_back({slot, false, shipxy_offset(slot), bytes(pb.begin(), pb.end())});
  ship cleared = s;
  cleared.x = old.x;
  cleared.y = old.y;
  const ship_bytes cb = encode_ship(cleared);
  if (encode_ship(old) != cb) out.push_back({slot, true, ship_offset(slot), bytes(cb.begin(), cb.end())});
  const ship_bytes sb = encode_ship(s);
  out.push_back({slot, true, ship_offset(slot), bytes(sb.begin(), sb.end())});
}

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

std::vector<int> run_outcome::moved() const {
  std::vector<int> slots;
  for (const record_write& w : writes)
    if (!w.ship_record) slots.push_back(w.slot);
  return slots;
}

static run_outcome model_pass_in_slot_order(const game_files& before, const std::optional<coord>& rim) {
  run_outcome r;
  r.files = before;
  if (before.ships.size() < ship_header_size) {  // the count, read before slot 1
    r.exit_code = msg::exit_read;
    r.log = msg::read_ship;
    return r;
  }
  for (int slot = 1; slot <= slot_count; ++slot) {
    if (shipxy_offset(slot) + shipxy_size > before.positions.size()) {
      r.exit_code = msg::exit_read;
      r.log = msg::read_shipxy;
      return r;
    }
    if (ship_offset(slot) + ship_size > before.ships.size()) {
      r.exit_code = msg::exit_read;
      r.log = msg::read_ship;
      return r;
    }
    if (!rim) continue;
    const ship s = ship_at(before, slot);
    newcoord fin;
    if (s.race == 0 || c_out_of_range(&*rim, s.x, s.y, &fin) != 1) continue;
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
  if (rim) return model_pass(before, rim);
  if (args.size() == 4) return model_pass(before, std::nullopt);
  run_outcome r;
  r.exit_code = msg::exit_setup;
  r.log = msg::usage;
  r.files = before;
  return r;
}

game_files after_writes(const game_files& before, const std::vector<record_write>& writes, std::size_t whole,
                        std::size_t cut) {
  game_files f = before;
  for (std::size_t w = 0; w < whole && w < writes.size(); ++w) apply(f, writes[w], writes[w].content.size());
  if (cut > 0 && whole < writes.size()) apply(f, writes[whole], cut);
  return f;
}
