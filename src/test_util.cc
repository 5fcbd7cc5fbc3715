/*
 * Runs the programs under test as child processes, captures their output, and builds the game
 * files they work on. target() settles once, from the environment or the built-in paths, which
 * programs are meant and whether they are Windows ones; the path, text and exit code helpers all
 * follow that answer. A run goes from run_rimwrap, run_rimview or run_rimwrap_faulty through
 * run_program, which may repeat a failed Wine start, to run_program_once, which forks and collects
 * the result. run_program_at takes the same way without launcher or path conversion. A universe
 * holds ships and positions in memory until write_to puts both files in a directory.
 */
#include "test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

temp_dir::temp_dir() {
  // An empty TMPDIR counts as unset; otherwise the pattern would start at the root of the file
  // system.
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/rimwrap-test-XXXXXX";
  // mkdtemp writes the chosen name over the X characters in place, so path may be taken from the
  // pattern only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path = pattern;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // The overload with an error code keeps the destructor from throwing; a directory that cannot be
  // removed is left behind silently.
  std::filesystem::remove_all(path, ec);
}

// A file that cannot be opened gives no error but empty bytes, the same as an empty file;
// file_exists tells the two apart.
bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const bytes& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a symbolic link counts as existing even when its target is
  // gone, and so does a directory.
  return lstat(path.c_str(), &st) == 0;
}

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

universe::universe() : ships(slot_count, ship{}), positions(slot_count, shipxy{}) {
  // Empty slots still carry bytes of their own, so that a stray write to
  // one of them shows.
  for (int i = 0; i < slot_count; ++i) {
    ships[i].id = static_cast<std::int16_t>(i + 1);
    // The coordinates carry the index: index 3 gets 9003 and -9003, here and in positions, so both
    // tables agree on an empty slot.
    ships[i].x = static_cast<std::int16_t>(9000 + i);
    ships[i].y = static_cast<std::int16_t>(-9000 - i);
    ships[i].warp = 9;
    ships[i].mCredits = static_cast<std::int16_t>(i * 7);
    positions[i].x = static_cast<std::int16_t>(9000 + i);
    positions[i].y = static_cast<std::int16_t>(-9000 - i);
    positions[i].mass = static_cast<std::int16_t>(100 + i);
  }
}

// Fills one slot in both tables. Slots count from 1 while the vectors count from 0, so slot must
// be at least 1.
void universe::place(int slot, std::int16_t x, std::int16_t y, std::int16_t race) {
  ship& s = ships[static_cast<std::size_t>(slot - 1)];
  auto v = static_cast<std::int16_t>(slot * 31);
  // Each field first gets a value made from the slot and its own offset, so that swapped or
  // shifted fields show. This has to come before the fixed values below, which it would overwrite.
  for_each_field(s, [&](std::size_t offset, auto& field) {
    if constexpr (sizeof field == 2) {
      // For slot 3 and a field at offset 4 this gives 93 + 4 = 97.
      field = static_cast<std::int16_t>(v + static_cast<std::int16_t>(offset));
    } else {
      // Fields of another size are filled byte by byte: in slot 1 the first two bytes are 123 and
      // 136, the second already above the ASCII range.
      for (std::size_t k = 0; k < sizeof field; ++k) field[k] = static_cast<char>(0x7A + slot + k * 13);
    }
  });
  s.id = static_cast<std::int16_t>(slot);
  s.race = race;
  s.x = x;
  s.y = y;
  s.warp = 7;
  s.dxWaypoint = -12;
  s.dyWaypoint = 34;
  s.friendlyCode[1] = '\0';  // no terminating zero is assumed, embedded ones pass
  // The first and last name bytes lie outside ASCII, so code that treats the name as plain text or
  // as signed numbers is put to the test.
  s.sName[0] = static_cast<char>(0xFF);
  s.sName[19] = static_cast<char>(0x80);
  // The two ends of the 16-bit range; they must come through unchanged.
  s.fuel = -32768;
  s.mCredits = 32767;
  shipxy& p = positions[static_cast<std::size_t>(slot - 1)];
  p = shipxy{x, y, race, static_cast<std::int16_t>(slot + 1000)};
}

bytes universe::ship_file() const {
  // The tail follows the records, so a test can give the file extra bytes at its end.
  bytes out = ship_file_image(nsh, ships);
  out.insert(out.end(), ship_tail.begin(), ship_tail.end());
  return out;
}

