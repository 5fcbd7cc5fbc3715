// The browser page's way into the tool: the game's files, read in the page,
// lie on a disk in memory, and the page asks through these few functions for
// what rimview shows and what rimwrap would leave. Every answer comes from
// the programs' own code: load_game for the reading and its messages, the
// listing for the table and the CSV, the map's frame, paint, legend and
// tooltips for the canvas the page draws, render_map for the SVG and
// rimwrap_run for the wrapped files, check_game for the findings on the
// files chosen, parse_rim for every number the page takes from its fields.
// Numbers go to the page as arrays in the module's memory, which the page
// reads in place by the names given here (web_ship_fields,
// web_frame_fields). Every function marked EMSCRIPTEN_KEEPALIVE is one the
// page may call: page.cmake reads the list of them from this file. Built
// only for WebAssembly.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check.h"
#include "disk_memory.h"
#include "game.h"
#include "listing.h"
#include "map.h"
#include "number_args.h"
#include "pass.h"
#include "records.h"

namespace {

// The folder of the game on the memory disk; messages name the files
// without it, as the page shows them by the names the user gave them.
constexpr char game_dir[] = "game";

// The numbers of one ship as the page reads them, in this order; the page
// reads them by these names (web_ship_fields), never by position.
enum ship_number {
  n_slot,
  n_x,
  n_y,
  n_to_x,
  n_to_y,
  n_exit_x,  // where its way crosses the rim on its own side
  n_exit_y,
  n_colour,  // in map_colour
  n_shape,   // mark_shape
  n_beyond,  // 1 when rimwrap moves it
  ship_numbers
};
constexpr const char* ship_number_names[] = {"slot",   "x",      "y",      "to_x",  "to_y",
                                             "exit_x", "exit_y", "colour", "shape", "beyond"};
static_assert(std::size(ship_number_names) == ship_numbers);

// The head of the frame as the page reads it (fill_frame), by these names;
// the ticks along x, then along y, follow it.
enum frame_number { f_lo_x, f_hi_x, f_lo_y, f_hi_y, f_step, f_unit, f_x_ticks, f_y_ticks, frame_numbers };
constexpr const char* frame_number_names[] = {"lo_x", "hi_x", "lo_y",    "hi_y",
                                              "step", "unit", "x_ticks", "y_ticks"};
static_assert(std::size(frame_number_names) == frame_numbers);

// Names by "\t", for the page.
template <std::size_t n>
std::string tab_joined(const char* const (&names)[n]) {
  std::string out;
  for (const char* name : names) out += (out.empty() ? "" : "\t") + std::string(name);
  return out;
}

struct page_state {
  memory_disk staged;       // the files of a load in progress
  memory_disk loaded;       // the files of the game shown
  memory_disk chosen;       // the files last chosen, a game or not, for the check
  std::vector<ship> ships;  // read from them by load_game
  std::string message;      // of the last load or view that failed
  // The view shown: its rim and picture, and what the page reads of it.
  coord rim{};
  map_view view = map_view::before;
  listing shown;
  std::vector<double> numbers;  // ship_numbers per row of `shown`
  std::vector<double> frame;    // the frame, then its ticks along x and y
  std::vector<std::int32_t> rim_numbers;
  hit_grid hits;
  std::string text;         // the answer of the last function that returns text
  memory_disk wrapped;      // what rimwrap leaves on a copy of `loaded`
  std::string wrap_errors;  // the lines that run gave for standard error
  std::vector<std::string> wrapped_names;
  int check_problems = 0;  // of the last web_check
};

page_state& state() {
  static page_state s;
  return s;
}

// A message with the memory disk's folder taken off the front of its paths.
std::string without_dir(std::string m) {
  const std::string prefix = std::string(game_dir) + "/";
  for (std::size_t at = m.find(prefix); at != std::string::npos; at = m.find(prefix, at)) {
    if (at == 0 || m[at - 1] == ' ') {
      m.erase(at, prefix.size());
    } else {
      at += prefix.size();
    }
  }
  return m;
}

// Text handed to the page: kept until the next call that returns text.
const char* answer(std::string t) {
  state().text = std::move(t);
  return state().text.c_str();
}

// The cells of one row, by "\t".
std::string row_text(const listing& l, const list_row& r) {
  std::string out;
  const std::vector<std::string> cells = listing_cells(l, r);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) out += '\t';
    out += cells[i];
  }
  return out;
}

