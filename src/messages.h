// Every message rimwrap writes and its exit codes, in one place: the run
// (pass.cc), the model of a run and the tests of it, and rimview check when
// it quotes what rimwrap would say, all take the texts from here. Each text
// is written verbatim, with no variable part; the read and write failures
// end with "\n" and one blank.
#ifndef RIMWRAP_MESSAGES_H
#define RIMWRAP_MESSAGES_H

#include <string_view>

namespace msg {

// The texts, named.
inline constexpr char log_failed[] = "Cannot update rimwrap.log! Prog. Aborted!\n";
inline constexpr char usage[] = "Error using Rimwrap. Please read doc!\n";
inline constexpr char no_ship[] = "Cannot found ship.hst file!\n";
inline constexpr char no_shipxy[] = "Cannot found shipxy.hst file!\n";
inline constexpr char aborted[] = "Prog. Aborted!\n";
inline constexpr char read_shipxy[] = "Cannot read shipxy.hst file!\n ";
inline constexpr char read_ship[] = "Cannot read ship.hst file!\n ";
inline constexpr char write_shipxy[] = "Cannot write shipxy.hst file!\n ";
inline constexpr char write_ship[] = "Cannot write ship.hst file!\n ";
inline constexpr char done[] = "All's gone OK! Thanks using Rimwrap(v1.0) by Korvenlab!\n";

// The exit codes: success, a set-up failure (the log, the argument count, a
// ship file that cannot be opened), a record that cannot be read, one that
// cannot be written.
enum exit_code : int { exit_ok = 0, exit_setup = 1, exit_read = 2, exit_write = 3 };

// Where a message goes.
enum class destination { log, standard_error };

// A row of the table: the message's number, its text, where it goes and the
// exit code of the run that writes it.
struct row {
  int number;
  const char* text;
  destination to;
  exit_code code;
};

// The twelve messages, in their order.
inline constexpr row table[] = {
    {1, log_failed, destination::standard_error, exit_setup},
    {2, usage, destination::log, exit_setup},
    {3, usage, destination::standard_error, exit_setup},
    {4, no_ship, destination::log, exit_setup},
    {5, aborted, destination::log, exit_setup},
    {6, no_shipxy, destination::log, exit_setup},
    {7, aborted, destination::log, exit_setup},
    {8, read_shipxy, destination::log, exit_read},
    {9, read_ship, destination::log, exit_read},
    {10, write_shipxy, destination::log, exit_write},
    {11, write_ship, destination::log, exit_write},
    {12, done, destination::log, exit_ok},
};

// A message as quoted inside another text: without its line end and the
// blank after it ("Cannot read ship.hst file!").
constexpr std::string_view quoted(const char* text) {
  std::string_view t = text;
  while (!t.empty() && (t.back() == ' ' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

}  // namespace msg

#endif  // RIMWRAP_MESSAGES_H
