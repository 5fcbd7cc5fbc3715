// The browser page's way into the tool: the game's files, read in the page,
// lie on a disk in memory, and the page asks through these few functions for
// what rimview shows and what rimwrap would leave. Every answer comes from
// the programs' own code: load_game for the reading and its messages, the
// listing for the table and the CSV, render_map for the picture and
// rimwrap_run for the wrapped files. Built only for WebAssembly.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "disk_memory.h"
#include "game.h"
#include "listing.h"
#include "map.h"
#include "pass.h"
#include "records.h"

namespace {

// The folder of the game on the memory disk; messages name the files
// without it, as the page shows them by the names the user gave them.
constexpr char game_dir[] = "game";

struct page_state {
  memory_disk staged;       // the files of a load in progress
  memory_disk loaded;       // the files of the game shown
  std::vector<ship> ships;  // read from them by load_game
  std::string message;      // of the last load that failed
  listing shown;            // the listing of the last view
  std::string header;       // the table's column names, by "\t"
  std::string cells;        // the table: rows by "\n", cells by "\t"
  std::string summary;      // its summary line
  std::string csv;          // the table as `rimview list --csv` prints it
  std::string svg;          // the map
  memory_disk wrapped;      // what rimwrap leaves on a copy of `loaded`
  std::vector<std::string> wrapped_names;
  std::string text;  // the answer of web_wrapped_name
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
    s.staged.files.clear();
    return 0;
  }
  s.loaded = std::move(s.staged);
  s.staged.files.clear();
  s.ships = g.ships;
  s.message.clear();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* web_message() { return state().message.c_str(); }

// The table, the summary, the CSV and the map (before or after the wrap) of
// the game shown with this rim; 0 with web_message saying what is wrong
// with the rim, as rimview says it.
EMSCRIPTEN_KEEPALIVE int web_view(const char* x, const char* y, const char* radius, int after) {
  page_state& s = state();
  std::string error;
  const std::optional<coord> rim = parse_rim(x, y, radius, error);
  if (!rim) {
    s.message = error;
    return 0;
  }
  const listing l = make_listing(s.ships, rim);
  s.cells.clear();
  for (const list_row& r : l.rows) {
    const std::vector<std::string> cells = listing_cells(l, r);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i > 0) s.cells += '\t';
      s.cells += cells[i];
    }
    s.cells += '\n';
  }
  s.summary = listing_summary(l);
  s.header.clear();
  for (const std::string& h : listing_header(l)) s.header += (s.header.empty() ? "" : "\t") + h;
  s.shown = l;
  s.svg = render_map(s.ships, l, *rim, after ? map_view::after : map_view::before);
  s.message.clear();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* web_header() { return state().header.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_cells() { return state().cells.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_summary() { return state().summary.c_str(); }
// The table as CSV, made when asked for: only a download needs it.
EMSCRIPTEN_KEEPALIVE const char* web_csv() {
  page_state& s = state();
  s.csv = listing_csv(s.shown);
  return s.csv.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_svg() { return state().svg.c_str(); }

// Runs rimwrap on a copy of the game shown, as `rimwrap DIR X Y RADIUS`,
// and keeps the files it leaves; returns its exit code.
EMSCRIPTEN_KEEPALIVE int web_wrap(const char* x, const char* y, const char* radius) {
  page_state& s = state();
  s.wrapped = s.loaded;
  const char* const argv[] = {"rimwrap", game_dir, x, y, radius};
  const int code = rimwrap_run(memory_disk_interface(s.wrapped), 5, argv);
  s.wrapped_names.clear();
  for (const auto& [path, bytes] : s.wrapped.files) s.wrapped_names.push_back(path);
  return code;
}

// The files rimwrap left: how many, and each one's name and bytes.
EMSCRIPTEN_KEEPALIVE int web_wrapped_count() { return static_cast<int>(state().wrapped_names.size()); }
EMSCRIPTEN_KEEPALIVE const char* web_wrapped_name(int i) {
  page_state& s = state();
  s.text = s.wrapped_names[static_cast<std::size_t>(i)].substr(sizeof game_dir);
  return s.text.c_str();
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
