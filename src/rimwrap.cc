// rimwrap: carries every ship that has left the rim through the centre to the
// far side of the rim, rewriting both of its records in place.
//
//   rimwrap DIR X Y RADIUS       wrap the ships of DIR about (X, Y)
//   rimwrap DIR A B C D          read every slot and change nothing
//   rimwrap --help, --version    the usage or the version, on standard output
//
// The outcome of a run goes to DIR/rimwrap.log (and to standard error when
// the log cannot take it) and the exit code; a run writes nothing to
// standard output. The run itself is rimwrap_run (pass.h); this is only the
// process.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "disk.h"
#include "out_of_memory.h"
#include "pass.h"
#include "paths.h"
#ifdef _WIN32
#include "text_win32.h"
#endif

namespace {

// Standard output was closed when rimwrap started (it is the null device
// now): an answer written there is lost, and reported so.
bool stdout_closed = false;

#ifdef _WIN32
constexpr bool windows_command_line = true;
#else
constexpr bool windows_command_line = false;
#endif

// The usage, in two parts around the platform's separator (paths.h), so
// that the log's path reads as it is typed there.
constexpr char usage_head[] =
    "usage: rimwrap DIR X Y RADIUS\n"
    "       rimwrap DIR A B C D\n"
    "Carries every ship of the game in DIR that has left the rim, the circle\n"
    "about (X, Y) with radius RADIUS, through the centre onto the far side of\n"
    "the rim, in ship.hst and shipxy.hst. With four arguments of any content\n"
    "after DIR it reads every slot and changes nothing. The outcome goes to\n"
    "DIR";
// The manual, where each platform has it: the page rimwrap(1), or in the
// Windows zip its text beside the program.
#ifdef _WIN32
#define RIMWRAP_SEE_MANUAL "See doc\\rimwrap.txt beside rimwrap.exe.\n"
#else
#define RIMWRAP_SEE_MANUAL "See rimwrap(1).\n"
#endif
constexpr char usage_tail[] =
    "rimwrap.log and the exit code: 0 done, 1 set-up failure, 2 read\n"
    "failure, 3 write failure. " RIMWRAP_SEE_MANUAL
    "Whatever the message, `rimview check DIR X Y RADIUS` says why a run\n"
    "fails and what to do.\n";

// Whether the only argument asks for help: --help always; -h, and /? on
// Windows, unless a directory of that name exists, which stays a run's
// directory as typed.
bool asks_for_help(const char* arg) {
  if (std::strcmp(arg, "--help") == 0) return true;
  if (std::strcmp(arg, "-h") != 0 && !(windows_command_line && std::strcmp(arg, "/?") == 0)) return false;
  const disk_interface& disk = disk_platform();
  return disk.examine(disk.context, arg, true).kind != disk_kind::directory;
}

// `rimwrap --help` and `rimwrap --version`, as the only argument: a word
// for whoever asks, before any run. True when it answered, with `code` 0,
// or 1 when the answer did not reach standard output (a full device, a
// closed descriptor); every other command line is a run.
bool answered_question(int argc, char** argv, int& code) {
  if (argc != 2) return false;
  if (asks_for_help(argv[1])) {
    std::fputs(usage_head, stdout);
    std::fputc(path_separator, stdout);
    std::fputs(usage_tail, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::fputs("rimwrap " RIMWRAP_VERSION "\n", stdout);
  } else {
    return false;
  }
  const bool failed = std::ferror(stdout) != 0;
  const int flushed = std::fflush(stdout);
  const int why = errno;
  code = 0;
  if (stdout_closed || failed || flushed != 0 || std::fclose(stdout) != 0) {
    std::fprintf(stderr, "rimwrap: cannot write standard output: %s\n",
                 stdout_closed ? "it is closed"
                 : why != 0    ? std::strerror(why)
                               : "write error");
    code = 1;
  }
  return true;
}

// On Windows a backslash before a closing quote is read as a quote, so
// "C:\My Games\orion\" 2000 2000 1000 arrives as one argument that holds a
// quote and the rest of the line. Such a run cannot open its log; this
// second line on standard error says why.
void explain_quote_in_directory(int argc, char** argv, int code) {
  if (!windows_command_line || code == 0 || argc < 2 || std::strchr(argv[1], '"') == nullptr) return;
  std::fputs(
      "DIR holds a \": a backslash before a closing quote is read as a quote; "
      "leave off the last backslash, as in \"C:\\My Games\\orion\"\n",
      stderr);
}

int rimwrap_main(int argc, char** argv) {
  stdout_closed = (disk_start_process(true) & 2u) != 0;
  int code = 0;
  errno = 0;
  if (answered_question(argc, argv, code)) return code;
  code = rimwrap_run(disk_platform(), process_stderr, argc, argv);
  explain_quote_in_directory(argc, argv, code);
  return code;
}

}  // namespace

#ifdef _WIN32
// The command line in UTF-16, so that any folder name arrives whole. Memory
// running out anywhere ends the run with out_of_memory's line and code.
int wmain(int argc, wchar_t** wargv) {
  guard_library_allocations("rimwrap");
  return with_memory_guard("rimwrap", [&] { return rimwrap_main(argc, utf8_arguments(argc, wargv)); });
}
#else
int main(int argc, char** argv) {
  guard_library_allocations("rimwrap");
  return with_memory_guard("rimwrap", [&] { return rimwrap_main(argc, argv); });
}
#endif
