// rimwrap: carries every ship that has left the rim through the centre to the
// far side of the rim, rewriting both of its records in place.
//
//   rimwrap DIR X Y RADIUS       wrap the ships of DIR about (X, Y)
//   rimwrap DIR A B C D          read every slot and change nothing
//   rimwrap --help, --version    the usage or the version, on standard output
//
// The outcome of a run goes to DIR/rimwrap.log and the exit code; a run
// writes nothing to standard output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "cmdline.h"
#include "disk.h"
#include "records.h"
#include "rim.h"

namespace {

constexpr char log_file_name[] = "rimwrap.log";

constexpr char msg_log_failed[] = "Cannot update rimwrap.log! Prog. Aborted!\n";
constexpr char msg_usage[] = "Error using Rimwrap. Please read doc!\n";
constexpr char msg_no_ship[] = "Cannot found ship.hst file!\n";
constexpr char msg_no_shipxy[] = "Cannot found shipxy.hst file!\n";
constexpr char msg_aborted[] = "Prog. Aborted!\n";
constexpr char msg_read_shipxy[] = "Cannot read shipxy.hst file!\n ";
constexpr char msg_read_ship[] = "Cannot read ship.hst file!\n ";
constexpr char msg_write_shipxy[] = "Cannot write shipxy.hst file!\n ";
constexpr char msg_write_ship[] = "Cannot write ship.hst file!\n ";
constexpr char msg_done[] = "All's gone OK! Thanks using Rimwrap(v1.0) by Korvenlab!\n";

enum exit_code { exit_ok = 0, exit_setup = 1, exit_read = 2, exit_write = 3 };

#ifdef _WIN32
constexpr bool windows_command_line = true;
#else
constexpr bool windows_command_line = false;
#endif

constexpr std::size_t ship_file_used = ship_header_size + slot_count * ship_size;  // 53,502
constexpr std::size_t shipxy_file_used = slot_count * shipxy_size;                 // 4,000

// A sequential reader over an open file that fetches large blocks but
// never asks for a byte past `limit`, so nothing after slot 500 is read.
// `offset` is the logical position: the bytes handed out so far.
struct reader {
  disk_file file;
  std::size_t limit = 0;
  std::size_t offset = 0;
  std::size_t begin = 0;
  std::size_t end = 0;
  std::uint8_t buffer[1 << 16];
};

// Refills the buffer with what remains of the file up to the limit. False at
// the end of the file or on a read error.
bool refill(reader& r) {
  const std::size_t left = r.limit - r.offset;
  const std::size_t want = left < sizeof r.buffer ? left : sizeof r.buffer;
  if (want == 0) return false;
  const std::ptrdiff_t got = disk_read(r.file, r.buffer, want);
  if (got <= 0) return false;
  r.begin = 0;
  r.end = static_cast<std::size_t>(got);
  return true;
}

// Reads exactly n bytes; a partial item counts as no item at all.
bool read_item(reader& r, std::uint8_t* out, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    if (r.begin == r.end && !refill(r)) return false;
    std::size_t take = r.end - r.begin;
    if (take > n - done) take = n - done;
    std::memcpy(out + done, r.buffer + r.begin, take);
    r.begin += take;
    r.offset += take;
    done += take;
  }
  return true;
}

// Writes a record back over the `n` bytes just read from the reader.
bool write_back(reader& r, const std::uint8_t* bytes, std::size_t n) {
  return disk_write_at(r.file, r.offset - n, bytes, n);
}

void closeall(std::FILE* log, disk_file& stream, disk_file& streamxy) {
  std::fclose(log);
  disk_close(stream);
  disk_close(streamxy);
}

// Walks the 500 slots of both files in step, the position record first. In
// wrap mode an occupied ship beyond the rim gets the wrapped position in both
// records and its warp and waypoint cleared; each record is written back over
// its own bytes, the position record first. Returns the exit code and writes
// the failure message, if any, to the log.
int record_pass(std::FILE* log, reader& ships, reader& positions, const coord& start, bool wrap) {
  std::uint8_t nsh[ship_header_size];
  read_item(ships, nsh, sizeof nsh);  // the count is stepped over, never used

  for (int i = 1; i <= slot_count; ++i) {
    shipxy_bytes xy_bytes;
    if (!read_item(positions, xy_bytes.data(), xy_bytes.size())) {
      std::fputs(msg_read_shipxy, log);
      return exit_read;
    }
    ship_bytes ship_image;
    if (!read_item(ships, ship_image.data(), ship_image.size())) {
      std::fputs(msg_read_ship, log);
      return exit_read;
    }
    if (!wrap) continue;

    ship allship = decode_ship(ship_image);
    newcoord fin;
    if (allship.race == 0 || c_out_of_range(&start, allship.x, allship.y, &fin) != 1) continue;

    shipxy is_ship = decode_shipxy(xy_bytes);
    is_ship.x = fin.x;
    is_ship.y = fin.y;
    allship.x = fin.x;
    allship.y = fin.y;
    allship.warp = 0;
    allship.dxWaypoint = 0;
    allship.dyWaypoint = 0;

    xy_bytes = encode_shipxy(is_ship);
    if (!write_back(positions, xy_bytes.data(), xy_bytes.size())) {
      std::fputs(msg_write_shipxy, log);
      return exit_write;
    }
    ship_image = encode_ship(allship);
    if (!write_back(ships, ship_image.data(), ship_image.size())) {
      std::fputs(msg_write_ship, log);
      return exit_write;
    }
  }
  return exit_ok;
}

