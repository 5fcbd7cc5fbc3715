/*
 * Turns number arguments into 16-bit values and finds a data file whose name may differ in ASCII
 * case from the one asked for. The lookup tries the exact spelling first and scans the directory
 * only when that is absent.
 */
#include "cmdline.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (ascii_lower(*a) != ascii_lower(*b)) return false;
  }
  // The loop stops at the end of the shorter name, so this holds only when both ended together.
  return *a == *b;
}

}  // namespace

// Unsigned arithmetic gives the 32-bit wraparound and the reduction to 16
// bits without any signed overflow.
std::int16_t parse_int16(const char* text) {
  const char* p = text;
  while (is_space(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  std::uint32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10u + static_cast<std::uint32_t>(*p - '0');
  if (negative) value = 0u - value;
  // Worked through: "40000" gives -25536, and "-1" becomes 0xFFFFFFFF, then 65535, then -1.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

std::string compose_path(const std::string& dir, const char* name) {
  std::string path = dir;
  path += path_separator;
  path += name;
  return path;
}

std::string find_data_file(const std::string& dir, const char* name) {
  std::string exact = compose_path(dir, name);
  struct stat st;
  // lstat does not follow links, so a dangling link counts as present.
  if (lstat(exact.c_str(), &st) == 0) return exact;

  DIR* d = opendir(compose_path(dir, "").c_str());
  if (d == nullptr) return exact;
  std::string found;
  int matches = 0;
  while (const dirent* e = readdir(d)) {
    if (equal_ignoring_case(e->d_name, name)) {
      found = e->d_name;
      ++matches;
    }
  }
  closedir(d);
  // SHIP.HST beside Ship.hst makes two matches, and neither is picked.
  return matches == 1 ? compose_path(dir, found.c_str()) : exact;
}
