// A table that records everything a run asks of a file system in memory and
// then yields the states a power cut could leave at each point of it, as
// SQLite's crash test layer sits above its OS layer. The run itself sees a
// plain memory_disk below; the record is a list of operations, and a cut
// after the first `done` of them leaves, for every file:
//
//   - its content as at its last sync (as at the start when never synced),
//   - plus any subset of the writes and truncations made since, applied in
//     their order, each kept whole, dropped, or (a write) kept in part: a
//     write is kept or lost sector by sector, `sector` bytes of the file at
//     a time, never a part of a sector;
//
// and for every directory its names as at its last directory sync, plus a
// leading part of the creations, renames and removals made in it since
// (a journalling file system applies them in order). A file created in the
// run has no name after a cut until a directory sync of its directory.
//
// The unit of atomicity is the sector because that is what a disk writes
// whole: a drive either writes a sector or leaves it as it was, even when
// the power fails during it (512 bytes on older disks and on 512e
// emulation, 4096 on 4Kn disks; Linux hands a file's data to the disk a
// page of 4096 bytes at a time). A write that spans sectors can be torn
// between them, and a write's sectors are independent of each other until
// the next sync of its file. Nothing is reordered across a sync: a sync
// returns only once everything before it is durable.
#ifndef RIMWRAP_DISK_CRASH_H
#define RIMWRAP_DISK_CRASH_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"
#include "disk_memory.h"

// One operation of a run that changes what a power cut may leave.
struct crash_op {
  // The kinds are named with `_op`: plain `rename` or `remove` would hide the C
  // library's functions of those names.
  enum kind_t {
    write_op,
    truncate_op,
    sync_op,
    create_op,
    rename_op,
    remove_op,
    sync_directory_op,
    // A sync the device refused: the file's writes since its last sync are
    // lost, never written, while the system's cache still shows them (a
    // failed write-back leaves its pages clean), until the cache of the
    // file is dropped (forget_cache).
    lost_op
  } kind = write_op;
  std::string path;                // the file (the directory for sync_directory; the old name of a rename)
  std::string to;                  // the new name of a rename
  std::uint64_t offset = 0;        // write: where it starts; truncate: the new size
  std::vector<std::uint8_t> data;  // write: its bytes
};

// The recorder: the memory disk the run works on, its content before the
// run, and the operations so far. Must outlive the table made over it,
// whose layer is `memory`, the memory disk's table.
// `refuse_sync`, when not 0, is the number of the sync (counted over the
// run's syncs, from 1) that the device refuses: it fails with an I/O error
// and its file's writes since the last sync are lost (lost_op).
struct crash_recorder : disk_layer {
  memory_disk* disk = nullptr;
  memory_disk start;
  std::vector<crash_op> ops;
  disk_interface memory;
  std::size_t refuse_sync = 0;
  std::size_t syncs = 0;
};

// Starts recording over `m`, whose present content is the start.
disk_interface crash_disk_interface(crash_recorder& r, memory_disk& m);

// Goes on recording over `m` after the operations already recorded: a
// second run after a first one, on what the first left in the cache (which
// `m` holds), the first run's operations still pending where unsynced.
disk_interface crash_disk_interface_after(crash_recorder& r, memory_disk& m);

// What the system's cache shows after the first `done` operations: every
// write, truncation and name operation applied in order, synced or not
// (what a run killed there leaves for the next run to read). Lost writes
// are still shown: only forget_cache drops them.
memory_disk crash_cache_after(const crash_recorder& r, std::size_t done);

// The choices a power cut after the first `done` operations leaves open, as
// a list of dimensions: choice i takes a value below `options[i]`.
struct crash_point {
  std::size_t done = 0;
  std::vector<std::uint64_t> options;
  // All the states there are (saturating), the product of the options.
  std::uint64_t count() const;
};

// The cut after `done` operations of `r`, with writes torn at `sector`.
crash_point crash_point_after(const crash_recorder& r, std::size_t done, std::size_t sector);

// The files that the cut leaves for the given choice of each dimension
// (`choice[i] < options[i]`): a memory disk that a rerun can be made on.
memory_disk crash_state(const crash_recorder& r, const crash_point& p,
                        const std::vector<std::uint64_t>& choice, std::size_t sector);

#endif  // RIMWRAP_DISK_CRASH_H
