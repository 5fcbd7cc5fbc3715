// End-to-end tests of rimview through the built binary: the preview agrees
// with what rimwrap then writes, the CSV and the SVG parse, sample is
// deterministic, every error has its message and exit code, and no ship
// file is ever changed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "records.h"
#include "rim.h"
#include "test_util.h"

namespace {

// The lines of a text that the program under test wrote; a Windows build
// ends each with CR LF, and every line is checked for its CR.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    if (target_is_windows()) {
      EXPECT_TRUE(!l.empty() && l.back() == '\r') << "a line without CR LF: " << l;
      if (!l.empty() && l.back() == '\r') l.pop_back();
    }
    lines.push_back(l);
  }
  return lines;
}

// Splits one CSV line, with quoted fields and doubled quotes inside them.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      out.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quote in: " << line;
  return out;
}

std::int16_t ship_field(const bytes& ships, int slot, std::size_t offset) {
  return load_i16(ships.data() + ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size + offset);
}

TEST(Sample, IsCompleteAndTheSameForTheSameSeed) {
  temp_dir a, b, c;
  for (const auto& [dir, seed] : {std::pair{&a, "7"}, {&b, "7"}, {&c, "8"}}) {
    const run_result r = run_rimview({"sample", dir->path + "/game", "--seed", seed});
    ASSERT_EQ(r.exit_code, 0) << r;
    EXPECT_EQ(r.out, "") << r;
  }
  const game_files fa = files_in(a / "game"), fb = files_in(b / "game"), fc = files_in(c / "game");
  EXPECT_EQ(fa.ships.size(), 53502u);
  EXPECT_EQ(fa.positions.size(), 4000u);
  EXPECT_EQ(fa.ships, fb.ships);
  EXPECT_EQ(fa.positions, fb.positions);
  EXPECT_NE(fa.ships, fc.ships);
}

// A game in a folder named in any script: rimview makes it, lists it and
// draws it, guards its files, and rimwrap wraps it to the very bytes it
// gives in a folder with a plain name. On Windows this takes the wide
// command line and file functions; the code page would spell none of these.
// The launcher gets a UTF-8 locale, in which Wine hands the names on whole.
TEST(Names, FoldersNamedInAnyScript) {
  run_options utf8;
  utf8.env.push_back({"LC_ALL", "C.UTF-8"});
  temp_dir plain_root;
  const std::string plain = plain_root / "game";
  ASSERT_EQ(run_rimview({"sample", plain, "--seed", "3"}, utf8).exit_code, 0);
  ASSERT_EQ(run_rimwrap({plain, "2000", "2000", "1000"}, utf8).exit_code, 0);
  const game_files wrapped = files_in(plain);

  for (const std::string name : {"Игра", "Παιχνίδι", "ゲーム", "Mix Игра Παι ゲーム Café"}) {
    temp_dir d;
    const std::string dir = d / name;
    const run_result sample = run_rimview({"sample", dir, "--seed", "3"}, utf8);
    ASSERT_EQ(sample.exit_code, 0) << sample;
    ASSERT_TRUE(file_exists(dir + "/ship.hst")) << "not under its own name: " << dir;
    const run_result before = run_rimview({"list", dir, "2000", "2000", "1000"}, utf8);
    EXPECT_EQ(before.exit_code, 0) << before;
    EXPECT_NE(before.out.find(" occupied, "), std::string::npos) << before;
    EXPECT_EQ(before.out.find(", 0 beyond the rim"), std::string::npos) << "nothing to wrap: " << before;

    const std::string picture = dir + "/карта " + name + ".svg";
    const run_result map = run_rimview({"map", dir, "2000", "2000", "1000", "-o", picture}, utf8);
    EXPECT_EQ(map.exit_code, 0) << map;
    EXPECT_NE(as_text(read_file(picture)).find("</svg>"), std::string::npos) << map;
    const run_result guarded =
        run_rimview({"map", dir, "2000", "2000", "1000", "-o", dir + "/SHIP.HST"}, utf8);
    EXPECT_EQ(guarded.exit_code, 1) << guarded;
    EXPECT_NE(guarded.err.find(name), std::string::npos) << "the folder's name, whole: " << guarded;

    const run_result wrap = run_rimwrap({dir, "2000", "2000", "1000"}, utf8);
    EXPECT_EQ(wrap.exit_code, 0) << wrap;
    EXPECT_EQ(as_text(read_file(dir + "/rimwrap.log")), msg_done) << wrap;
    const game_files after = files_in(dir);
    EXPECT_EQ(first_difference(wrapped.ships, after.ships), "") << name;
    EXPECT_EQ(first_difference(wrapped.positions, after.positions), "") << name;
    const run_result listed = run_rimview({"list", dir, "2000", "2000", "1000"}, utf8);
    EXPECT_NE(listed.out.find(", 0 beyond the rim"), std::string::npos) << listed;

    const run_result missing = run_rimview({"list", dir + " нет"}, utf8);
    EXPECT_EQ(missing.exit_code, 2) << missing;
    EXPECT_NE(missing.err.find(name + " нет"), std::string::npos) << missing;
  }
}

