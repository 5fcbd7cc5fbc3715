// rimview's listing of a game: one row per occupied slot and a summary,
// as a text table or as CSV. The same rows fill the browser page's table,
// so the page and `rimview list` can never disagree; one table of columns
// (listing.cc) makes the header, the cells, the text table and the CSV.
#ifndef RIMWRAP_LISTING_H
#define RIMWRAP_LISTING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// The name with printable ASCII as it is, backslash doubled and every other
// byte as \xHH; the padding of blanks and zeros at the end is left off.
std::string show_name(const char (&name)[20]);

// A text cell of the CSV, one that a spreadsheet opens as text: a cell
// that begins with =, +, -, @, a tab or a carriage return would be taken as
// a formula (ship names are the players' choice), so it gets a leading '.
// A cell holding a comma, a double quote, a line end or a carriage return is
// put in double quotes, each double quote doubled. Numbers are written
// without this function and never change.
std::string csv_field(const std::string& s);

// The rows of the occupied slots of `ships`, slot 1 first, with the rim's
// verdict on each when there is a rim.
listing make_listing(const std::vector<ship>& ships, const std::optional<coord>& rim);

// A column of the listing. The CSV and the page's table have one set of
// columns, the text table of `rimview list` another, mostly the same: the
// text table shows "wrapped to" where the CSV has beyond, new_x and new_y.
struct listing_column {
  const char* name = "";   // its header, wherever it is shown
  bool number = true;      // numbers, or empty: written as they are in the CSV, right-aligned in
                           // the text table and sorted as numbers by the page; otherwise text
  bool needs_rim = false;  // shown only in a listing with a rim
  bool in_csv = true;      // in the CSV and the page's table
  bool in_text = true;     // in the text table
  int gap = 1;             // blanks before it in the text table
  int width = 0;           // its least width there (a longer cell is not cut)
  std::string (*cell)(const list_row& row) = nullptr;
};

// The columns of the CSV and the page's table for this listing, in order.
std::vector<const listing_column*> listing_columns(const listing& l);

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
