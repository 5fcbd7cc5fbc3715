// Text from outside shown safely: names read from a ship file, and the
// arguments and paths a program echoes in its messages. Neither may carry a
// byte that a terminal takes as a command (an escape sequence that moves the
// cursor, retitles the window or answers back) or a line break that splits
// one message into two lines.
#ifndef RIMWRAP_ESCAPE_H
#define RIMWRAP_ESCAPE_H

#include <string>
#include <string_view>

// A ship's 20-byte name without its trailing blanks and zero bytes; a
// backslash is doubled and every other byte outside printable ASCII is
// written as \xHH, so that the game's own 8-bit code page, whatever it is,
// shows unambiguously.
std::string show_name(const char (&name)[20]);

// An argument or a path for a message: every control byte (0x00 to 0x1F and
// 0x7F), every C1 control in UTF-8 (U+0080 to U+009F, which terminals take
// as escapes too) and every byte that is not part of valid UTF-8 (a raw
// 0x9B is a command to a terminal that reads 8-bit text) is written as
// \xHH; everything else, UTF-8 names in any script and the backslashes of
// Windows paths included, stays as it is. Applying it twice changes nothing
// more, so a message may be passed through it as a whole.
std::string show_text(std::string_view text);

#endif  // RIMWRAP_ESCAPE_H
