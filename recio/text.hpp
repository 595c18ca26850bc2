// Fixed-length answer texts: a text of L characters, padded with blanks.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

template <std::size_t L>
using TEXT = std::array<char, L>;

// The text as a view of all L characters, trailing blanks included.
template <std::size_t L>
constexpr std::string_view VIEW(const TEXT<L> &t) {
  return std::string_view(t.data(), L);
}

// The text with its trailing blanks dropped.
template <std::size_t L>
constexpr std::string_view TRIMMED(const TEXT<L> &t) {
  std::size_t n = L;
  while (n > 0 && t[n - 1] == ' ') --n;
  return std::string_view(t.data(), n);
}

template <std::size_t L>
constexpr bool IS_BLANK(const TEXT<L> &t) {
  return TRIMMED(t).empty();
}

// True when the text is exactly `word` followed by blanks.
template <std::size_t L>
constexpr bool TEXT_IS(const TEXT<L> &t, std::string_view word) {
  return TRIMMED(t) == word;
}

// A text filled from a string, cut or padded to L characters.
template <std::size_t L>
constexpr TEXT<L> MAKE_TEXT(std::string_view s) {
  TEXT<L> t{};
  for (std::size_t i = 0; i < L; ++i) t[i] = i < s.size() ? s[i] : ' ';
  return t;
}
