// rimview's listing of a game: one row per occupied slot and a summary,
// as a text table or as CSV, and its reading of a rim. The same rows fill
// the browser page's table, so the page and `rimview list` can never
// disagree.
#ifndef RIMWRAP_LISTING_H
#define RIMWRAP_LISTING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "escape.h"
#include "records.h"

// One occupied slot, and what the rim (if any) does to it.
struct list_row {
  int slot = 0;  // 1 to 500
  std::int16_t id = 0;
  std::int16_t race = 0;
  std::string name;  // as show_name gives it
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int64_t distance = 0;  // from the rim's centre, cut to a whole number
  bool beyond = false;        // rimwrap will move it
  newcoord to;                // where to, when beyond
};

struct listing {
  std::optional<coord> rim;
  std::vector<list_row> rows;
  std::size_t slots = 0;  // slots read
  int beyond = 0;
};

// A text cell of the CSV, one that a spreadsheet opens as text: a cell
// that begins with =, +, -, @, a tab or a carriage return would be taken as
// a formula (ship names are the players' choice), so it gets a leading '.
// A cell holding a comma, a double quote, a line end or a carriage return is
// put in double quotes, each double quote doubled. Numbers are written
// without this function and never change.
std::string csv_field(const std::string& s);

// A whole number from lo to hi, and nothing else: an optional sign and
// digits, so that unlike rimwrap "12abc" is no number.
std::optional<long> parse_number(const std::string& text, long lo, long hi);

// The rim from the texts of X, Y and RADIUS, or nothing with `error` saying
// which one is wrong, as rimview says it.
std::optional<coord> parse_rim(const std::string& x, const std::string& y, const std::string& radius,
                               std::string& error);

// The rows of the occupied slots of `ships`, slot 1 first, with the rim's
// verdict on each when there is a rim.
listing make_listing(const std::vector<ship>& ships, const std::optional<coord>& rim);

// The column names and one row's cells, as the CSV has them (unquoted).
std::vector<std::string> listing_header(const listing& l);
std::vector<std::string> listing_cells(const listing& l, const list_row& row);

// "500 slots read, 437 occupied, 70 beyond the rim" (the last part with a rim).
std::string listing_summary(const listing& l);

// The whole of `rimview list`'s output: the aligned table with the summary
// line, or the CSV with its header line and no summary.
std::string listing_table(const listing& l);
std::string listing_csv(const listing& l);

#endif  // RIMWRAP_LISTING_H
