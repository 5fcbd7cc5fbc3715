// The browser page's way into the tool: the game's files, read in the page,
// lie on a disk in memory, and the page asks through these few functions for
// what rimview shows and what rimwrap would leave. Every answer comes from
// the programs' own code: load_game for the reading and its messages, the
// listing for the table and the CSV, render_map for the picture and
// rimwrap_run for the wrapped files. Built only for WebAssembly.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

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

// What the page must change to bring the map it shows to a new picture
// (changes_between): the values and texts that differ, and the elements to
// take out and to put in, as when a ship crosses the rim. Setting a few
// thousand values is far cheaper for a browser than building the picture
// anew. `patchable` false: the picture must be built anew.
struct map_changes {
  bool patchable = false;
  std::string list;
  int elements = 0;  // in the new picture
};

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
  map_changes changes;      // from the map shown before to this one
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

// ---------------------------------------------------------------- the map

struct tag_token {
  enum kind_t { open, close, text } kind;
  std::string_view name, attributes, content;
  bool self_closing;
};

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The tags and texts of one line of the map's markup; false for anything
// else (a declaration, a tag that does not end on its line).
bool tokenize(std::string_view line, std::vector<tag_token>& out) {
  out.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    if (line[at] != '<') {
      const std::size_t end = std::min(line.find('<', at), line.size());
      out.push_back({tag_token::text, {}, {}, line.substr(at, end - at), false});
      at = end;
      continue;
    }
    const std::size_t end = line.find('>', at);
    if (end == std::string_view::npos) return false;
    std::string_view tag = line.substr(at + 1, end - at - 1);
    at = end + 1;
    if (!tag.empty() && tag[0] == '/') {
      out.push_back({tag_token::close, tag.substr(1), {}, {}, false});
      continue;
    }
    if (tag.empty() || !is_letter(tag[0])) return false;
    const bool self_closing = tag.back() == '/';
    if (self_closing) tag.remove_suffix(1);
    std::size_t name_end = 0;
    while (name_end < tag.size() && tag[name_end] != ' ' && tag[name_end] != '\t') ++name_end;
    out.push_back({tag_token::open, tag.substr(0, name_end), tag.substr(name_end), {}, self_closing});
  }
  return true;
}

// The name="value" pairs of a tag, in order; false if the text is not such
// pairs.
bool split_attributes(std::string_view text,
                      std::vector<std::pair<std::string_view, std::string_view>>& out) {
  out.clear();
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at == text.size()) return true;
    const std::size_t eq = text.find('=', at);
    if (eq == std::string_view::npos || eq + 1 >= text.size() || text[eq + 1] != '"') return false;
    const std::size_t close = text.find('"', eq + 2);
    if (close == std::string_view::npos) return false;
    out.emplace_back(text.substr(at, eq - at), text.substr(eq + 2, close - eq - 2));
    at = close + 1;
  }
}

// Markup text as the browser holds it: the map writes only these five
// entities. False where the result could not stand in a change's line, or
// for any other entity, which the picture then shows as the browser reads it.
bool decode_into(std::string& out, std::string_view t) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  if (std::none_of(t.begin(), t.end(), [](char c) { return c == '&' || c == '\t' || c == '\n'; })) {
    out += t;
    return true;
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\t' || t[i] == '\n') return false;
    if (t[i] != '&') {
      out += t[i];
      continue;
    }
    bool known = false;
    for (const auto& [name, c] : entities) {
      if (t.substr(i, name.size()) == name) {
        out += c;
        i += name.size() - 1;
        known = true;
        break;
      }
    }
    if (!known) return false;  // an entity the browser may read otherwise: built anew
  }
  return true;
}

void add_change(std::string& list, int element, std::string_view attribute, std::string_view value,
                bool& ok) {
  list += std::to_string(element);
  list += '\t';
  list += attribute;
  list += '\t';
  ok = ok && decode_into(list, value);
  list += '\n';
}

// An element of a changed line, open while its line is read: the text it
// holds in the old and the new markup (the one run of text between its
// tags, as the map writes them), and whether it holds elements.
struct open_element {
  int index;
  std::string_view was, now;
  bool parent = false;
  bool texts = false;
};

