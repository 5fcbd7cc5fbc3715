// rimview's output files: the order that makes them durable, and that a
// failure at any step leaves nothing behind.
#include "output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "disk_memory.h"

namespace {

// A table above the memory disk that records the calls that make or name
// files, as "create_new x", "sync x" and so on, and makes call number
// `fail_at` (from 0) fail as the system would, doing nothing. Every other
// function forwards to the memory disk's table, `memory`.
struct recorder : disk_layer {
  disk_interface memory;
  std::vector<std::string> calls;
  int fail_at = -1;
  disk_interface table;

  // Records a call; false when this one is to fail.
  bool record(const std::string& call) {
    calls.push_back(call);
    return static_cast<int>(calls.size()) - 1 != fail_at;
  }
};
recorder& of(void* context) { return layer_of<recorder>(context); }

bool rec_create_new(void* c, const std::string& path, disk_file& f) {
  return of(c).record("create_new " + path) && of(c).below->create_new(of(c).below->context, path, f);
}
std::size_t rec_write_at(void* c, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                         std::size_t n) {
  if (!of(c).record("write_at " + f.name)) return 0;
  return of(c).below->write_at(of(c).below->context, f, offset, bytes, n);
}
bool rec_sync(void* c, disk_file& f) { return of(c).record("sync " + f.name); }
bool rec_close(void* c, disk_file& f) {
  const bool ok = of(c).record("close " + f.name);
  return of(c).below->close(of(c).below->context, f) && ok;  // closed even when it reports a failure
}
bool rec_rename(void* c, const std::string& from, const std::string& to, bool replace) {
  return of(c).record("rename " + from + " " + to + (replace ? " replace" : "")) &&
         of(c).below->rename(of(c).below->context, from, to, replace);
}
bool rec_sync_directory(void* c, const std::string& dir) { return of(c).record("sync_directory " + dir); }
bool rec_make_directory(void* c, const std::string& path) {
  return of(c).record("make_directory " + path) && of(c).below->make_directory(of(c).below->context, path);
}
// The failure made on purpose reads as an I/O error.
std::string rec_error_text(void* c) {
  return of(c).calls.size() == static_cast<std::size_t>(of(c).fail_at + 1)
             ? "Input/output error"
             : of(c).below->error_text(of(c).below->context);
}

// The recorder over `m`, failing at `fail_at`.
void wrap(recorder& r, memory_disk& m, int fail_at) {
  r.memory = memory_disk_interface(m);
  r.below = &r.memory;
  r.fail_at = fail_at;
  r.table = disk_forwarding(r);
  r.table.create_new = rec_create_new;
  r.table.write_at = rec_write_at;
  r.table.sync = rec_sync;
  r.table.close = rec_close;
  r.table.rename = rec_rename;
  r.table.sync_directory = rec_sync_directory;
  r.table.make_directory = rec_make_directory;
  r.table.error_text = rec_error_text;
}

const std::vector<new_file> two_files = {{"ship.hst", {1, 2, 3}}, {"shipxy.hst", {4, 5}}};

// Each file is written, synced and closed under its temporary name before
// any gets its own name, and the directory is synced last.
TEST(CreateFiles, SyncsEachFileBeforeItsNameAndTheDirectoryLast) {
  memory_disk m;
  m.files["g/notes.txt"] = {9};
  recorder r;
  wrap(r, m, -1);
  std::string error;
  ASSERT_TRUE(create_files(r.table, "g", two_files, error)) << error;
  EXPECT_EQ(
      r.calls,
      (std::vector<std::string>{
          "create_new g/.ship.hst.0.tmp", "write_at g/.ship.hst.0.tmp", "sync g/.ship.hst.0.tmp",
          "close g/.ship.hst.0.tmp", "create_new g/.shipxy.hst.0.tmp", "write_at g/.shipxy.hst.0.tmp",
          "sync g/.shipxy.hst.0.tmp", "close g/.shipxy.hst.0.tmp", "rename g/.ship.hst.0.tmp g/ship.hst",
          "rename g/.shipxy.hst.0.tmp g/shipxy.hst", "sync_directory g"}));
  EXPECT_EQ(m.files, (std::map<std::string, std::vector<std::uint8_t>>{
                         {"g/notes.txt", {9}}, {"g/ship.hst", {1, 2, 3}}, {"g/shipxy.hst", {4, 5}}}));
}

// A failure at any of those steps, the directory's sync included, fails
// the whole and leaves the directory as it was.
TEST(CreateFiles, AFailureAtAnyStepLeavesNothing) {
  for (int step = 0; step < 11; ++step) {
    memory_disk m;
    m.files["g/notes.txt"] = {9};
    recorder r;
    wrap(r, m, step);
    std::string error;
    EXPECT_FALSE(create_files(r.table, "g", two_files, error)) << "step " << step;
    EXPECT_NE(error.find("Input/output error"), std::string::npos) << "step " << step << ": " << error;
    EXPECT_EQ(m.files, (std::map<std::string, std::vector<std::uint8_t>>{{"g/notes.txt", {9}}}))
        << "step " << step << " (" << r.calls[static_cast<std::size_t>(step)] << ")";
  }
}

// A name taken meanwhile is never replaced: the file there stays as it is,
// and nothing of the new files is left.
TEST(CreateFiles, NeverReplacesAnEntry) {
  for (const char* taken : {"g/ship.hst", "g/shipxy.hst"}) {
    memory_disk m;
    m.files[taken] = {7, 7};
    recorder r;
    wrap(r, m, -1);
    std::string error;
    EXPECT_FALSE(create_files(r.table, "g", two_files, error)) << taken;
    EXPECT_EQ(m.files, (std::map<std::string, std::vector<std::uint8_t>>{{taken, {7, 7}}})) << taken;
  }
}

// mkdir -p: every missing directory from the first below the root, each
// synced in its parent; one that exists is left alone.
TEST(MakeDirectories, MakesEachMissingOneAndSyncsItsParent) {
  const struct {
    std::string path;
    std::vector<std::string> calls;
  } cases[] = {
      {"a/b/c", {"make_directory a/b", "sync_directory a", "make_directory a/b/c", "sync_directory a/b"}},
      {"a//b/", {"make_directory a//b", "sync_directory a"}},
      {"new", {"make_directory new", "sync_directory "}},
      {"/r/s", {"make_directory /r", "sync_directory /", "make_directory /r/s", "sync_directory /r"}},
      {"a", {}},
  };
  for (const auto& c : cases) {
    memory_disk m;
    m.files["a/x"] = {};
    recorder r;
    wrap(r, m, -1);
    std::string error;
    EXPECT_TRUE(make_directories(r.table, c.path, error)) << c.path << ": " << error;
    EXPECT_EQ(r.calls, c.calls) << c.path;
  }
  memory_disk m;
  m.files["a/x"] = {};
  recorder r;
  wrap(r, m, -1);
  std::string error;
  EXPECT_FALSE(make_directories(r.table, "a/x/y", error));
  EXPECT_EQ(error, "a/x/y: Not a directory");
}

// A picture replaces the old one only once it is whole and synced; at any
// failure the old one stays and no new file is left.
TEST(WriteReplacing, SyncsBeforeTheRenameAndKeepsTheOldOneOnAFailure) {
  memory_disk m;
  m.files["p/m.svg"] = {'o', 'l', 'd'};
  recorder r;
  wrap(r, m, -1);
  std::string error;
  ASSERT_TRUE(write_replacing(r.table, "p/m.svg", "new", error)) << error;
  EXPECT_EQ(r.calls,
            (std::vector<std::string>{"create_new p/.m.svg.0.tmp", "write_at p/.m.svg.0.tmp",
                                      "sync p/.m.svg.0.tmp", "close p/.m.svg.0.tmp",
                                      "rename p/.m.svg.0.tmp p/m.svg replace", "sync_directory p/"}));
  EXPECT_EQ(m.files, (std::map<std::string, std::vector<std::uint8_t>>{{"p/m.svg", {'n', 'e', 'w'}}}));
  for (int step = 0; step < 5; ++step) {
    memory_disk old;
    old.files["p/m.svg"] = {'o', 'l', 'd'};
    recorder f;
    wrap(f, old, step);
    EXPECT_FALSE(write_replacing(f.table, "p/m.svg", "new", error)) << "step " << step;
    EXPECT_EQ(old.files, (std::map<std::string, std::vector<std::uint8_t>>{{"p/m.svg", {'o', 'l', 'd'}}}))
        << "step " << step;
  }
}

// What may not be a map's target, on the memory disk.
TEST(OutputRefusal, GameFilesAndDirectoriesAreRefused) {
  memory_disk m;
  m.files["g/ship.hst"] = {};
  m.files["g/shipxy.hst"] = {};
  m.files["g/old.svg"] = {};
  const disk_interface disk = memory_disk_interface(m);
  const struct {
    std::string out;
    bool refused;
  } cases[] = {
      {"g/new.svg", false},
      {"g/old.svg", false},
      {"elsewhere/SHIP.HST", true},
      {"g/RimWrap.Log", true},
      {"g/.", true},
      {"g", true},
      {"g/", true},
      {"shipxy.hst", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(!output_refusal(disk, "g", c.out).empty(), c.refused) << c.out;
  }
}

}  // namespace
