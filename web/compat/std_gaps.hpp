// Included first in every source of the page's WebAssembly build: what
// that build's standard library lacks of C++20 and the shared sources use
// (the floating-point std::to_chars and std::from_chars, std::bit_cast,
// std::make_unique_for_overwrite), so that they compile unchanged and
// write the same text as the native build.
#pragma once

#include "web/compat/numtext.hpp"

#include <bit>
#include <charconv>
#include <cstring>
#include <memory>
#include <type_traits>

namespace std {

inline to_chars_result to_chars(char *first, char *last, double value) {
  return numtext::to_chars(first, last, value);
}
inline to_chars_result to_chars(char *first, char *last, double value, chars_format fmt,
                                int precision) {
  return numtext::to_chars(first, last, value, fmt, precision);
}
inline from_chars_result from_chars(const char *first, const char *last, double &value,
                                    chars_format fmt = chars_format::general) {
  return numtext::from_chars(first, last, value, fmt);
}

#ifndef __cpp_lib_bit_cast
template <class To, class From>
requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
         is_trivially_copyable_v<From>) To bit_cast(const From &from)
noexcept {
  To to;
  memcpy(&to, &from, sizeof to);
  return to;
}
#endif

#ifndef __cpp_lib_smart_ptr_for_overwrite
template <class T>
requires(!std::is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
#endif

} // namespace std
