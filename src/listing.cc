#include "listing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "rim.h"

std::string show_name(const char (&name)[20]) {
  std::size_t n = sizeof name;
  while (n > 0 && (name[n - 1] == ' ' || name[n - 1] == '\0')) --n;
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string csv_field(const std::string& s) {
  const bool formula = !s.empty() && std::strchr("=+-@\t\r", s[0]) != nullptr;
  const std::string cell = formula ? "'" + s : s;
  if (cell.find_first_of(",\"\n\r") == std::string::npos) return cell;
  std::string out = "\"";
  for (const char c : cell) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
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

namespace {

std::string number(std::int64_t v) { return std::to_string(v); }

// The columns, in their order. A column is a row here: its name, what it
// holds, where it is shown and how wide, and how a row's cell is made; the
// header, the cells, the text table, the CSV and the page's table all come
// from this table alone.
constexpr listing_column columns[] = {
    {.name = "slot", .gap = 0, .width = 4, .cell = [](const list_row& r) { return number(r.slot); }},
    {.name = "id", .width = 5, .cell = [](const list_row& r) { return number(r.id); }},
    {.name = "race", .width = 5, .cell = [](const list_row& r) { return number(r.race); }},
    {.name = "name",
     .number = false,
     .gap = 2,
     .width = 22,
     .cell = [](const list_row& r) { return r.name; }},
    {.name = "x", .width = 6, .cell = [](const list_row& r) { return number(r.x); }},
    {.name = "y", .width = 6, .cell = [](const list_row& r) { return number(r.y); }},
    {.name = "distance",
     .needs_rim = true,
     .width = 8,
     .cell = [](const list_row& r) { return number(r.distance); }},
    {.name = "beyond",
     .needs_rim = true,
     .in_text = false,
     .cell = [](const list_row& r) { return std::string(r.beyond ? "1" : "0"); }},
    {.name = "new_x",
     .needs_rim = true,
     .in_text = false,
     .cell = [](const list_row& r) { return r.beyond ? number(r.to.x) : std::string(); }},
    {.name = "new_y",
     .needs_rim = true,
     .in_text = false,
     .cell = [](const list_row& r) { return r.beyond ? number(r.to.y) : std::string(); }},
    {.name = "wrapped to",
     .number = false,
     .needs_rim = true,
     .in_csv = false,
     .gap = 2,
     .cell =
         [](const list_row& r) {
           return r.beyond ? "-> (" + number(r.to.x) + ", " + number(r.to.y) + ")" : std::string();
         }},
};

// The columns of one output (the CSV's or the text table's) for this
// listing: those without a rim, and with a rim those that need it too.
std::vector<const listing_column*> columns_of(const listing& l, bool listing_column::*shown) {
  std::vector<const listing_column*> out;
  for (const listing_column& c : columns) {
    if (c.*shown && (!c.needs_rim || l.rim)) out.push_back(&c);
  }
  return out;
}

// The cells of one row in the given columns.
std::vector<std::string> cells_of(const std::vector<const listing_column*>& shown, const list_row& r) {
  std::vector<std::string> cells;
  for (const listing_column* c : shown) cells.push_back(c->cell(r));
  return cells;
}

}  // namespace

std::vector<const listing_column*> listing_columns(const listing& l) {
  return columns_of(l, &listing_column::in_csv);
}

std::vector<std::string> listing_header(const listing& l) {
  std::vector<std::string> h;
  for (const listing_column* c : listing_columns(l)) h.push_back(c->name);
  return h;
}

std::vector<std::string> listing_cells(const listing& l, const list_row& r) {
  return cells_of(listing_columns(l), r);
}

std::string listing_summary(const listing& l) {
  std::string s = std::to_string(l.slots) + " slots read, " + std::to_string(l.rows.size()) + " occupied";
  if (l.rim) s += ", " + std::to_string(l.beyond) + " beyond the rim";
  return s;
}

namespace {

// One line of the text table: each cell after its column's gap, numbers
// right-aligned and text left-aligned in its width. The line ends with its
// last cell that is not empty, so that it never ends in blanks.
void text_line(std::string& out, const std::vector<const listing_column*>& shown,
               const std::vector<std::string>& cells) {
  std::size_t end = out.size();
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const listing_column& c = *shown[i];
    const std::string& cell = cells[i];
    const auto width = static_cast<std::size_t>(c.width);
    const std::size_t pad = cell.size() < width ? width - cell.size() : 0;
    out.append(static_cast<std::size_t>(c.gap), ' ');
    if (c.number) out.append(pad, ' ');
    out += cell;
    if (!cell.empty()) end = out.size();
    if (!c.number) out.append(pad, ' ');
  }
  out.resize(end);
  out += '\n';
}

}  // namespace

std::string listing_table(const listing& l) {
  const std::vector<const listing_column*> shown = columns_of(l, &listing_column::in_text);
  std::vector<std::string> names;
  for (const listing_column* c : shown) names.push_back(c->name);
  std::string out;
  text_line(out, shown, names);
  for (const list_row& r : l.rows) text_line(out, shown, cells_of(shown, r));
  return out + listing_summary(l) + "\n";
}

// Text cells are made safe for a spreadsheet (csv_field); numbers and the
// header are written as they are.
std::string listing_csv(const listing& l) {
  const std::vector<const listing_column*> shown = listing_columns(l);
  std::string out;
  auto line = [&out, &shown](const std::vector<std::string>& cells, bool escape_text) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) out += ',';
      out += escape_text && !shown[i]->number ? csv_field(cells[i]) : cells[i];
    }
    out += '\n';
  };
  line(listing_header(l), false);
  for (const list_row& r : l.rows) line(cells_of(shown, r), true);
  return out;
}