TEST(Sample, NeverOverwritesAGame) {
  temp_dir d;
  universe u;
  write_file(d / "SHIP.HST", u.ship_file());
  const run_result r = run_rimview({"sample", d.path});
  EXPECT_EQ(r.exit_code, 1) << r;
  EXPECT_NE(r.err.find("exists"), std::string::npos) << r;
  EXPECT_EQ(read_file(d / "SHIP.HST"), u.ship_file());
  EXPECT_FALSE(file_exists(d / "shipxy.hst"));
}

// As mkdir -p: the folders above DIR are made too (a fresh C:\games), and
// the game in them is the one made anywhere else, with no other entry
// beside it. A folder that cannot be made is named with the reason.
TEST(Sample, MakesTheFoldersAboveIt) {
  temp_dir d;
  ASSERT_EQ(run_rimview({"sample", d / "flat", "--seed", "3"}).exit_code, 0);
  const run_result r = run_rimview({"sample", d / "a/b/c/game", "--seed", "3"});
  ASSERT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(files_in(d / "a/b/c/game").ships, files_in(d / "flat").ships);
  EXPECT_EQ(files_in(d / "a/b/c/game").positions, files_in(d / "flat").positions);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d / "a/b/c/game"))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ship.hst", "shipxy.hst"}));
  write_file(d / "plain", bytes{1});
  const run_result refused = run_rimview({"sample", d / "plain/game"});
  EXPECT_EQ(refused.exit_code, 1) << refused;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused;
  EXPECT_NE(refused.err.find("plain"), std::string::npos) << refused;
  EXPECT_EQ(read_file(d / "plain"), bytes{1});
}

