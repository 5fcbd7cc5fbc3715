// The command line: number arguments and the paths of the data files.
#ifndef RIMWRAP_CMDLINE_H
#define RIMWRAP_CMDLINE_H

#include <cstdint>
#include <string>

#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// Reads a decimal integer the way the game's tools always have: leading
// white space, one optional sign, then digits up to the first non-digit. The
// digits wrap around in 32 bits and the result is reduced modulo 65536 into
// -32768..32767. Nothing is ever rejected; no digits give 0.
std::int16_t parse_int16(const char* text);

// The directory argument, one separator and the file name; the argument is
// not examined, so one that ends in a separator gives two in a row.
std::string compose_path(const std::string& dir, const char* name);

// Whether two file names are the same when ASCII letters are taken without
// their case, as the old system took the names of the data files.
bool equal_ignoring_case(const char* a, const char* b);

#endif  // RIMWRAP_CMDLINE_H
