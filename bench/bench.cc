// Times whole runs of rimwrap on complete games, nobody moved and all 500
// moved, beside a bare program that only reads both files (bare read), the
// same that also rewrites the 500 record pairs in place (bare rewrite,
// bench/bare_read.c with "rewrite"), and the same making every write and
// sync of a durable run (with "durable": the floor of a run that must
// survive a power cut), and reports the ratios against their goals (1.3,
// 2 and 1.2), the system calls per run and
// the peak memory with and without a 100 MB tail after slot 500; and what
// the syncs that make a run durable cost there: the same rewrite in this
// process with and without the syncs a run makes (the emptied log, shipxy.hst
// once, ship.hst twice, the log at the end).
//
//   rimwrap_bench [RUNS] [DIR]
//
// The games are made in a new directory under DIR (default: the system's
// temporary directory), so that the file system there is the one measured.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "number_args.h"
#include "records.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// A complete game: 500 occupied ships at `x`, `y`, or with `spread`
// spread over a square of that side from there, each in its own direction.
void write_game(const fs::path& dir, std::int16_t x, std::int16_t y, std::size_t tail, int spread = 1) {
  std::vector<ship> ships(slot_count, ship{});
  std::vector<shipxy> positions;
  for (int i = 1; i <= slot_count; ++i) {
    ship& s = ships[static_cast<std::size_t>(i - 1)];
    s.id = static_cast<std::int16_t>(i);
    s.race = static_cast<std::int16_t>(1 + i % 11);
    s.x = static_cast<std::int16_t>(x + (i * 37) % spread);
    s.y = static_cast<std::int16_t>(y + (i * 91) % spread);
    positions.push_back(shipxy{s.x, s.y, s.race, 100});
  }
  bytes ship_file = ship_file_image(slot_count, ships);
  ship_file.resize(ship_file.size() + tail, 0xAB);
  const bytes xy = shipxy_file_image(positions);
  std::ofstream(dir / "ship.hst", std::ios::binary)
      .write(reinterpret_cast<const char*>(ship_file.data()), static_cast<std::streamsize>(ship_file.size()));
  std::ofstream(dir / "shipxy.hst", std::ios::binary)
      .write(reinterpret_cast<const char*>(xy.data()), static_cast<std::streamsize>(xy.size()));
}

struct sample {
  double seconds;
  long max_rss_kb;
  int status;
};

sample run_once(const std::vector<std::string>& cmd) {
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  const auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double>(t1 - t0).count(), ru.ru_maxrss,
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The median wall time of `runs` runs, with `prepare` before each.
double median_seconds(const std::vector<std::string>& cmd, int runs, void (*prepare)(const fs::path&),
                      const fs::path& dir) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    if (prepare) prepare(dir);
    const sample s = run_once(cmd);
    if (s.status != 0) {
      std::fprintf(stderr, "%s exited with %d\n", cmd[0].c_str(), s.status);
      std::exit(1);
    }
    t.push_back(s.seconds);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The median ratio of a's time to b's, the two run in turn on a game
// prepared anew before each, so that the machine's drift (a shared disk's
// syncs above all) falls on both alike.
double median_ratio(const std::vector<std::string>& a, const std::vector<std::string>& b, int runs,
                    void (*prepare)(const fs::path&), const fs::path& dir) {
  std::vector<double> r;
  for (int i = 0; i < runs; ++i) {
    prepare(dir);
    const sample sa = run_once(a);
    prepare(dir);
    const sample sb = run_once(b);
    if (sa.status != 0 || sb.status != 0) {
      std::fprintf(stderr, "%s exited with %d, %s with %d\n", a[0].c_str(), sa.status, b[0].c_str(),
                   sb.status);
      std::exit(1);
    }
    r.push_back(sa.seconds / sb.seconds);
  }
  std::sort(r.begin(), r.end());
  return r[r.size() / 2];
}

// System calls of one run, counted by strace; -1 where strace is missing.
long syscalls(const std::vector<std::string>& cmd, const fs::path& scratch) {
  const fs::path out = scratch / "strace.out";
  std::string line = "strace -qq -o " + out.string();
  for (const std::string& a : cmd) line += " '" + a + "'";
  line += " >/dev/null 2>&1";
  if (std::system(line.c_str()) != 0) return -1;
  std::ifstream in(out);
  long n = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("+++", 0) != 0 && l.rfind("---", 0) != 0) ++n;
  }
  return n;
}

