// The paths of the data files, built from the directory argument, and the
// comparison of file names that ignores case.
#ifndef RIMWRAP_PATHS_H
#define RIMWRAP_PATHS_H

#include <string>
#include <vector>

#ifdef _WIN32
inline constexpr char path_separator = '\\';
#else
inline constexpr char path_separator = '/';
#endif

// The directory argument, one separator and the file name; the argument is
// not examined, so one that ends in a separator gives two in a row.
std::string compose_path(const std::string& dir, const char* name);

// Whether two file names are the same when ASCII letters are taken without
// their case, as DOS file systems take the names of the data files.
bool equal_ignoring_case(const char* a, const char* b);

// The one entry of `names` that equals `name` ignoring ASCII case; empty
// when none does, or several do (then no entry is more right than another).
std::string only_match_ignoring_case(const std::vector<std::string>& names, const char* name);

#endif  // RIMWRAP_PATHS_H
