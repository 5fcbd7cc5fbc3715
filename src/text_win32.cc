// UTF-8 at the edges of the Windows programs (text_win32.h).
#include "text_win32.h"

#include <windows.h>
// After windows.h, which it needs.
#include <io.h>

#include <vector>

std::wstring wide_from_utf8(const std::string& text) {
  // The conversion call treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return {};
  // The first call only measures, the second fills. The length is passed explicitly, so no
  // terminator is counted: a two-byte "é" gives 1.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string utf8_from_wide(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                    nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

char** utf8_arguments(int argc, wchar_t** wargv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  texts.clear();
  for (int i = 0; i < argc; ++i) texts.push_back(utf8_from_wide(wargv[i]));
  pointers.clear();
  // The pointers are taken once all texts are in place, since a growing vector moves its strings.
  // A second call invalidates the earlier result.
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers.data();
}

void put_text(std::FILE* stream, const std::string& text) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode succeeds only on a console, which tells it from a file or a pipe.
  if (h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode)) {
    // WriteConsoleW bypasses the stream's buffer, so earlier text must go out first to keep the
    // order.
    std::fflush(stream);
    std::wstring wide;
    for (const wchar_t c : wide_from_utf8(text)) {
      if (c == L'\n') wide += L'\r';
      wide += c;
    }
    DWORD written = 0;
    WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::fputs(text.c_str(), stream);
}
