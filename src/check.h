// rimview check: everything rimwrap relies on in a game's directory, looked
// at beforehand, so that a failure whose fixed message names no file and
// no cause is explained: the directory, the log, each ship file, their
// lengths and agreement, a run holding the files, the free space. Each
// finding is one line with its plain cause and what to do. Only reads:
// nothing of the game is written, created or locked for longer than a try.
// Over the file seam (disk.h), so that the browser page could show the
// same findings.
#ifndef RIMWRAP_CHECK_H
#define RIMWRAP_CHECK_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"
#include "records.h"

// A finding: `blocks` when rimwrap would not run cleanly because of it (a
// problem), otherwise a warning that leaves the run clean. `subject` is
// the path concerned, `cause` what is wrong and `remedy` what to do.
struct check_finding {
  bool blocks = true;
  std::string subject;
  std::string cause;
  std::string remedy;
};

// What the file seam does not say: whether a path may be written by this
// process (0 when it may, else the system's error number: EACCES, EROFS,
// EPERM), and whether its file system copies a block on every rewrite
// (btrfs, ZFS), so that a rewrite in place needs free space. A probe that
// is absent, or answers nothing, is not judged. (The free space is the
// seam's own: free_space() of the table.)
struct check_probes {
  std::optional<int> (*write_error)(const std::string& path) = nullptr;
  std::optional<bool> (*copy_on_write)(const std::string& path) = nullptr;
};

// The probes of this platform (POSIX: access; Windows: none).
check_probes check_platform_probes();

struct check_report {
  std::vector<check_finding> findings;
  // With a rim and both files readable: what rimwrap would do, as `rimview
  // list` sums it up ("500 slots read, 429 occupied, 80 beyond the rim").
  std::string summary;
  bool clean() const;
};

// Looks at the game in `dir` as rimwrap would use it, with the rim if one
// is given.
check_report check_game(const disk_interface& disk, const check_probes& probes, const std::string& dir,
                        const std::optional<coord>& rim);

// The rim as rimwrap takes its three arguments (number_args.h), and a
// problem that says what rimwrap does with it where it is refused, or where
// it is a negative radius, which rimwrap takes and then moves no ship (a
// mistyped turn that a turn script should not wrap). `rim` is what rimwrap
// would wrap about, if anything.
std::optional<check_finding> check_rim(const std::string& x, const std::string& y, const std::string& radius,
                                       std::optional<coord>& rim);

// The report as rimview check prints it: one line per finding, "problem:"
// or "warning:" first, then the summary with a rim, then the verdict.
std::string check_text(const check_report& report, const std::string& dir);

#endif  // RIMWRAP_CHECK_H
