// What a run of rimwrap does to a data directory, worked out from the bytes
// of its two files: the one model of a pass that the tests and the fuzzer
// check the program against. A change to what a wrap does to a slot is made
// in the product and in wrap_records below, and nowhere else.
#ifndef RIMWRAP_PASS_MODEL_H
#define RIMWRAP_PASS_MODEL_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records.h"

using bytes = std::vector<std::uint8_t>;

// The two files of a game, as bytes.
struct game_files {
  bytes ships, positions;
  bool operator==(const game_files&) const = default;
};

// Where slot `slot` (1 to 500) starts in each file.
std::size_t ship_offset(int slot);
std::size_t shipxy_offset(int slot);

// A slot's two records after a wrap to `fin`: both take the new position,
// the ship loses its warp and its waypoint, and nothing else changes.
void wrap_records(ship& s, shipxy& p, newcoord fin);

// The same on the files' bytes; both records of the slot must be whole.
void wrap_slot(game_files& f, int slot, newcoord fin);

// One record written by a run, in the order the run writes them: the
// position records of all moved slots in slot order; then (after a sync of
// shipxy.hst) their ship records with warp and waypoint cleared and the old
// position, where that changes them; then (after a sync of ship.hst) their
// ship records with the new position.
struct record_write {
  int slot;
  bool ship_record;
  std::size_t offset;  // in its file
  bytes content;       // the whole record as written
};

// A run's outcome: exit code, the log's text (with "\n" line ends, as the
// program hands it to its text stream) and the files after it, with the
// record writes that made them.
struct run_outcome {
  int exit_code = 0;
  std::string log;
  game_files files;
  std::vector<record_write> writes;
  std::vector<int> moved() const;  // the slots written, in order
};

// The pass over both files in wrap mode (`rim` given) or without changes:
// slots 1 to 500 in order, the position record read first; a file that ends
// inside or before a slot's record stops the run there with that file's read
// message and exit code 2 (the slots before it are written all the same);
// an occupied ship beyond the rim is wrapped in both records. Bytes after
// slot 500 are never touched.
run_outcome model_pass(const game_files& before, const std::optional<coord>& rim);

// A whole run with these arguments after the directory: three rim numbers
// read as rimwrap reads them (wrap mode), four of any content (without
// changes), any other count a usage error that changes nothing.
run_outcome model_run(const game_files& before, const std::vector<std::string>& args);

// The files of a run stopped after its first `whole` record writes, with
// the first `cut` bytes of the next one written as well.
game_files after_writes(const game_files& before, const std::vector<record_write>& writes, std::size_t whole,
                        std::size_t cut = 0);

// A run as it was seen: its exit code (-1 when it did not exit normally),
// the log's text and standard error with "\n" line ends, and the files
// after it.
struct seen_run {
  int exit_code = -1;
  std::string log, err;
  game_files files;
};

// A call of the file seam that failed in a run: its function's name as
// disk_interface has it ("read_at") and the path it named or of the file
// it was made on. `alone` when no other call failed; otherwise every later
// call that could give the same error failed too.
struct failed_call {
  std::string function;
  std::string path;
  bool alone = true;
};

// Why `seen`, a run with `args` after the directory (as model_run takes
// them) on `before` in which `call` failed, and
// `rerun`, the same run after it with nothing failing, are not a sound
// outcome; "" when they are. Sound is: a clean run (success, with the
// files of model_run), or a failure with the message and exit code that go
// together (the message in the log, or on standard error when the log did
// not take it), nothing written by a set-up or read failure, and in every
// case a rerun that gives exactly a clean run. A call failing alone fails
// the run as it must: a failed read of a ship file is that file's read
// failure, a failed write or sync of one its write failure, a failed open
// of one (or the lock on ship.hst) that it cannot be found, a failed open or
// emptying of the log the log's failure; none of these is ever a success.
std::string unsound_fault_outcome(const game_files& before, const std::vector<std::string>& args,
                                  const failed_call& call, const seen_run& seen, const seen_run& rerun);

#endif  // RIMWRAP_PASS_MODEL_H
