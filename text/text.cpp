// The text of numbers and of names in messages.
#include "sonabrik/text.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace sonabrik {

// Converts doubles to text and back, and turns names and messages into printable text. The message
// functions share one loop, which reads the input a UTF-8 sequence at a time, keeps printable
// characters and escapes the rest; they differ in the length limit, the treatment of backslashes
// and the quotes around the result. The UTF-8 check uses the same decoder, while CSV fields are
// quoted but not escaped.
void append_shortest_text(std::string &out, double v) {
  // The shortest text of a double takes at most 24 characters, so the conversion cannot run out of
  // room and its error code needs no test.
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

std::string shortest_text(double v) {
  std::string out;
  append_shortest_text(out, v);
  return out;
}

std::optional<double> whole_number(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // Parsing stops at the first unusable character, so "60,5" yields 60 with the end pointer at the
  // comma and is refused. Finiteness is tested because from_chars also accepts "inf" and "nan".
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::string fixed_text(double v, int decimals) {
  // Room for a sign, the 309 integer digits of the largest double, a point and 89 decimals.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return shortest_text(v);
  return std::string(buf, r.ptr);
}

namespace {

// The length of the UTF-8 sequence that starts text[i] and its code point,
// or 0 when the bytes there are not valid UTF-8.
std::size_t utf8_sequence(std::string_view text, std::size_t i, unsigned &cp) {
  const auto c = static_cast<unsigned char>(text[i]);
  std::size_t n = 0;
  unsigned min = 0;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if ((c & 0xe0) == 0xc0) {
    n = 1, min = 0x80, cp = c & 0x1fu;
  } else if ((c & 0xf0) == 0xe0) {
    n = 2, min = 0x800, cp = c & 0x0fu;
  } else if ((c & 0xf8) == 0xf0) {
    n = 3, min = 0x10000, cp = c & 0x07u;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= n; ++k) {
    if (i + k >= text.size()) return 0;
    const auto d = static_cast<unsigned char>(text[i + k]);
    if ((d & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3fu);
  }
  // Refuses overlong forms: C0 AF decodes to 0x2f, below the 0x80 that two bytes must reach.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return n + 1;
}

// The marks and the embeddings, overrides and isolates of bidirectional
// text: U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
bool bidirectional_control(unsigned cp) {
  return cp == 0x061c || cp == 0x200e || cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

void escape_byte(std::string &out, unsigned char u) {
  static const char hex[] = "0123456789abcdef";
  out += "\\x";
  out += hex[u >> 4];
  out += hex[u & 15];
}

std::string escaped(std::string_view text, std::size_t limit, bool backslash = true) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    // The limit counts input bytes, not escaped output, and is tested only between sequences, so a
    // character begun before it is kept whole.
    if (i >= limit) {
      out += "...";
      break;
    }
    unsigned cp = 0;
    const std::size_t n = utf8_sequence(text, i, cp);
    if (n == 0) {
      escape_byte(out, static_cast<unsigned char>(text[i]));
      // Skips one byte only, so a valid character right after a bad lead byte is still decoded.
      ++i;
      continue;
    }
    if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\\' && backslash) {
      out += "\\\\";
    } else if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || bidirectional_control(cp)) {
      // C0, DEL and the C1 controls, which a terminal may obey, and the
      // controls that would turn the rest of the line around.
      for (std::size_t k = 0; k < n; ++k) escape_byte(out, static_cast<unsigned char>(text[i + k]));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

} // namespace

bool is_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned cp = 0;
    const std::size_t n = utf8_sequence(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string one_line(std::string_view message) {
  // Backslashes stay single, so escapes already in the message are not doubled.
  return escaped(message, message_limit, false);
}

std::string shown(std::string_view text) {
  return escaped(text, shown_limit);
}

std::string quoted(std::string_view text) {
  std::string out(1, '\'');
  out += escaped(text, quote_limit);
  out += '\'';
  return out;
}

std::string counted(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string csv_field(std::string_view name) {
  // The empty test must come first: front() and back() are undefined on an empty view.
  const bool blank_end = !name.empty() && (name.front() == ' ' || name.front() == '\t' ||
                                           name.back() == ' ' || name.back() == '\t');
  if (!blank_end && name.find_first_of(",\"\r\n") == std::string_view::npos)
    return std::string(name);
  std::string field = "\"";
  for (const char c : name) {
    if (c == '"') field += '"';
    field += c;
  }
  field += '"';
  return field;
}

} // namespace sonabrik