// The changes of one line whose first element is `first`; false where the
// lines differ in more than values and texts of elements without children.
bool line_changes(std::string_view was, std::string_view now, int first, std::string& list) {
  static std::vector<tag_token> a, b;
  static std::vector<std::pair<std::string_view, std::string_view>> attrs_a, attrs_b;
  if (!tokenize(was, a) || !tokenize(now, b) || a.size() != b.size()) return false;
  static std::vector<open_element> open;
  open.clear();
  int next = first;
  bool ok = true;
  for (std::size_t k = 0; k < b.size() && ok; ++k) {
    const tag_token &o = a[k], &m = b[k];
    if (o.kind != m.kind) return false;
    if (m.kind == tag_token::text) {
      if (open.empty()) {
        if (o.content != m.content) return false;  // text of an element of another line
      } else {
        if (open.back().texts) return false;  // text on both sides of an element
        open.back().was = o.content;
        open.back().now = m.content;
        open.back().texts = true;
      }
    } else if (m.kind == tag_token::close) {
      if (o.name != m.name) return false;
      if (open.empty()) continue;  // an element of another line ends
      const open_element e = open.back();
      open.pop_back();
      if (e.was != e.now) {
        if (e.parent) return false;
        add_change(list, e.index, "", e.now, ok);
      }
    } else {
      if (o.name != m.name || o.self_closing != m.self_closing) return false;
      if (!open.empty()) open.back().parent = true;
      const int index = next++;
      if (o.attributes != m.attributes) {
        if (!split_attributes(o.attributes, attrs_a) || !split_attributes(m.attributes, attrs_b) ||
            attrs_a.size() != attrs_b.size())
          return false;
        for (std::size_t j = 0; j < attrs_b.size(); ++j) {
          if (attrs_a[j].first != attrs_b[j].first) return false;
          if (attrs_a[j].second != attrs_b[j].second)
            add_change(list, index, attrs_b[j].first, attrs_b[j].second, ok);
        }
      }
      if (!m.self_closing) open.push_back({index, {}, {}});
    }
  }
  for (const open_element& e : open) {
    if (e.was != e.now) return false;  // the text of an element that goes on below
  }
  return ok;
}

// A line of the map's markup as the changes see it. A unit holds whole
// elements only, each closed on the line (a ship, a grid line, a label); any
// other line opens one element, closes one, or holds no tag at all (text of
// an element, the declaration).
struct markup_line {
  std::string_view text;
  int first = 0;  // the number of its first element, in its picture's order
  int opens = 0;  // the elements that begin in it
  bool unit = false;
  bool opens_one = false, closes_one = false;  // for the other lines
  std::string_view key;                        // the id of a unit of one element, if it has one
};

// The lines of a picture, with their elements numbered in document order;
// false for markup whose lines are none of the kinds above.
bool markup_lines(std::string_view svg, std::vector<markup_line>& out) {
  out.clear();
  int next = 0;
  for (std::size_t at = 0; at <= svg.size();) {
    const std::size_t end = std::min(svg.find('\n', at), svg.size());
    markup_line l;
    l.text = svg.substr(at, end - at);
    l.first = next;
    int depth = 0, tops = 0, closes = 0;
    bool text_outside = false;
    for (std::size_t i = 0; i < l.text.size();) {
      if (l.text[i] != '<') {
        const std::size_t lt = std::min(l.text.find('<', i), l.text.size());
        text_outside = text_outside || depth == 0;
        i = lt;
        continue;
      }
      const std::size_t gt = l.text.find('>', i);
      if (gt == std::string_view::npos) return false;
      const std::string_view tag = l.text.substr(i + 1, gt - i - 1);
      i = gt + 1;
      if (!tag.empty() && tag[0] == '/') {
        if (--depth < 0) ++closes;
        continue;
      }
      if (tag.empty() || !is_letter(tag[0])) continue;  // the declaration
      ++l.opens;
      if (depth == 0) ++tops;
      if (tag.back() != '/') ++depth;
    }
    l.unit = l.opens > 0 && depth == 0 && closes == 0 && !text_outside;
    l.opens_one = !l.unit && l.opens == 1 && depth == 1 && closes == 0;
    l.closes_one = !l.unit && l.opens == 0 && closes == 1;
    if (!l.unit && !l.opens_one && !l.closes_one && (l.opens > 0 || closes > 0)) return false;
    if (l.unit && tops == 1) {
      const std::string_view first_tag = l.text.substr(0, l.text.find('>'));
      const std::size_t id = first_tag.find(" id=\"");
      if (id != std::string_view::npos) {
        const std::size_t from = id + 5, to = first_tag.find('"', from);
        if (to != std::string_view::npos) l.key = first_tag.substr(from, to - from);
      }
    }
    next += l.opens;
    out.push_back(l);
    at = end + 1;
  }
  return true;
}

