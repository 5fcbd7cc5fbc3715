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
  return *a == *b;
}