// Opens a ship file for a reader that starts at its first byte.
bool open_reader(reader& r, const std::string& path, std::size_t limit) {
  r.limit = limit;
  r.offset = r.begin = r.end = 0;
  return disk_open_update(path, r.file);
}

// Kept in static storage: two record buffers are the pass's whole memory,
// whatever the size of either file.
reader ships;
reader positions;

constexpr char usage_text[] =
    "usage: rimwrap DIR X Y RADIUS\n"
    "       rimwrap DIR A B C D\n"
    "Carries every ship of the game in DIR that has left the rim, the circle\n"
    "about (X, Y) with radius RADIUS, through the centre onto the far side of\n"
    "the rim, in ship.hst and shipxy.hst. With four arguments of any content\n"
    "after DIR it reads every slot and changes nothing. The outcome goes to\n"
    "DIR/rimwrap.log and the exit code: 0 done, 1 set-up failure, 2 read\n"
    "failure, 3 write failure. See rimwrap(1).\n";

// `rimwrap --help` and `rimwrap --version`, as the only argument: a word
// for whoever asks, before any run. True when it answered; every other
// command line is a run as it always was.
bool answered_question(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage_text, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("rimwrap " RIMWRAP_VERSION "\n", stdout);
  } else {
    return false;
  }
  std::fflush(stdout);
  return true;
}

// On Windows a backslash before a closing quote is read as a quote, so
// "C:\My Games\orion\" 2000 2000 1000 arrives as one argument that holds
// a quote and the rest of the line. Such a run cannot open its log; this
// second line on standard error says why.
void explain_quote_in_directory(int argc, char** argv, int code) {
  if (!windows_command_line || code == exit_ok || argc < 2 || std::strchr(argv[1], '"') == nullptr) return;
  std::fputs(
      "DIR holds a \": a backslash before a closing quote is read as a quote; "
      "leave off the last backslash, as in \"C:\\My Games\\orion\"\n",
      stderr);
}

// One run: the log, the two ship files and the pass, as described above.
int run(int argc, char** argv) {
  disk_start_run();

  // Without a directory there is nowhere to put a log.
  if (argc < 2) {
    std::fputs(msg_usage, stderr);
    return exit_setup;
  }
  const std::string dir = argv[1];

  std::FILE* log = disk_open_log(find_data_file(dir, log_file_name));
  if (log == nullptr) {
    std::fputs(msg_log_failed, stderr);
    return exit_setup;
  }

  coord start;
  if (argc == 5) {
    start.x = parse_int16(argv[2]);
    start.y = parse_int16(argv[3]);
    start.r1 = parse_int16(argv[4]);
  } else if (argc != 6) {
    std::fputs(msg_usage, log);
    std::fputs(msg_usage, stderr);
    std::fclose(log);
    return exit_setup;
  }

  if (!open_reader(ships, find_data_file(dir, ship_file_name), ship_file_used)) {
    std::fputs(msg_no_ship, log);
    std::fputs(msg_aborted, log);
    std::fclose(log);
    return exit_setup;
  }
  if (!open_reader(positions, find_data_file(dir, shipxy_file_name), shipxy_file_used)) {
    std::fputs(msg_no_shipxy, log);
    std::fputs(msg_aborted, log);
    std::fclose(log);
    disk_close(ships.file);
    return exit_setup;
  }

  const int code = record_pass(log, ships, positions, start, argc == 5);
  if (code == exit_ok) std::fputs(msg_done, log);
  closeall(log, ships.file, positions.file);
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  if (answered_question(argc, argv)) return exit_ok;
  const int code = run(argc, argv);
  explain_quote_in_directory(argc, argv, code);
  return code;
}
