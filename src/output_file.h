// How rimview writes files of its own, a map or the files of a sample game,
// without ever harming a game or leaving half a file: the checks on what
// already stands at the target, and creation under a temporary name beside
// it, synced to the disk before it gets its name. Kept apart from the
// command line, as a file tool keeps its file handling.
#ifndef RIMWRAP_OUTPUT_FILE_H
#define RIMWRAP_OUTPUT_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "disk.h"

// Why writing a picture to `out` could harm the game in `dir`, or "" when it
// cannot. Refused: a game file's name in any case, anywhere; a target that
// is the same file as one of the game's (by identity, so through links,
// other spellings and drive letters); a target that is no plain file; and
// whenever that cannot be made sure of. A link at the target is replaced,
// never followed, but one that leads to a game file is refused all the same.
std::string output_refusal(const disk_interface& disk, const std::string& dir, const std::string& out);

// Writes `text` to a new file beside `out`, syncs it and renames it over
// `out`, then syncs the directory where it can: an existing file is replaced
// whole or not at all, even across a power cut, and a link at `out` is
// replaced, not followed. False with `error` set; the new file is then
// removed.
bool write_replacing(const disk_interface& disk, const std::string& out, const std::string& text,
                     std::string& error);

// Makes the directory `path` and every missing one above it, as mkdir -p
// does, each made durable in its parent; true when all are there. False
// with `error` naming `path` and the reason the first missing one could not
// be made. Directories made before a failure stay (they are empty).
bool make_directories(const disk_interface& disk, const std::string& path, std::string& error);

// A file to be made, by its name in the directory, and its bytes.
struct new_file {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

// Creates every file of `files` in `dir`, none over an existing entry: each
// written under a temporary name there and synced, then all renamed to
// their names without replacing anything, then the directory synced. So no
// name ever leads to a file that is not complete, even after a power cut.
// False with `error` set on the first failure; what was made is removed.
bool create_files(const disk_interface& disk, const std::string& dir, const std::vector<new_file>& files,
                  std::string& error);

#endif  // RIMWRAP_OUTPUT_FILE_H