// The preview of a sample, slot for slot, is what rimwrap then writes.
TEST(List, PreviewAgreesWithRimwrap) {
  temp_dir d;
  ASSERT_EQ(run_rimview({"sample", d.path, "--seed", "11"}).exit_code, 0);
  const game_files before = files_in(d);
  const run_result list = run_rimview({"list", d.path, "2000", "2000", "1000", "--csv"});
  ASSERT_EQ(list.exit_code, 0) << list;
  EXPECT_EQ(files_in(d).ships, before.ships) << "list changed ship.hst";

  const std::vector<std::string> lines = split_lines(list.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "slot,id,race,name,x,y,distance,beyond,new_x,new_y");
  std::map<int, std::pair<int, int>> moves;
  int occupied = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::vector<std::string> f = csv_fields(lines[i]);
    ASSERT_EQ(f.size(), 10u) << lines[i];
    ++occupied;
    if (f[7] == "1") moves[std::stoi(f[0])] = {std::stoi(f[8]), std::stoi(f[9])};
  }
  EXPECT_GT(occupied, 400);
  EXPECT_GT(moves.size(), 20u);

  ASSERT_EQ(run_rimwrap({d.path, "2000", "2000", "1000"}).exit_code, 0);
  const game_files after = files_in(d);
  for (int slot = 1; slot <= slot_count; ++slot) {
    const auto it = moves.find(slot);
    const std::size_t at = ship_header_size + static_cast<std::size_t>(slot - 1) * ship_size;
    if (it == moves.end()) {
      EXPECT_TRUE(std::equal(before.ships.begin() + long(at), before.ships.begin() + long(at + ship_size),
                             after.ships.begin() + long(at)))
          << "slot " << slot << " changed without being listed as beyond";
      continue;
    }
    EXPECT_EQ(ship_field(after.ships, slot, 13), it->second.first) << "slot " << slot;
    EXPECT_EQ(ship_field(after.ships, slot, 15), it->second.second) << "slot " << slot;
  }
  const run_outcome model = model_run(before, {"2000", "2000", "1000"});
  EXPECT_EQ(difference(model.files, after), "") << "rimwrap against the model of a pass";
  EXPECT_EQ(model.moved().size(), moves.size()) << "the preview against the model of a pass";

  const run_result again = run_rimview({"list", d.path, "2000", "2000", "1000"});
  EXPECT_EQ(again.exit_code, 0) << again;
  EXPECT_NE(again.out.find(std::to_string(occupied) + " occupied, 0 beyond the rim"), std::string::npos)
      << again;
}

TEST(List, ShowsNamesSafelyAndQuotesCsv) {
  temp_dir d;
  universe u;
  u.place(4, 100, 200);
  ship& s = u.ships[3];
  const char name[20] = {'A', ',', '"', 'b', '\\', '\x01', '\xE9', 'z', ' ', ' ',
                         ' ', ' ', ' ', ' ', ' ',  ' ',    ' ',    ' ', ' ', ' '};
  std::copy(name, name + 20, s.sName);
  u.write_to(d.path);
  const run_result table = run_rimview({"list", d.path});
  EXPECT_EQ(table.exit_code, 0) << table;
  EXPECT_NE(table.out.find("A,\"b\\\\\\x01\\xE9z "), std::string::npos) << table;
  EXPECT_NE(table.out.find("500 slots read, 1 occupied"), std::string::npos) << table;
  const run_result csv = run_rimview({"list", d.path, "--csv"});
  const std::vector<std::string> lines = split_lines(csv.out);
  ASSERT_EQ(lines.size(), 2u) << csv;
  const std::vector<std::string> f = csv_fields(lines[1]);
  ASSERT_EQ(f.size(), 6u) << lines[1];
  EXPECT_EQ(f[3], "A,\"b\\\\\\x01\\xE9z");
  EXPECT_EQ(f[4], "100");
}