bytes universe::shipxy_file() const {
  bytes out = shipxy_file_image(positions);
  out.insert(out.end(), shipxy_tail.begin(), shipxy_tail.end());
  return out;
}

void universe::write_to(const std::string& dir) const {
  write_file(dir + "/ship.hst", ship_file());
  write_file(dir + "/shipxy.hst", shipxy_file());
}

namespace {

// Any run of white space separates words and quotes have no meaning; an empty text gives no words,
// hence no launcher.
std::vector<std::string> split_at_blanks(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string from_env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? v : fallback;
}

// Made absolute once, so that a test that runs the program in another
// working directory still finds it.
std::string program_from_env(const char* name, const char* fallback) {
  // A relative path is resolved against the working directory at the moment of the call, which is
  // the first call of target().
  return std::filesystem::absolute(from_env(name, fallback)).string();
}

bool ends_with(const std::string& s, const std::string& tail) {
  // The size test must come first, as the subtraction would wrap around for a tail longer than the
  // text.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Read once, at the first use: the message constants of the header need it
// while the test program starts.
const test_target& target() {
  static const test_target t = [] {
    test_target r;
    r.launcher = split_at_blanks(from_env("RIMWRAP_TEST_LAUNCHER", ""));
    r.rimwrap = program_from_env("RIMWRAP_TEST_RIMWRAP", RIMWRAP_BIN);
    r.rimview = program_from_env("RIMWRAP_TEST_RIMVIEW", RIMVIEW_BIN);
    // The faulty build beside the tests only goes with the programs beside
    // them.
    const bool others = !from_env("RIMWRAP_TEST_RIMWRAP", "").empty() || !r.launcher.empty();
    if (!from_env("RIMWRAP_TEST_RIMWRAP_FAULTY", "").empty() || !others)
      r.rimwrap_faulty = program_from_env("RIMWRAP_TEST_RIMWRAP_FAULTY", RIMWRAP_FAULTY_BIN);
    // Decided by the file name alone, so it needs rimwrap to be set first.
    r.windows = ends_with(r.rimwrap, ".exe");
    return r;
  }();
  return t;
}

bool target_is_windows() { return target().windows; }

bool wine_failed_to_start(const std::string& err) {
  return err.find("wine: failed to map the shared user data") != std::string::npos;
}

bool target_is_this_build() {
  // The paths are compared as text: the same program reached by another spelling counts as another
  // build.
  return target().launcher.empty() && target().rimwrap == std::filesystem::absolute(RIMWRAP_BIN).string() &&
         target().rimview == std::filesystem::absolute(RIMVIEW_BIN).string();
}

std::string launcher_name() {
  std::string name;
  for (const std::string& w : target().launcher) name += (name.empty() ? "" : " ") + w;
  return name;
}

// Wine maps the drive Z: to the root of the Linux file system.
std::string target_path(const std::string& path) {
  // Only arguments that start with a slash are converted, so options and numbers pass unchanged:
  // "/tmp/game" becomes "Z:\tmp\game" and "2000" stays.
  if (!target_is_windows() || path.empty() || path[0] != '/') return path;
  std::string out = "Z:";
  for (const char c : path) out += c == '/' ? '\\' : c;
  return out;
}

// Turns expected text into what a Windows program prints: "a\n" becomes "a\r\n". Pass text with
// bare line feeds, since an existing carriage return would be doubled.
std::string target_text(const std::string& text) {
  if (!target_is_windows()) return text;
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::ostream& operator<<(std::ostream& os, const run_result& r) {
  os << "\ncommand: " << r.program;
  for (const std::string& a : r.args) os << " '" << a << "'";
  os << "\nexit status: " << r.exit_code << "\nstdout: [" << r.out << "]\nstderr: [" << r.err << "]\n";
  return os;
}

namespace {

// Runs the program, as the program under test (under the launcher, with
// its paths) when `is_target`; the result shows the command as it was given
// to the system.
run_result run_program_once(const std::string& program, const std::vector<std::string>& args,
                            const run_options& options, bool is_target) {
  std::vector<std::string> target_args;
  for (const std::string& a : args) target_args.push_back(is_target ? target_path(a) : a);
  const std::vector<std::string> launcher = is_target ? target().launcher : std::vector<std::string>{};
  // The child must leave by exec or _exit only: a normal return would run this object's destructor
  // there and delete the files the parent is about to read.
  temp_dir io;
  const std::string out_path = io / "stdout";
  const std::string err_path = io / "stderr";
  run_result result;
  result.program = launcher.empty() ? program : launcher_name() + " " + program;
  result.args = target_args;

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Opened before the change of directory below, because the paths are relative when TMPDIR is.
    // A failed preparation shows up as exit status 125, a failed exec as 126.
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (options.cwd && chdir(options.cwd->c_str()) != 0) _exit(125);
    if (options.file_size_limit) {
      // The limit also covers the files that catch the output. Exceeding it raises SIGXFSZ, which
      // by default ends the program and so gives exit code -1.
      const rlimit lim{*options.file_size_limit, *options.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(125);
    }
    // Added to the inherited environment. An existing value is replaced, so of two entries with
    // one name the later wins.
    for (const auto& [name, value] : options.env)
      if (setenv(name.c_str(), value.c_str(), 1) != 0) _exit(125);
    std::vector<char*> argv;
    for (const std::string& w : launcher) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : target_args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Looks the first word up in PATH when it has no slash, so a launcher can be named by its bare
    // name. It returns only on failure.
    execvp(argv[0], argv.data());
    _exit(126);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // Death by any signal becomes -1, which killed_by_fault_hook relies on.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = as_text(read_file(out_path));
  result.err = as_text(read_file(err_path));
  return result;
}

// Wine now and then fails to start a program at all, before any of it
// runs, when the address it wants for the shared user data is taken
// ("failed to map the shared user data"). Its error channel for memory is
// kept on to see that, and such a start is tried again: nothing of the
// program ran.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const run_options& options, bool is_target) {
  if (!is_target || !target_is_windows()) return run_program_once(program, args, options, is_target);
  run_options o = options;
  // Appended last, so it overrides a WINEDEBUG given by the caller; without this channel
  // wine_failed_to_start would have nothing to find.
  o.env.emplace_back("WINEDEBUG", "-all,err+virtual");
  for (int attempt = 1;; ++attempt) {
    run_result r = run_program_once(program, args, o, is_target);
    // The fifth result is returned whatever it is, so a lasting failure reaches the test with its
    // error text.
    if (attempt == 5 || !wine_failed_to_start(r.err)) return r;
  }
}

}  // namespace

run_result run_rimwrap(const std::vector<std::string>& args, const run_options& options) {
  return run_program(target().rimwrap, args, options, true);
}

run_result run_rimview(const std::vector<std::string>& args, const run_options& options) {
  return run_program(target().rimview, args, options, true);
}

run_result run_rimwrap_faulty(const std::vector<std::string>& args, const std::string& instruction,
                              run_options options) {
  if (target().rimwrap_faulty.empty()) throw std::runtime_error(faulty_unavailable());
  // The options are taken by value, so this entry stays out of the caller's copy.
  options.env.emplace_back("RIMWRAP_FAULT", instruction);
  return run_program(target().rimwrap_faulty, args, options, true);
}

// Doubles as a test: an empty answer means the faulty build can be run.
std::string faulty_unavailable() {
  return target().rimwrap_faulty.empty()
             ? "the programs under test are another build and RIMWRAP_TEST_RIMWRAP_FAULTY names no "
               "fault-hook build of theirs"
             : "";
}

bool killed_by_fault_hook(const run_result& r) {
  return target_is_windows() ? r.exit_code == 137 : r.exit_code == -1;
}

run_result run_program_at(const std::string& program, const std::vector<std::string>& args,
                          const run_options& options) {
  return run_program(program, args, options, false);
}

// Gives an empty text for equal contents. The common part is compared first: {1,2,3} against {1,9}
// reports offset 1, while {1,2,3} against {1,2} reports only the lengths.
std::string first_difference(const bytes& expected, const bytes& actual) {
  const std::size_t n = std::min(expected.size(), actual.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (expected[i] != actual[i]) {
      std::ostringstream os;
      os << "first difference at offset " << i << ": expected byte " << int(expected[i]) << ", got "
         << int(actual[i]) << " (lengths " << expected.size() << " and " << actual.size() << ")";
      return os.str();
    }
  }
  if (expected.size() != actual.size()) {
    std::ostringstream os;
    os << "lengths differ: expected " << expected.size() << ", got " << actual.size();
    return os.str();
  }
  return "";
}
