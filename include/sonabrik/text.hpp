// The text of numbers and of names in messages, one way for the library,
// the programs and the bindings: the shortest text that reads back as a
// double, a fixed number of decimals, names and values escaped and cut so
// that a message stays one line, UTF-8, and a whole text read as a number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonabrik {

// The shortest text that reads back as v (std::to_chars), appended to out
// or returned.
void append_shortest_text(std::string &out, double v);
std::string shortest_text(double v);
// v with `decimals` decimals (std::to_chars, fixed), or its shortest text
// where that does not fit (a huge value).
std::string fixed_text(double v, int decimals);

// The longest text a message shows of a name or an option's value, in
// bytes, of a quoted field, and of a whole message.
inline constexpr std::size_t shown_limit = 200;
inline constexpr std::size_t quote_limit = 80;
inline constexpr std::size_t message_limit = 2000;

// A name or an option's value as a message shows it: a control character
// (C0, DEL or C1), a backslash and every byte that is not part of valid
// UTF-8 written as an escape (\n, \t, \r, \\, \xNN), and a text longer
// than shown_limit bytes cut after them with "...", so that a message
// stays one line of text.
std::string shown(std::string_view text);
// The same in single quotes, cut after quote_limit bytes ("'abc...'").
std::string quoted(std::string_view text);
// A whole message as it is written: control characters and bytes that are
// not UTF-8 escaped as shown() escapes them (a backslash stays, so that a
// message built from shown() texts is unchanged), cut after message_limit
// bytes.
std::string one_line(std::string_view message);
// Whether `text` is valid UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view text);

// The UTF-8 bytes of code point c (at most U+10FFFF) appended to out.
inline void append_utf8(std::string &out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// A whole text as a finite number, in the C locale's form, or nothing.
std::optional<double> whole_number(std::string_view s);

// A count and its noun as messages say it: "1 level", "2 levels".
std::string counted(std::size_t n, std::string_view one, std::string_view many);

// A name as a CSV field: as it is, or in double quotes with its quotes
// doubled when it holds a comma, a quote, CR or LF (RFC 4180), or begins or
// ends with a blank or a tab, which a reader of the components files takes
// away from an unquoted field.
std::string csv_field(std::string_view name);

} // namespace sonabrik
