// The number arguments of the command line, read leniently: a number is
// never refused.
#ifndef RIMWRAP_NUMBER_ARGS_H
#define RIMWRAP_NUMBER_ARGS_H

#include <cstdint>

// Reads a decimal integer leniently, so that no call is refused: leading
// white space, one optional sign, then digits up to the first non-digit. The
// digits wrap around in 32 bits and the result is reduced modulo 65536 into
// -32768..32767. Nothing is ever rejected; no digits give 0.
std::int16_t parse_int16(const char* text);

#endif  // RIMWRAP_NUMBER_ARGS_H