// What becomes of the old and the new lines of one run of units.
struct line_step {
  enum kind_t { paired, removed, inserted } kind;
  const markup_line* was;
  const markup_line* now;
};

// The steps that turn the old run into the new one: units of the same id
// are paired, the others removed or inserted, where every unit of both runs
// has an id of its own and the ids both runs have come in the same order;
// otherwise the runs are paired line for line when they are as long.
// False for anything else.
bool align_runs(const markup_line* a, std::size_t na, const markup_line* b, std::size_t nb,
                std::vector<line_step>& steps) {
  steps.clear();
  const auto keyed = [](const markup_line* l, std::size_t n) {
    std::unordered_set<std::string_view> keys;
    for (std::size_t i = 0; i < n; ++i)
      if (l[i].key.empty() || !keys.insert(l[i].key).second) return std::unordered_set<std::string_view>{};
    return keys;
  };
  const std::unordered_set<std::string_view> keys_a = keyed(a, na), keys_b = keyed(b, nb);
  if (keys_a.size() != na || keys_b.size() != nb || na + nb == 0) {
    if (na != nb) return false;
    for (std::size_t i = 0; i < na; ++i) steps.push_back({line_step::paired, a + i, b + i});
    return true;
  }
  std::size_t p = 0, q = 0;
  while (p < na || q < nb) {
    if (p < na && keys_b.count(a[p].key) == 0) {
      steps.push_back({line_step::removed, a + p++, nullptr});
    } else if (q < nb && keys_a.count(b[q].key) == 0) {
      steps.push_back({line_step::inserted, nullptr, b + q++});
    } else if (p < na && q < nb && a[p].key == b[q].key) {
      steps.push_back({line_step::paired, a + p++, b + q++});
    } else {
      return false;  // the ids of both runs in another order
    }
  }
  return true;
}

void add_number(std::string& list, char op, int n) {
  list += op;
  list += std::to_string(n);
}

// The changes of one run, aligned into `steps`, after the lists of values,
// removals and insertions; `end` says where new units go that no old unit
// that stays follows ("+ELEMENT" or ">ELEMENT", or "" for nowhere). A pair
// whose unit is drawn otherwise (its ship has another mark) is removed and
// inserted anew. False where the run cannot be brought over in place.
bool run_changes(const std::vector<line_step>& steps, std::string end, std::string& values,
                 std::string& removals, std::string& insertions) {
  std::vector<bool> kept(steps.size(), false);
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const line_step& s = steps[k];
    if (s.kind != line_step::paired) continue;
    const std::size_t before = values.size();
    kept[k] = s.was->text == s.now->text || line_changes(s.was->text, s.now->text, s.was->first, values);
    if (!kept[k]) {
      values.resize(before);
      if (s.was->key.empty()) return false;  // a unit without an id is changed in place or not at all
    }
  }
  // New units go before the next old unit that stays, or else to `end`.
  std::vector<std::string> anchors(steps.size());
  for (std::size_t k = steps.size(); k-- > 0;) {
    anchors[k] = end;
    if (kept[k]) {
      end.clear();
      add_number(end, '+', steps[k].was->first);
    }
  }
  for (std::size_t k = 0; k < steps.size(); ++k) {
    if (kept[k]) continue;
    const line_step& s = steps[k];
    if (s.was != nullptr) {
      add_number(removals, '-', s.was->first);
      removals += '\n';
    }
    if (s.now != nullptr) {
      if (anchors[k].empty() || s.now->text.find('\t') != std::string_view::npos) return false;
      insertions += anchors[k];
      insertions += '\t';
      insertions += s.now->text;
      insertions += '\n';
    }
  }
  return true;
}

