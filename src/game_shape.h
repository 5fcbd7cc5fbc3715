// Whether two files can be a game of this format at all: their lengths
// against the format's, the count at the head of ship.hst, and whether the
// records of their 500 slots make sense as ships (races, ids, places). A
// file of random bytes, a picture or an archive renamed ship.hst reads as
// 500 "ships" to rimwrap, which would move them; rimview check and the page
// say that such files are no game, and what rimwrap would still do on them.
// Only looks at bytes already read: the caller reads the files.
#ifndef RIMWRAP_GAME_SHAPE_H
#define RIMWRAP_GAME_SHAPE_H

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk.h"

// What was read of one file: its whole length, and its first bytes (up to
// the format's length, or fewer when the file is shorter).
struct shape_file {
  std::uint64_t length = 0;
  std::span<const std::uint8_t> bytes;
};

// A problem: the files cannot be a game, and nothing should be wrapped from
// them. A warning: a game all the same, with something a host should know.
enum class shape_severity { problem, warning };

// Why, for callers that act on the kind of finding rather than its words.
enum class shape_reason {
  count_out_of_range,     // the count at the head of ship.hst is not 0 to 500
  longer_than_format,     // more bytes than the 500 slots, with a game in them
  records_make_no_sense,  // many slots hold no ship of this format
};

struct shape_finding {
  shape_severity severity;
  shape_reason reason;
  const char* file;    // ship_file_name or shipxy_file_name
  std::string cause;   // what is wrong, and what rimwrap would do
  std::string remedy;  // what to do
};

// The findings on ship.hst and shipxy.hst as read; none for a plausible
// game of the format's lengths.
std::vector<shape_finding> game_shape(const shape_file& ship, const shape_file& shipxy);

// The length of a file of the seam, found with reads of one byte (the seam
// has no size of its own), so that a huge file is measured, never read.
// Returns `known` when the file cannot be opened or read past it.
std::uint64_t measured_length(const disk_interface& disk, const std::string& path, std::uint64_t known);

#endif  // RIMWRAP_GAME_SHAPE_H
