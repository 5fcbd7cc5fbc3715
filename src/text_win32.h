// Windows hands a program its command line and file names in UTF-16 when it
// asks for them so ("wide"), whatever the system's code page; the narrow
// calls see only what that code page can spell, so a folder named in
// Cyrillic, Greek or Japanese on a Western system would be lost. rimwrap
// and rimview keep every text in UTF-8 and convert at the edge: wmain's
// arguments on the way in, the wide file functions on the way out.
#ifndef RIMWRAP_TEXT_WIN32_H
#define RIMWRAP_TEXT_WIN32_H

#include <cstdio>
#include <string>

// UTF-8 to UTF-16 and back. A sequence that is not valid on one side
// becomes U+FFFD on the other.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);

// wmain's arguments as UTF-8, in storage that lasts as long as the process,
// with a null pointer after the last as in main's argv.
char** utf8_arguments(int argc, wchar_t** wargv);

// Writes UTF-8 text to a stream: to a console as UTF-16, so that it shows
// every name as it is whatever the console's code page; to a file or a pipe
// as the UTF-8 bytes.
void put_text(std::FILE* stream, const std::string& text);

#endif  // RIMWRAP_TEXT_WIN32_H