// The numbers of every ship of the view, for the canvas.
void fill_numbers(page_state& s) {
  s.numbers.clear();
  s.numbers.reserve(s.shown.rows.size() * ship_numbers);
  for (const list_row& r : s.shown.rows) {
    const map_point e = map_exit_point(s.rim, r.x, r.y);
    const race_mark m = map_mark_of(r.race);
    const double to_x = r.beyond ? r.to.x : r.x, to_y = r.beyond ? r.to.y : r.y;
    double n[ship_numbers];
    n[n_slot] = r.slot;
    n[n_x] = r.x;
    n[n_y] = r.y;
    n[n_to_x] = to_x;
    n[n_to_y] = to_y;
    n[n_exit_x] = e.x;
    n[n_exit_y] = e.y;
    n[n_colour] = m.colour;
    n[n_shape] = static_cast<double>(m.form);
    n[n_beyond] = r.beyond ? 1.0 : 0.0;
    s.numbers.insert(s.numbers.end(), n, n + ship_numbers);
  }
}

// The frame as the page reads it: its head (frame_number), then the ticks.
void fill_frame(page_state& s, const map_frame& f) {
  const std::vector<double> tx = map_ticks(f.lo_x, f.hi_x, f.step), ty = map_ticks(f.lo_y, f.hi_y, f.step);
  s.frame.assign(frame_numbers, 0);
  s.frame[f_lo_x] = f.lo_x;
  s.frame[f_hi_x] = f.hi_x;
  s.frame[f_lo_y] = f.lo_y;
  s.frame[f_hi_y] = f.hi_y;
  s.frame[f_step] = f.step;
  s.frame[f_unit] = f.unit;
  s.frame[f_x_ticks] = static_cast<double>(tx.size());
  s.frame[f_y_ticks] = static_cast<double>(ty.size());
  s.frame.insert(s.frame.end(), tx.begin(), tx.end());
  s.frame.insert(s.frame.end(), ty.begin(), ty.end());
}

// A line of the legend for the page: kind, colour, shape, mark style,
// height and words, by "\t".
std::string legend_text(const listing& l, const coord& rim, map_view view) {
  static const char* const kinds[] = {"bold", "text", "mark", "gap"};
  static const char* const styles[] = {"staying", "hollow", "target"};
  std::string out;
  for (const legend_line& line : map_legend(l, rim, view)) {
    const race_mark m = map_mark_of(line.race);
    out += std::string(kinds[line.kind]) + '\t' + std::to_string(m.colour) + '\t' +
           std::to_string(static_cast<int>(m.form)) + '\t' + styles[static_cast<int>(line.style)] + '\t' +
           std::to_string(static_cast<int>(line.height)) + '\t' + line.words + '\n';
  }
  return out;
}

// The page's paint in a dark theme: the picture's look (map_paint) with the
// light and dark parts swapped, the race colours and opacities the same.
// Marks keep their edge, light here, so that every mark stands out from
// the dark ground and the tint as the dark edge does on the light ones.
const map_look& dark_paint() {
  static const map_look look = [] {
    map_look k = map_paint();
    k.background = "#15171a";
    k.outside = "#2c2822";
    k.grid = "#33373d";
    k.rim = "#e2e2e2";
    k.way = "#c6c6c6";
    k.edge = "#f4f4f4";
    k.hollow = "#15171a";
    k.label = "#c9c9c9";
    k.legend = "#ececec";
    return k;
  }();
  return look;
}

}  // namespace

