// Included first in every source of the page's WebAssembly build: what
// that build's standard library lacks of C++20 and the shared sources use
// (the floating-point std::to_chars and std::from_chars,
// std::make_unique_for_overwrite), so that they compile unchanged and
// write the same text as the native build.
#pragma once

#include "web/compat/numtext.hpp"

#include <charconv>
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

#ifndef __cpp_lib_smart_ptr_for_overwrite
template <class T>
requires(!std::is_array_v<T>) unique_ptr<T> make_unique_for_overwrite() {
  return unique_ptr<T>(new T);
}
#endif

} // namespace std
