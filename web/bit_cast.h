// The libc++ of Debian's Emscripten lacks std::bit_cast; the compiler's
// built-in does the same. Only the page's build includes this (before every
// source), so every other build uses its own library's.
#ifndef RIMWRAP_WEB_BIT_CAST_H
#define RIMWRAP_WEB_BIT_CAST_H

#ifdef __cplusplus
#include <version>
#ifndef __cpp_lib_bit_cast
#include <type_traits>
namespace std {
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> && is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
#endif

#endif  // RIMWRAP_WEB_BIT_CAST_H
