// What rimwrap accepts as its game directory, its log and its ship files,
// and why it refuses one: decided here once, from what the file seam says
// of them (disk.h), for the run itself (pass.cc) and for `rimview check`,
// which asks the same questions of the same entries and adds only its words
// and remedies. A refusal is a reason code; its words for rimwrap's own
// cause line are refusal_cause().
#ifndef RIMWRAP_ADMISSION_H
#define RIMWRAP_ADMISSION_H

#include <cstdint>
#include <vector>

#include "disk.h"

enum class refusal {
  none,
  // The directory: a symbolic link on the way to it whose owner is neither
  // the user running, nor root, nor the owner of the directory it leads
  // to. Such a link's owner could send the run to a game that they could
  // not change themselves.
  link_of_another_user,
  // Any file of the run: a symbolic link in the game directory, which is
  // never followed (only the directory's own path may hold links).
  symbolic_link,
  // Not a regular file: a directory, a FIFO, a socket (a device such as
  // /dev/full is taken as a ship file, as it holds no game to lose).
  not_a_file,
  // A file whose name in the directory no longer holds the file opened
  // (swapped during the run), or that has more links than its one name: a
  // hard-linked copy, such as a backup made with `cp -al`, would change
  // with it, and a hard link to a file elsewhere would send the log there.
  swapped,
  hard_links,
  // The attributes of Linux's chattr: an immutable file cannot be changed
  // at all, an append-only one not emptied or rewritten in place.
  immutable,
  append_only,
  // A log that could not be made the game directory owner's.
  not_owners,
  // One file in two roles.
  same_as_log,
  same_as_ship,
  // The lock on ship.hst: another run held it for the whole wait, or the
  // file system takes no locks.
  lock_timed_out,
  lock_failed,
};

// The directory reached through `links` (as open_directory() followed
// them), owned by `directory_owner`, for a run as `user`. `culprit` is set
// to the index of the link refused.
refusal directory_refusal(const std::vector<disk_link>& links, std::uint64_t user,
                          std::uint64_t directory_owner, std::size_t& culprit);

// A file of the run as its name in the directory shows it (not followed):
// a link, something other than a file, its attributes. `missing` entries
// are not refused here: a missing log is created, a missing ship file is
// rimwrap's "Cannot found" message. `allow_device` takes a device (a ship
// file, not the log).
refusal entry_refusal(const disk_entry& by_name, bool allow_device);

// The log once opened: the file opened must be the one its name holds, a
// regular file with that one name.
refusal log_refusal(const disk_entry& opened, const disk_entry& by_name);

// A ship file once opened: the one its name holds, with one name, and not
// the log nor (for shipxy.hst) ship.hst. `ship` is null for ship.hst.
refusal ship_refusal(const disk_entry& opened, const disk_entry& by_name, const disk_entry& log,
                     const disk_entry* ship);

// Whether a log, as opened, must be made anew as the directory owner's
// before anything is written to it: a run as root over the game of another
// user writes only a log that user could write themselves. Another file
// under the log's name there, one of root's hard-linked in by that user
// for a moment above all, is never written: the checks by name cannot see
// a link made and removed between a lookup and the link count it reads,
// but the owner of the file opened cannot change under the run.
bool log_must_be_made_owners(const disk_entry& opened, std::uint64_t user, std::uint64_t directory_owner);

// The lock's outcome as a refusal.
refusal lock_refusal(disk_lock_result result);

// The words of rimwrap's cause line for a refusal ("a file with more than
// one hard link: ...").
const char* refusal_cause(refusal r);

#endif  // RIMWRAP_ADMISSION_H
