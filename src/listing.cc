#include "listing.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "rim.h"

std::string csv_field(const std::string& s) {
  const bool formula = !s.empty() && std::strchr("=+-@\t\r", s[0]) != nullptr;
  const std::string cell = formula ? "'" + s : s;
  if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
  std::string out = "\"";
  for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::optional<long> parse_number(const std::string& text, long lo, long hi) {
  // Read into 64 bits by a conversion that cannot throw, so that any number
  // of digits is merely out of range on every host (long is 32 bits on
  // Windows and in the browser).
  const char* first = text.data();
  const char* const last = first + text.size();
  const bool negative = first != last && *first == '-';
  if (first != last && (*first == '-' || *first == '+')) ++first;
  if (first == last || *first < '0' || *first > '9') return std::nullopt;  // a digit first, a sign at most
  std::int64_t v = 0;
  const auto [end, error] = std::from_chars(first, last, v);
  if (error != std::errc() || end != last) return std::nullopt;  // too many digits, or not all digits
  if (negative) v = -v;
  if (v < lo || v > hi) return std::nullopt;
  return static_cast<long>(v);
}

std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error) {
  const char* names[] = {"X", "Y", "RADIUS"};
  const std::string* texts[] = {&x, &y, &radius};
  long v[3];
  for (int i = 0; i < 3; ++i) {
    const auto n = parse_number(*texts[i], i == 2 ? 0 : -32768, 32767);
    if (!n) {
      error = std::string("bad ") + names[i] + " '" + *texts[i] + "': expected a whole number " +
              (i == 2 ? "from 0 to 32767" : "from -32768 to 32767");
      return std::nullopt;
    }
    v[i] = *n;
  }
  return coord{static_cast<std::int16_t>(v[0]), static_cast<std::int16_t>(v[1]),
               static_cast<std::int16_t>(v[2]), 0};
}

listing make_listing(const std::vector<ship>& ships, const std::optional<coord>& rim) {
  listing l;
  l.rim = rim;
  l.slots = ships.size();
  for (std::size_t i = 0; i < ships.size(); ++i) {
    const ship& s = ships[i];
    if (s.race == 0) continue;
    list_row r;
    r.slot = static_cast<int>(i + 1);
    r.id = s.id;
    r.race = s.race;
    r.name = show_name(s.sName);
    r.x = s.x;
    r.y = s.y;
    if (rim) {
      r.distance = truncated_distance(*rim, s.x, s.y);
      r.beyond = c_out_of_range(&*rim, s.x, s.y, &r.to) == 1;
      l.beyond += r.beyond;
    }
    l.rows.push_back(r);
  }
  return l;
}

std::vector<std::string> listing_header(const listing& l) {
  std::vector<std::string> h = {"slot", "id", "race", "name", "x", "y"};
  if (l.rim) h.insert(h.end(), {"distance", "beyond", "new_x", "new_y"});
  return h;
}

std::vector<std::string> listing_cells(const listing& l, const list_row& r) {
  std::vector<std::string> c = {std::to_string(r.slot), std::to_string(r.id), std::to_string(r.race), r.name,
                                std::to_string(r.x),    std::to_string(r.y)};
  if (l.rim) {
    c.push_back(std::to_string(r.distance));
    c.push_back(r.beyond ? "1" : "0");
    c.push_back(r.beyond ? std::to_string(r.to.x) : "");
    c.push_back(r.beyond ? std::to_string(r.to.y) : "");
  }
  return c;
}

std::string listing_summary(const listing& l) {
  std::string s = std::to_string(l.slots) + " slots read, " + std::to_string(l.rows.size()) + " occupied";
  if (l.rim) s += ", " + std::to_string(l.beyond) + " beyond the rim";
  return s;
}

namespace {

// printf into a std::string.
template <class... T>
void append(std::string& out, const char* format, T... v) {
  char buf[128];
  const int n = std::snprintf(buf, sizeof buf, format, v...);
  if (n > 0) out.append(buf, std::min(static_cast<std::size_t>(n), sizeof buf - 1));
}

}  // namespace

std::string listing_table(const listing& l) {
  std::string out;
  append(out, "%4s %5s %5s  %-22s %6s %6s", "slot", "id", "race", "name", "x", "y");
  if (l.rim) append(out, " %8s  %s", "distance", "wrapped to");
  out += "\n";
  for (const list_row& r : l.rows) {
    append(out, "%4d %5d %5d  ", r.slot, r.id, r.race);
    out += r.name;
    if (r.name.size() < 22) out.append(22 - r.name.size(), ' ');
    append(out, " %6d %6d", r.x, r.y);
    if (l.rim) append(out, " %8lld", static_cast<long long>(r.distance));
    if (r.beyond) append(out, "  -> (%d, %d)", r.to.x, r.to.y);
    out += "\n";
  }
  return out + listing_summary(l) + "\n";
}

std::string listing_csv(const listing& l) {
  std::string out;
  // The name is the only text cell; the numbers are written as they are.
  const std::size_t name_column = 3;
  auto line = [&out](const std::vector<std::string>& cells, bool escape_name) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += escape_name && i == name_column ? csv_field(cells[i]) : cells[i];
    }
    out += '\n';
  };
  line(listing_header(l), false);
  for (const list_row& r : l.rows) line(listing_cells(l, r), true);
  return out;
}