extern "C" {

// Room for `n` bytes that the page fills and hands back to web_stage_file.
EMSCRIPTEN_KEEPALIVE std::uint8_t* web_alloc(std::size_t n) {
  return static_cast<std::uint8_t*>(std::malloc(n == 0 ? 1 : n));
}

// Begins a new set of files: the ones the user chose or dropped together.
EMSCRIPTEN_KEEPALIVE void web_stage_begin() { state().staged.files.clear(); }

// One file of the set, under its own name in the game's folder; the bytes
// are taken over and freed.
EMSCRIPTEN_KEEPALIVE void web_stage_file(const char* name, std::uint8_t* data, std::size_t n) {
  std::vector<std::uint8_t> bytes(data, data + n);
  std::free(data);
  state().staged.files[std::string(game_dir) + "/" + name] = std::move(bytes);
}

// Reads the set as rimview reads a folder. 1 when it holds a whole game,
// which then becomes the one shown; 0 otherwise, with web_message saying
// why as rimview says it, and the game shown as it was.
EMSCRIPTEN_KEEPALIVE int web_stage_load() {
  page_state& s = state();
  const game g = load_game(memory_disk_interface(s.staged), game_dir);
  if (g.unreadable || !g.error.empty()) {
    s.message = without_dir(g.error);
    s.chosen = std::move(s.staged);
    s.staged.files.clear();
    return 0;
  }
  s.chosen = s.staged;
  s.loaded = std::move(s.staged);
  s.staged.files.clear();
  s.ships = g.ships;
  s.message.clear();
  // No view of the new game until web_view makes one.
  s.shown = listing{};
  s.numbers.clear();
  s.frame.clear();
  s.rim_numbers.clear();
  s.hits = hit_grid{};
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* web_message() { return state().message.c_str(); }

// The view of the game shown with this rim, before or after the wrap: the
// listing and the numbers of the map. 0 with web_message saying what is
// wrong with the rim, as rimview says it, and the view shown as it was.
EMSCRIPTEN_KEEPALIVE int web_view(const char* x, const char* y, const char* radius, int after) {
  page_state& s = state();
  std::string error;
  const std::optional<coord> rim = parse_rim(x, y, radius, error);
  if (!rim) {
    s.message = error;
    return 0;
  }
  s.rim = *rim;
  s.view = after ? map_view::after : map_view::before;
  s.shown = make_listing(s.ships, rim);
  const map_frame f = map_frame_of(s.ships, s.rim);
  fill_numbers(s);
  fill_frame(s, f);
  s.rim_numbers = {s.rim.x, s.rim.y, s.rim.r1};
  s.hits = make_hit_grid(s.shown, f, s.view);
  s.message.clear();
  return 1;
}

// The table of the view: its column names, all its rows (by "\n", each
// ended), one row, and the summary line.
EMSCRIPTEN_KEEPALIVE const char* web_header() {
  std::string out;
  for (const std::string& h : listing_header(state().shown)) out += (out.empty() ? "" : "\t") + h;
  return answer(std::move(out));
}
EMSCRIPTEN_KEEPALIVE const char* web_cells() {
  const listing& l = state().shown;
  std::string out;
  for (const list_row& r : l.rows) out += row_text(l, r) + '\n';
  return answer(std::move(out));
}
EMSCRIPTEN_KEEPALIVE const char* web_row(int i) {
  const listing& l = state().shown;
  return answer(row_text(l, l.rows[static_cast<std::size_t>(i)]));
}
EMSCRIPTEN_KEEPALIVE const char* web_summary() { return answer(listing_summary(state().shown)); }
EMSCRIPTEN_KEEPALIVE int web_rows() { return static_cast<int>(state().shown.rows.size()); }
// 1 when column `i` of the table (web_header) holds numbers, which the page
// sorts as numbers; 0 for text or a column that is not there.
EMSCRIPTEN_KEEPALIVE int web_column_is_number(int i) {
  const std::vector<const listing_column*> columns = listing_columns(state().shown);
  return i >= 0 && static_cast<std::size_t>(i) < columns.size() &&
         columns[static_cast<std::size_t>(i)]->number;
}

// The view's files for download, made when asked for: the table as CSV and
// the map as SVG, both as rimview writes them.
EMSCRIPTEN_KEEPALIVE const char* web_csv() { return answer(listing_csv(state().shown)); }
EMSCRIPTEN_KEEPALIVE const char* web_svg() {
  const page_state& s = state();
  return answer(render_map(s.ships, s.shown, s.rim, s.view));
}

// The numbers of the view's map (fill_numbers, fill_frame) and its rim, in
// place in the module's memory until the next view.
EMSCRIPTEN_KEEPALIVE const double* web_ships() { return state().numbers.data(); }
EMSCRIPTEN_KEEPALIVE int web_ship_numbers() { return ship_numbers; }
EMSCRIPTEN_KEEPALIVE const double* web_frame() { return state().frame.data(); }
EMSCRIPTEN_KEEPALIVE int web_frame_size() { return static_cast<int>(state().frame.size()); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* web_rim() { return state().rim_numbers.data(); }

// The texts of the view's map: the ticks' labels (x, then y, one a line),
// the legend (legend_text) and one ship's tooltip.
EMSCRIPTEN_KEEPALIVE const char* web_labels() {
  const std::vector<double>& f = state().frame;
  std::string out;
  for (std::size_t i = frame_numbers; i < f.size(); ++i) out += map_tick_label(f[i]) + '\n';
  return answer(std::move(out));
}
EMSCRIPTEN_KEEPALIVE const char* web_legend() {
  const page_state& s = state();
  return answer(legend_text(s.shown, s.rim, s.view));
}
EMSCRIPTEN_KEEPALIVE const char* web_tooltip(int i) {
  const page_state& s = state();
  return answer(map_tooltip(s.shown.rows[static_cast<std::size_t>(i)], s.view));
}

// The row of the ship whose mark is nearest to (x, y), within `reach`
// (game units), or -1.
EMSCRIPTEN_KEEPALIVE int web_hit(double x, double y, double reach) {
  return hit_test(state().hits, x, y, reach);
}

// The map's paint and marks, one "name\tvalue" a line, for the page to draw
// with the SVG's colours and sizes; `dark` for the page's dark theme.
// "ring" is the edge drawn around a hollow mark's coloured outline, so that
// every mark meets the ground with the edge's colour.
EMSCRIPTEN_KEEPALIVE const char* web_look(int dark) {
  const map_look& k = dark ? dark_paint() : map_paint();
  const std::pair<const char*, std::string> entries[] = {
      {"background", k.background},
      {"outside", k.outside},
      {"grid", k.grid},
      {"rim", k.rim},
      {"way", k.way},
      {"edge", k.edge},
      {"ring", k.edge},
      {"hollow", k.hollow},
      {"label", k.label},
      {"legend", k.legend},
      {"way_opacity", k.way_opacity},
      {"out_opacity", k.out_opacity},
      {"staying_opacity", k.staying_opacity},
      {"radius_staying", std::to_string(mark_radius(mark_style::staying))},
      {"radius_hollow", std::to_string(mark_radius(mark_style::hollow))},
      {"radius_target", std::to_string(mark_radius(mark_style::target))},
      {"edge_staying", std::to_string(mark_edge(mark_style::staying))},
      {"edge_hollow", std::to_string(mark_edge(mark_style::hollow))},
      {"edge_target", std::to_string(mark_edge(mark_style::target))},
  };
  std::string out;
  for (const auto& [name, value] : entries) out += std::string(name) + '\t' + value + '\n';
  for (int i = 0; i < map_colours; ++i) out += "colour" + std::to_string(i) + '\t' + map_colour[i] + '\n';
  return answer(std::move(out));
}

// The names of the numbers of a ship (web_ships) and of the frame's head
// (web_frame), in their order, by "\t".
EMSCRIPTEN_KEEPALIVE const char* web_ship_fields() { return answer(tab_joined(ship_number_names)); }
EMSCRIPTEN_KEEPALIVE const char* web_frame_fields() { return answer(tab_joined(frame_number_names)); }

// One field of the rim, "x", "y" or "radius", read as rimview reads its
// arguments: "" when it takes `text`, otherwise rimview's message. The
// page takes a field's number only through this reading, never its own.
EMSCRIPTEN_KEEPALIVE const char* web_field(const char* which, const char* text) {
  const std::string w = which;
  std::string error;
  parse_rim(w == "x" ? text : "0", w == "y" ? text : "0", w == "radius" ? text : "0", error);
  return answer(error);
}

// What `rimview check` finds in the files last chosen, whether they made a
// game or not, so that a refusal is explained too: one line per finding,
// then with the rim on show what rimwrap would do, then the verdict, each
// as rimview prints it. The rim on show is the view's; before any view,
// the one in the fields (x, y, radius) if rimview takes it. Paths are the
// names the user gave, and the folder, which the page does not have, is
// the files chosen. The page holds no directory of the user's and runs no
// process: whether a file may be written and the free space are not
// probed, so not judged.
EMSCRIPTEN_KEEPALIVE const char* web_check(const char* x, const char* y, const char* radius) {
  page_state& s = state();
  std::string error;
  const std::optional<coord> rim =
      s.rim_numbers.empty() ? parse_rim(x, y, radius, error) : std::optional(s.rim);
  check_report report = check_game(memory_disk_interface(s.chosen), check_probes{}, game_dir, rim);
  const char* const folder = "the files chosen";
  for (check_finding& f : report.findings)
    f.subject = f.subject == game_dir ? folder : without_dir(f.subject);
  s.check_problems = 0;
  for (const check_finding& f : report.findings) s.check_problems += f.blocks;
  return answer(check_text(report, folder));
}

// The problems of the last web_check: while there is one, nothing wrapped
// is offered.
EMSCRIPTEN_KEEPALIVE int web_check_problems() { return state().check_problems; }

// Runs rimwrap on a copy of the game shown, as `rimwrap DIR X Y RADIUS`
// with the rim of the view shown, never with text the page has not shown,
// and keeps the files it leaves; returns its exit code, or -1 with no
// files while no view of the game loaded has been shown (there is no rim
// the page has shown to wrap about).
EMSCRIPTEN_KEEPALIVE int web_wrap() {
  page_state& s = state();
  s.wrapped_names.clear();
  s.wrapped.files.clear();
  if (s.rim_numbers.empty()) return -1;
  s.wrapped = s.loaded;
  const std::string x = std::to_string(s.rim.x), y = std::to_string(s.rim.y), r = std::to_string(s.rim.r1);
  const char* const argv[] = {"rimwrap", game_dir, x.c_str(), y.c_str(), r.c_str()};
  s.wrap_errors.clear();
  const run_errors errors{&s.wrap_errors,
                          [](void* to, const char* text) { *static_cast<std::string*>(to) += text; }};
  const int code = rimwrap_run(memory_disk_interface(s.wrapped), errors, 5, argv);
  for (const auto& [path, bytes] : s.wrapped.files) s.wrapped_names.push_back(path);
  return code;
}

// The lines of the last run for standard error (why a file was refused).
EMSCRIPTEN_KEEPALIVE const char* web_wrap_errors() { return answer(state().wrap_errors); }

// The files rimwrap left: how many, and each one's name and bytes.
EMSCRIPTEN_KEEPALIVE int web_wrapped_count() { return static_cast<int>(state().wrapped_names.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_wrapped_name(int i) {
  return answer(state().wrapped_names[static_cast<std::size_t>(i)].substr(sizeof game_dir));
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_wrapped_data(int i) {
  page_state& s = state();
  return s.wrapped.files[s.wrapped_names[static_cast<std::size_t>(i)]].data();
}
EMSCRIPTEN_KEEPALIVE std::size_t web_wrapped_size(int i) {
  page_state& s = state();
  return s.wrapped.files[s.wrapped_names[static_cast<std::size_t>(i)]].size();
}

}  // extern "C"
