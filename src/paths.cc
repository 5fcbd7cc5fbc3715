/*
 * Joins a directory with a file name, and finds a directory entry by name through a comparison
 * that folds only A to Z.
 */
#include "paths.h"

std::string compose_path(const std::string& dir, const char* name) {
  std::string path = dir;
  path += path_separator;
  path += name;
  return path;
}

bool equal_ignoring_case(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  // At least one string has ended: "ship.hst" against "ship.hst.bak" compares '\0' with '.' and
  // fails.
  return *a == *b;
}

std::string only_match_ignoring_case(const std::vector<std::string>& names, const char* name) {
  std::string found;
  int matches = 0;
  for (const std::string& n : names) {
    if (equal_ignoring_case(n.c_str(), name)) {
      found = n;
      ++matches;
    }
  }
  return matches == 1 ? found : std::string();
}
