// Text escaped for the SVG documents.
#include "chart/svg_text.hpp"

#include "sonabrik/text.hpp"

#include <cstdint>

namespace sonabrik {

// Decodes the input one code point at a time, writes markup characters as entities, and re-encodes
// the rest as UTF-8.
std::string svg_escaped(std::string_view s) {
  std::string out;
  for_each_code_point(s, [&](std::uint32_t c) {
    switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&apos;";
      return;
    // Each is replaced singly, so CR LF gives two blanks.
    case '\t':
    case '\n':
    case '\r':
      out += ' ';
      return;
    default:
      break;
    }
    // Tab, LF and CR have already returned above; ESC (0x1B), for example, becomes U+FFFD, written
    // as EF BF BD.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) c = svg_replacement;
    append_utf8(out, c);
  });
  return out;
}

} // namespace sonabrik