// Ship names are the players' choice: a name a spreadsheet would run as a
// formula is written with a leading ', in the CSV only, and no number is
// touched, negative ones (which begin with '-') included.
TEST(List, CsvNamesOpenInASpreadsheetAsText) {
  struct name_case {
    const char* name;
    bool formula;
  };
  const name_case cases[] = {
      {"=HYPERLINK(\"x\",\"y\")", true},
      {"+1+2", true},
      {"-3", true},
      {"@SUM(A1)", true},
      {"=1,2", true},
      {"a=b", false},
      {"1-2", false},
      {"'quoted", false},
  };
  temp_dir d;
  universe u;
  int slot = 0;
  for (const name_case& c : cases) {
    ++slot;
    u.place(slot, static_cast<std::int16_t>(100 * slot), static_cast<std::int16_t>(-3000 - slot));
    ship& s = u.ships[static_cast<std::size_t>(slot - 1)];
    std::fill(std::begin(s.sName), std::end(s.sName), ' ');
    std::copy(c.name, c.name + std::strlen(c.name), s.sName);
  }
  u.write_to(d.path);

  const coord rim{0, 0, 1000, 0};
  const run_result csv = run_rimview({"list", d.path, "0", "0", "1000", "--csv"});
  ASSERT_EQ(csv.exit_code, 0) << csv;
  const run_result table = run_rimview({"list", d.path, "0", "0", "1000"});
  ASSERT_EQ(table.exit_code, 0) << table;
  const std::vector<std::string> lines = split_lines(csv.out);
  ASSERT_EQ(lines.size(), std::size(cases) + 1) << csv;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const name_case& c = cases[i];
    const std::vector<std::string> f = csv_fields(lines[i + 1]);
    ASSERT_EQ(f.size(), 10u) << lines[i + 1];
    EXPECT_EQ(f[3], (c.formula ? "'" : "") + std::string(c.name)) << lines[i + 1];
    const ship& s = u.ships[i];
    newcoord fin{};
    ASSERT_EQ(c_out_of_range(&rim, s.x, s.y, &fin), 1);
    EXPECT_EQ(f[4], std::to_string(s.x)) << lines[i + 1];
    EXPECT_EQ(f[5], std::to_string(s.y)) << lines[i + 1];
    EXPECT_EQ(f[7], "1") << lines[i + 1];
    EXPECT_EQ(f[8], std::to_string(fin.x)) << lines[i + 1];
    EXPECT_EQ(f[9], std::to_string(fin.y)) << lines[i + 1];
    EXPECT_NE(table.out.find(std::string("  ") + c.name), std::string::npos)
        << "the plain table shows the name as it is: " << c.name << "\n"
        << table;
  }
}

