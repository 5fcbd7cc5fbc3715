// What a message may show of an argument or a path (show_text).
#include "escape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShowText, ControlBytesAndTerminalEscapesAreWrittenAsHex) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain/dir name-1.svg", "plain/dir name-1.svg"},
      {"C:\\games\\orion", "C:\\games\\orion"},  // Windows paths stay readable
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x1b[2J\x07", "\\x1B[2J\\x07"},
      {"line\nnext\rover\x7f", "line\\x0Anext\\x0Dover\\x7F"},
      {"\t\x1f", "\\x09\\x1F"},
      // UTF-8 in any script stays, up to the last code point.
      {"Орион/ὀρίων/オリオン \xf4\x8f\xbf\xbf", "Орион/ὀρίων/オリオン \xf4\x8f\xbf\xbf"},
      // The C1 controls in UTF-8 (U+009B is CSI) and raw C1 bytes.
      {"\xc2\x9b"
       "31m \xc2\x80 \xc2\xa0",
       "\\xC2\\x9B31m \\xC2\\x80 \xc2\xa0"},
      {"\x9b"
       "31m",
       "\\x9B31m"},
      // Not UTF-8: Latin-1, a cut sequence, overlong, a surrogate, past U+10FFFF.
      {"caf\xe9", "caf\\xE9"},
      {"\xe2\x82", "\\xE2\\x82"},
      {"\xc0\xaf \xe0\x80\xaf", "\\xC0\\xAF \\xE0\\x80\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80 \xf8", "\\xF4\\x90\\x80\\x80 \\xF8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show_text(c.in), c.out) << "for " << c.out;
    // Shown once is shown for good: a message may go through it whole.
    EXPECT_EQ(show_text(show_text(c.in)), c.out) << "twice for " << c.out;
    for (const char b : show_text(c.in)) {
      EXPECT_FALSE(static_cast<unsigned char>(b) < 0x20 || b == 0x7f) << "a control byte left in " << c.out;
    }
  }
}

}  // namespace