// The rewrite of a run that moves all 500 ships, made in this process on
// the game in `dir`: every position record, every ship record twice (its
// two steps), and, with `durable`, the fdatasync calls a run makes between
// and around them. The median of `runs` in seconds.
double rewrite_seconds(const fs::path& dir, int runs, bool durable) {
  std::vector<double> t;
  std::uint8_t ship_buf[ship_file_used], xy_buf[shipxy_file_used];
  for (int i = 0; i < runs; ++i) {
    const int s = open((dir / "ship.hst").c_str(), O_RDWR);
    const int x = open((dir / "shipxy.hst").c_str(), O_RDWR);
    const int log = open((dir / "rimwrap.log").c_str(), O_WRONLY | O_CREAT, 0666);
    if (s < 0 || x < 0 || log < 0 || pread(s, ship_buf, sizeof ship_buf, 0) != ssize_t{sizeof ship_buf} ||
        pread(x, xy_buf, sizeof xy_buf, 0) != ssize_t{sizeof xy_buf}) {
      std::fprintf(stderr, "the game in %s cannot be read\n", dir.c_str());
      std::exit(1);
    }
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = ftruncate(log, 0) == 0 && (!durable || fdatasync(log) == 0);
    for (int k = 0; ok && k < slot_count; ++k) ok = pwrite(x, xy_buf + 8 * k, 8, 8 * k) == 8;
    ok = ok && (!durable || fdatasync(x) == 0);
    for (int step = 0; step < 2; ++step) {
      for (int k = 0; ok && k < slot_count; ++k)
        ok = pwrite(s, ship_buf + 2 + 107 * k, 107, 2 + 107 * k) == 107;
      ok = ok && (!durable || fdatasync(s) == 0);
    }
    ok = ok && write(log, "done\n", 5) == 5 && (!durable || fdatasync(log) == 0);
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    close(s);
    close(x);
    close(log);
    if (!ok) {
      std::fprintf(stderr, "the rewrite in %s failed\n", dir.c_str());
      std::exit(1);
    }
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Every ship beyond the rim of radius 1000 about (2000, 2000), each in a
// direction of its own, so that the geometry is not the same 500 times.
void all_beyond(const fs::path& dir) { write_game(dir, 9000, 9000, 0, 2000); }

}  // namespace

int main(int argc, char** argv) {
  // RUNS is read strictly: a mistyped count is an error, not a run of 0.
  const auto runs_read = argc > 1 ? parse_number(argv[1], 1, 1000000) : 200;
  if (!runs_read) {
    std::fprintf(stderr, "rimwrap_bench: bad RUNS '%s': expected a whole number from 1 to 1000000\n",
                 argv[1]);
    return 2;
  }
  const int runs = static_cast<int>(*runs_read);
  const fs::path self = fs::canonical("/proc/self/exe").parent_path();
  const std::string rimwrap = (self / "rimwrap").string();
  const std::string bare = (self / "bare_read").string();
  const fs::path parent = argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path();
  const fs::path dir = parent / ("rimwrap-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string d = dir.string();

  std::printf("rimwrap benchmark in %s, %d runs each, median wall time of whole processes\n\n", d.c_str(),
              runs);

  write_game(dir, 2000, 2000, 0);
  const std::vector<std::string> wrap = {rimwrap, d, "2000", "2000", "1000"};
  const double nobody = median_seconds(wrap, runs, nullptr, dir);
  const double bare_read = median_seconds({bare, d}, runs, nullptr, dir);
  const double bare_log = median_seconds({bare, d, "log"}, runs, nullptr, dir);
  const long calls_nobody = syscalls(wrap, dir);
  const long calls_bare = syscalls({bare, d}, dir);
  std::printf("nobody moved:  rimwrap %8.1f us   bare read    %8.1f us   ratio %.2f (goal at most 1.30)\n",
              nobody * 1e6, bare_read * 1e6, nobody / bare_read);
  std::printf("               bare read that also empties and writes a log %8.1f us   ratio %.2f\n",
              bare_log * 1e6, nobody / bare_log);

  const double all = median_seconds(wrap, runs, all_beyond, dir);
  const double bare_rewrite = median_seconds({bare, d, "rewrite"}, runs, all_beyond, dir);
  all_beyond(dir);
  const long calls_all = syscalls(wrap, dir);
  // The benchmark's ships have no warp or waypoint to clear, so a durable
  // run writes each ship record once.
  const double bare_durable = median_seconds({bare, d, "durable"}, runs, all_beyond, dir);
  const double durable_ratio = median_ratio(wrap, {bare, d, "durable"}, runs, all_beyond, dir);
  std::printf("all 500 moved: rimwrap %8.1f us   bare rewrite %8.1f us   ratio %.2f (goal at most 2.00)\n",
              all * 1e6, bare_rewrite * 1e6, all / bare_rewrite);
  std::printf(
      "               bare rewrite with a durable run's writes and syncs %8.1f us   ratio %.2f; "
      "median ratio of %d pairs run in turn %.2f (goal at most 1.20)\n",
      bare_durable * 1e6, all / bare_durable, runs, durable_ratio);

  all_beyond(dir);
  const int sync_runs = std::max(5, runs / 10);
  const double plain = rewrite_seconds(dir, sync_runs, false);
  const double durable = rewrite_seconds(dir, sync_runs, true);
  std::printf(
      "the syncs:     the rewrite of a run that moves all 500, without syncs %8.1f us, with them %8.1f us\n",
      plain * 1e6, durable * 1e6);
  // The durable floor above is the ratio that counts; this says what the
  // syncs themselves cost.
  std::printf("               five fdatasync calls %.1f us\n\n", (durable - plain) * 1e6);

  if (calls_nobody >= 0) {
    std::printf("\nsystem calls:  rimwrap nobody moved %ld, all moved %ld; bare read %ld\n", calls_nobody,
                calls_all, calls_bare);
    std::printf("               per rewritten slot, both files together: %.2f (goal at most 4)\n",
                static_cast<double>(calls_all - calls_nobody) / slot_count);
  } else {
    std::printf("\nsystem calls:  not counted (strace is not installed)\n");
  }

  write_game(dir, 2000, 2000, 0);
  const long rss_plain = run_once(wrap).max_rss_kb;
  write_game(dir, 2000, 2000, 100u << 20);
  const long rss_tail = run_once(wrap).max_rss_kb;
  std::printf("peak memory:   complete files %ld KiB, with a 100 MB tail after slot 500 %ld KiB\n", rss_plain,
              rss_tail);

  fs::remove_all(dir);
  return 0;
}
