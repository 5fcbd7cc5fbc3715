// A file system held in memory, behind the same table as the real ones: for
// the browser page, which has no file system of its own, and for tests of
// the record pass that need no disk.
#ifndef RIMWRAP_DISK_MEMORY_H
#define RIMWRAP_DISK_MEMORY_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "disk.h"

// Every file under its path exactly as the programs compose it (directory,
// the platform's separator, file name: "game/ship.hst", "game\\ship.hst" on
// Windows). A directory is there when some file lies
// in it; the log is a file of the map like any other, its lines ending in
// "\n". Nothing is ever a FIFO, a device or a link.
// `free_bytes` is what free_space() answers, none: the table cannot tell.
// `last_error` is the reason for the last failure of a table over it.
struct memory_disk {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::optional<std::uint64_t> free_bytes;
  std::string last_error;
};

// The table over `m`, which must outlive it. Data files are found ignoring
// case as on POSIX.
disk_interface memory_disk_interface(memory_disk& m);

#endif  // RIMWRAP_DISK_MEMORY_H