// The example in rimview(1) of a script that reads the CSV, taken from the
// page as it stands and run as a shell would, on ships whose names hold
// commas and quotes: it prints every ship that will move, and no other.
TEST(ManPage, CsvExampleReadsNamesWithCommas) {
  if (!target_is_this_build())
    GTEST_SKIP() << "skipped: the example is a Linux shell's, run with the native rimview";
  if (run_program_at("/bin/sh", {"-c", "command -v python3"}).exit_code != 0)
    GTEST_SKIP() << "skipped: no python3, which the example uses";
  const bytes page = read_file(RIMVIEW_MAN_PAGE);
  std::istringstream in(as_text(page));
  std::string script;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (!inside && line.rfind("rimview list /srv/games/orion 2000 2000 1000 \\-\\-csv | python3", 0) == 0)
      inside = true;
    if (!inside) continue;
    if (line == ".EE") break;
    script += line + "\n";
  }
  ASSERT_FALSE(script.empty()) << "no CSV reading example in " << RIMVIEW_MAN_PAGE;
  // From roff to what the reader types.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(aq", "'"}}) {
    for (std::size_t at; (at = script.find(from)) != std::string::npos;) script.replace(at, from.size(), to);
  }
  temp_dir d;
  const std::string game = d / "orion";
  script.replace(script.find("/srv/games/orion"), 16, game);

  const char* names[] = {"Smith, Jones", "A \"B\", C", "=1,2", "Plain", "Stays, inside"};
  universe u;
  for (int slot = 1; slot <= 5; ++slot) {
    u.place(slot * 7, static_cast<std::int16_t>(slot == 5 ? 2100 : 3000 + 10 * slot), 2000);
    ship& s = u.ships[static_cast<std::size_t>(slot * 7 - 1)];
    std::fill(std::begin(s.sName), std::end(s.sName), ' ');
    std::copy(names[slot - 1], names[slot - 1] + std::strlen(names[slot - 1]), s.sName);
  }
  mkdir(game.c_str(), 0755);
  u.write_to(game);
  std::string expected;
  const coord rim{2000, 2000, 1000, 0};
  for (int slot = 1; slot <= 5; ++slot) {
    const ship& s = u.ships[static_cast<std::size_t>(slot * 7 - 1)];
    newcoord fin{};
    if (c_out_of_range(&rim, s.x, s.y, &fin) != 1) continue;
    const std::string name = names[slot - 1];
    expected += std::to_string(slot * 7) + " " + (name[0] == '=' ? "'" : "") + name + " " +
                std::to_string(fin.x) + " " + std::to_string(fin.y) + "\n";
  }
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 4) << expected;

  run_options o;
  const std::string bin = std::filesystem::path(target().rimview).parent_path().string();
  o.env.push_back({"PATH", bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")});
  const run_result r = run_program_at("/bin/sh", {"-c", script}, o);
  EXPECT_EQ(r.exit_code, 0) << r << "\n" << script;
  EXPECT_EQ(r.out, expected) << script;
}

TEST(Map, IsWellFormedWithAMarkPerShipAndAnArrowPerMove) {
  temp_dir d;
  ASSERT_EQ(run_rimview({"sample", d.path}).exit_code, 0);
  const game_files before = files_in(d);
  const std::string svg = d / "map.svg";
  const run_result r = run_rimview({"map", d.path, "2000", "2000", "1000", "-o", svg});
  ASSERT_EQ(r.exit_code, 0) << r;
  EXPECT_EQ(files_in(d).ships, before.ships);
  EXPECT_EQ(files_in(d).positions, before.positions);

  const run_result list = run_rimview({"list", d.path, "2000", "2000", "1000", "--csv"});
  int occupied = -1, beyond = 0;
  for (const std::string& line : split_lines(list.out)) {
    ++occupied;
    if (occupied > 0 && csv_fields(line)[7] == "1") ++beyond;
  }
  const std::string text = as_text(read_file(svg));
  auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("class=\"ship\""), occupied);
  EXPECT_EQ(count("class=\"move\""), beyond);
  EXPECT_EQ(count("class=\"rim\""), 1);

  if (std::system("command -v xmllint >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "skipped the XML check: no xmllint";
  EXPECT_EQ(std::system(("xmllint --noout '" + svg + "'").c_str()), 0) << "xmllint rejects " << svg;
}

// map never writes over a file of the game: not under its own name, not
// under another case of it, not through a symbolic or a hard link, not the
// log before it exists. One line on stderr, exit code 1, nothing written.
// Outputs that only look alike are written.
TEST(Map, NeverWritesOverAFileOfTheGame) {
  enum setup { none, upper_case_game, no_log };
  const struct {
    const char* what;
    setup game;
    std::string out;                 // relative to the test's base directory
    std::string link_from, link_to;  // a symbolic link made first, if any
    std::string hard_from, hard_to;  // a hard link made first, if any
    std::optional<std::string> cwd;  // run there, with the game as "game"
    bool refused;
  } cases[] = {
      {"the ship file", none, "game/ship.hst", "", "", "", "", std::nullopt, true},
      {"the position file", none, "game/shipxy.hst", "", "", "", "", std::nullopt, true},
      {"the log", none, "game/rimwrap.log", "", "", "", "", std::nullopt, true},
      {"the ship file in upper case", none, "game/SHIP.HST", "", "", "", "", std::nullopt, true},
      {"the position file in mixed case", none, "game/ShipXY.Hst", "", "", "", "", std::nullopt, true},
      {"the log in upper case", none, "game/RIMWRAP.LOG", "", "", "", "", std::nullopt, true},
      {"an upper-case ship file as stored", upper_case_game, "game/SHIP.HST", "", "", "", "", std::nullopt,
       true},
      {"an upper-case ship file in lower case", upper_case_game, "game/ship.hst", "", "", "", "",
       std::nullopt, true},
      {"the log before it exists", no_log, "game/rimwrap.log", "", "", "", "", std::nullopt, true},
      {"a symbolic link to the ship file", none, "other/map.svg", "other/map.svg", "../game/ship.hst", "", "",
       std::nullopt, true},
      {"a hard link to the position file", none, "other/map.svg", "", "", "other/map.svg", "game/shipxy.hst",
       std::nullopt, true},
      {"a link to the log yet to be made: replaced, not followed", no_log, "other/map.svg", "other/map.svg",
       "../game/rimwrap.log", "", "", std::nullopt, false},
      {"the ship file through a linked directory", none, "other/g/ship.hst", "other/g", "../game", "", "",
       std::nullopt, true},
      {"the log by a dotted path", none, "game/./../game/rimwrap.log", "", "", "", "", std::nullopt, true},
      {"the ship file by a relative name", none, "ship.hst", "", "", "", "", "game", true},
      {"a picture beside the game", none, "game/map.svg", "", "", "", "", std::nullopt, false},
      {"a picture named like a game file", none, "game/ship.hst.svg", "", "", "", "", std::nullopt, false},
      {"a ship.hst of another directory", none, "other/ship.hst", "", "", "", "", std::nullopt, true},
      {"a SHIPXY.HST of another directory", none, "other/SHIPXY.HST", "", "", "", "", std::nullopt, true},
  };
  std::string not_applied;
  for (const auto& c : cases) {
    // Wine shows a Windows program a Unix symbolic link only as the file it
    // points to, so a link to nothing is nothing there.
    if (target_is_windows() && c.game == no_log && !c.link_from.empty()) {
      not_applied += std::string(not_applied.empty() ? "" : ", ") + c.what;
      continue;
    }
    temp_dir base;
    ASSERT_EQ(mkdir((base / "game").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((base / "other").c_str(), 0755), 0);
    universe u;
    u.place(1, 3100, 2000);
    const bool upper = c.game == upper_case_game;
    write_file(base / (upper ? "game/SHIP.HST" : "game/ship.hst"), u.ship_file());
    write_file(base / (upper ? "game/SHIPXY.HST" : "game/shipxy.hst"), u.shipxy_file());
    if (c.game != no_log) write_file(base / "game/rimwrap.log", bytes{'l', 'o', 'g', '\n'});
    if (!c.link_from.empty()) {
      ASSERT_EQ(symlink(c.link_to.c_str(), (base / c.link_from).c_str()), 0) << c.what;
    }
    if (!c.hard_from.empty()) {
      ASSERT_EQ(link((base / c.hard_to).c_str(), (base / c.hard_from).c_str()), 0) << c.what;
    }
    auto snapshot = [&] {
      std::map<std::string, bytes> files;
      for (const char* name : {"SHIP.HST", "SHIPXY.HST", "ship.hst", "shipxy.hst", "rimwrap.log"})
        if (file_exists(base / "game/" + name)) files[name] = read_file(base / "game/" + name);
      return files;
    };
    const auto before = snapshot();
    const bool out_existed = file_exists(base / c.out);

    const std::string dir = c.cwd ? "." : base / "game";
    const std::optional<std::string> cwd = c.cwd ? std::optional(base / *c.cwd) : std::nullopt;
    const run_result r =
        run_rimview({"map", dir, "2000", "2000", "1000", "-o", c.cwd ? c.out : base / c.out}, in_dir(cwd));
    if (!c.refused) {
      EXPECT_EQ(r.exit_code, 0) << c.what << r;
      EXPECT_NE(as_text(read_file(base / c.out)).find("<svg"), std::string::npos) << c.what;
      struct stat st;
      EXPECT_TRUE(lstat((base / c.out).c_str(), &st) == 0 && S_ISREG(st.st_mode)) << c.what << ": not a file";
      EXPECT_EQ(snapshot(), before) << c.what;
      EXPECT_FALSE(c.game == no_log && file_exists(base / "game/rimwrap.log")) << c.what << ": link followed";
      continue;
    }
    EXPECT_EQ(r.exit_code, 1) << c.what << r;
    EXPECT_EQ(r.out, "") << c.what << r;
    EXPECT_EQ(r.err.rfind("rimview: will not write the map over ", 0), 0u) << c.what << r;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.what << r;
    EXPECT_EQ(snapshot(), before) << c.what << ": a game file changed";
    if (!out_existed) {
      EXPECT_FALSE(file_exists(base / c.out)) << c.what << ": the output was created";
    }
    EXPECT_FALSE(c.game == no_log && file_exists(base / "game/rimwrap.log")) << c.what;
  }
  if (!not_applied.empty())
    GTEST_SKIP() << "skipped under " << launcher_name() << " after the other cases: " << not_applied
                 << " (Wine shows a Windows program no link that points to nothing)";
}

TEST(Errors, EachWithItsMessageAndExitCode) {
  temp_dir d;
  universe u;
  u.write_to(d.path);
  temp_dir short_game;
  bytes ships = u.ship_file();
  ships.resize(2 + 107 * 10 + 5);
  write_file(short_game / "ship.hst", ships);
  write_file(short_game / "shipxy.hst", u.shipxy_file());
  temp_dir no_xy;
  write_file(no_xy / "ship.hst", u.ship_file());

  // `not_in_stderr`: the usage of another command, which would mislead.
  const struct {
    std::vector<std::string> args;
    int code;
    std::string in_stderr;
    std::string not_in_stderr = "";
  } cases[] = {
      {{}, 1, "usage: rimview COMMAND"},
      {{"frobnicate"}, 1, "unknown command 'frobnicate'"},
      {{"frobnicate", "--bogus"}, 1, "unknown command 'frobnicate'", "usage: rimview sample"},
      {{"frobnicate", "-o"}, 1, "usage: rimview COMMAND", "-o needs a value"},
      {{"list"}, 1, "list needs DIR"},
      {{"list", d.path, "12abc", "0", "10"}, 1, "bad X '12abc'"},
      {{"list", d.path, "0", "40000", "10"}, 1, "bad Y '40000'"},
      {{"list", d.path, "0", "0", "-5"}, 1, "bad RADIUS '-5'"},
      // More digits than 32 bits hold (long on Windows), and than 64 bits.
      {{"list", d.path, "999999999999", "0", "10"}, 1, "bad X '999999999999'"},
      {{"list", d.path, "0", "-999999999999", "10"}, 1, "bad Y '-999999999999'"},
      {{"list", d.path, "0", "0", "99999999999999999999999"}, 1, "bad RADIUS '99999999999999999999999'"},
      {{"list", d.path, "0", "0", "+-5"}, 1, "bad RADIUS '+-5'"},
      {{"map", d.path, "999999999999", "0", "10", "-o", d / "m.svg"}, 1, "bad X '999999999999'"},
      {{"sample", d / "new", "--seed", "999999999999"}, 1, "bad seed '999999999999'"},
      {{"list", d.path, "--wide"}, 1, "unknown option --wide", "usage: rimview sample"},
      {{"map", d.path, "0", "0", "10"}, 1, "map needs DIR X Y RADIUS and -o FILE.svg"},
      {{"map", d.path, "0", "0", "10", "-o"}, 1, "-o needs a value"},
      {{"sample", d.path, "--seed", "x"}, 1, "bad seed 'x'"},
      {{"list", d / "missing"}, 2, "no such directory"},
      {{"list", d / "ship.hst"}, 2, "ship.hst: not a directory"},
      // "--" ends the options: what follows is a directory, a number or a
      // name, never an option.
      {{"list", "--", "--help"}, 2, "--help: no such directory"},
      {{"list", "--", d.path, "0", "0", "-5"}, 1, "bad RADIUS '-5'"},
      {{"list", d.path, "--", "--csv"}, 1, "list needs DIR, and X Y RADIUS for a rim"},
      {{"list", no_xy.path}, 2, "shipxy.hst: No such file or directory"},
      {{"list", short_game.path}, 2, "ship.hst: holds only 10 complete records of 500"},
      {{"map", short_game.path, "0", "0", "1", "-o", short_game / "m.svg"},
       2,
       "holds only 10 complete records"},
  };
  for (const auto& c : cases) {
    const run_result r = run_rimview(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r;
    EXPECT_NE(r.err.find(c.in_stderr), std::string::npos) << "expected in stderr: " << c.in_stderr << r;
    if (!c.not_in_stderr.empty()) {
      EXPECT_EQ(r.err.find(c.not_in_stderr), std::string::npos) << "not expected: " << c.not_in_stderr << r;
    }
    if (c.code == 1) {
      EXPECT_EQ(r.out, "") << r;
    }
  }
  EXPECT_FALSE(file_exists(d / "m.svg"));
  EXPECT_FALSE(file_exists(d / "new/ship.hst"));
  // A short file is listed up to its last whole record.
  const run_result r = run_rimview({"list", short_game.path});
  EXPECT_NE(r.out.find("10 slots read"), std::string::npos) << r;
  EXPECT_EQ(read_file(short_game / "ship.hst"), ships);
}

// An argument or path echoed in a message shows its control bytes as \xHH,
// so that a name cannot drive the terminal or split a message in two: for
// a directory, an output file, a seed, a command and an option, each of
// list, map and sample. The message is the first line of standard error
// (a usage error adds the usage after it) and nothing on it is a control.
TEST(Errors, ArgumentsAreShownWithoutControlBytes) {
  temp_dir d;
  universe u;
  std::filesystem::create_directory(d / "game");
  u.write_to(d / "game");
  write_file(d / "file", bytes{1});
  const std::string bad = "e\x1b]0;x\x07\n\r\x7f";
  const std::string shown = "e\\x1B]0;x\\x07\\x0A\\x0D\\x7F";
  const struct {
    std::vector<std::string> args;
    int code;
    bool usage;
  } cases[] = {
      {{"list", d / bad}, 2, false},
      {{"list", d / "game", bad, "0", "1"}, 1, true},
      {{"map", d / bad, "0", "0", "1", "-o", d / "m.svg"}, 2, false},
      {{"map", d / "game", "0", "0", "1", "-o", d / (bad + "/m.svg")}, 1, false},
      {{"map", d / "game", "0", "0", "1", "-o", d / ("game/" + bad + "/.")}, 1, false},
      {{"sample", d / ("file/" + bad)}, 1, false},
      {{"sample", d / "new", "--seed", bad}, 1, true},
      {{bad, d / "game"}, 1, true},
      {{"list", d / "game", "--" + bad}, 1, true},
  };
  for (const auto& c : cases) {
    const run_result r = run_rimview(c.args);
    EXPECT_EQ(r.exit_code, c.code) << r;
    const std::string first = r.err.substr(0, r.err.find('\n'));
    EXPECT_NE(first.find(shown), std::string::npos) << "expected " << shown << " in the first line" << r;
    if (!c.usage) {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r;
    }
    for (std::size_t i = 0; i < r.err.size(); ++i) {
      const auto b = static_cast<unsigned char>(r.err[i]);
      const bool line_end = b == '\n' || (b == '\r' && i + 1 < r.err.size() && r.err[i + 1] == '\n');
      EXPECT_FALSE((b < 0x20 || b == 0x7f) && !line_end) << "byte " << int(b) << " at " << i << r;
    }
    EXPECT_EQ(r.out, "") << r;
  }
  EXPECT_FALSE(file_exists(d / "new"));
}

TEST(Help, EveryCommandHasHelpAndThereIsAVersion) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"list", "--help"}, {"map", "--help"}, {"sample", "--help"}}) {
    const run_result r = run_rimview(args);
    EXPECT_EQ(r.exit_code, 0) << r;
    EXPECT_NE(r.out.find("usage: rimview"), std::string::npos) << r;
  }
  // After "--" even a directory whose name begins with "-" is a directory.
  temp_dir work;
  const run_result made = run_rimview({"sample", "--", "-game"}, in_dir(work.path));
  EXPECT_EQ(made.exit_code, 0) << made;
  const run_result listed = run_rimview({"list", "--", "-game"}, in_dir(work.path));
  EXPECT_EQ(listed.exit_code, 0) << listed;
  EXPECT_NE(listed.out.find("500 slots read"), std::string::npos) << listed;
  const run_result v = run_rimview({"--version"});
  EXPECT_EQ(v.exit_code, 0) << v;
  EXPECT_EQ(v.out, target_text("rimview 1.0\n"));
}

}  // namespace
