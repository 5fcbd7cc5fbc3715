// Numbers as text with a fixed number of decimals, as printf's "%.Nf"
// writes them, without printf: the map prints thousands of numbers, and
// printf's conversion of a double is slow, in WebAssembly above all.
#ifndef RIMWRAP_DECIMAL_H
#define RIMWRAP_DECIMAL_H

#include <string>

// Appends `v` with `decimals` digits after the point (0 to 9), rounded to
// nearest with ties to even on the exact binary value, as "%.*f" does in
// the default rounding mode: byte for byte the same text, a minus sign on
// negative zero and on what rounds to it included.
void append_fixed(std::string& out, double v, int decimals);

// Appends `format` with every "%.Nf" (N a single digit) replaced by the
// next of `values` as append_fixed writes it, and "%%" by "%". The format
// is the program's own text; anything else after a "%" is kept as it is.
void append_formatted(std::string& out, const char* format, const double* values, int count);

#endif  // RIMWRAP_DECIMAL_H