// The changes from the picture `was` to `now`, as the page applies them:
// first the values and texts that differ, as "ELEMENT\tATTRIBUTE\tVALUE";
// then "-ELEMENT" for an element to remove; then "+ELEMENT\tMARKUP" for
// new elements to put before an element, or ">ELEMENT\tMARKUP" at the end
// of one. Every ELEMENT is counted in the old picture, which the page
// shows. The pictures are compared line by line: the lines that open or
// close an element must be alike in both, and between them the runs of
// whole elements are aligned by align_runs, so a ship that crosses the rim
// moves from one group to the other without the picture being built anew.
map_changes changes_between(std::string_view was, std::string_view now) {
  static std::vector<markup_line> a, b;
  static std::vector<line_step> steps;
  map_changes c;
  const bool read = markup_lines(now, b);
  for (const markup_line& l : b) c.elements += l.opens;
  if (was.empty() || !read || !markup_lines(was, a)) return c;
  std::string values, removals, insertions;
  std::vector<int> parents;  // the old elements open where the runs are
  for (std::size_t i = 0, j = 0;; ++i, ++j) {
    const std::size_t run_i = i, run_j = j;
    while (i < a.size() && a[i].unit) ++i;
    while (j < b.size() && b[j].unit) ++j;
    if (!align_runs(a.data() + run_i, i - run_i, b.data() + run_j, j - run_j, steps)) return c;
    // After the run: before the element that the next line opens, or at
    // the end of the one that it closes.
    std::string end;
    if (i < a.size() && a[i].opens_one) add_number(end, '+', a[i].first);
    if (i < a.size() && a[i].closes_one && !parents.empty()) add_number(end, '>', parents.back());
    if (!run_changes(steps, end, values, removals, insertions)) return c;
    if (i == a.size() || j == b.size()) {
      if (i != a.size() || j != b.size()) return c;
      break;
    }
    // The lines that open or close elements, alike in both pictures.
    const markup_line &la = a[i], &lb = b[j];
    if (la.opens_one != lb.opens_one || la.closes_one != lb.closes_one) return c;
    if (la.text != lb.text && !line_changes(la.text, lb.text, la.first, values)) return c;
    if (la.opens_one) parents.push_back(la.first);
    if (la.closes_one) {
      if (parents.empty()) return c;
      parents.pop_back();
    }
  }
  c.patchable = true;
  c.list = values + removals + insertions;
  return c;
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
  std::string svg = render_map(s.ships, l, *rim, after ? map_view::after : map_view::before);
  s.changes = changes_between(s.svg, svg);
  s.svg = std::move(svg);
  s.message.clear();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* web_header() { return state().header.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_cells() { return state().cells.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* web_summary() { return state().summary.c_str(); }
// 1 when column `i` of the table (web_header) holds numbers, which the page
// sorts as numbers; 0 for text or a column that is not there.
EMSCRIPTEN_KEEPALIVE int web_column_is_number(int i) {
  const std::vector<const listing_column*> columns = listing_columns(state().shown);
  return i >= 0 && static_cast<std::size_t>(i) < columns.size() &&
         columns[static_cast<std::size_t>(i)]->number;
}
// The table as CSV, made when asked for: only a download needs it.
EMSCRIPTEN_KEEPALIVE const char* web_csv() {
  page_state& s = state();
  s.csv = listing_csv(s.shown);
  return s.csv.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* web_svg() { return state().svg.c_str(); }
// From the map of the view before to this one's (map_changes): whether the
// page may change the one it shows in place, the changes, and the number of
// elements of the new map, which the page checks against its own count.
EMSCRIPTEN_KEEPALIVE int web_map_patchable() { return state().changes.patchable ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* web_map_changes() { return state().changes.list.c_str(); }
EMSCRIPTEN_KEEPALIVE int web_map_elements() { return state().changes.elements; }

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
