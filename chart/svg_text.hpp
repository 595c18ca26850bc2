// Text as the SVG documents write it: escaped for XML, one line, valid
// UTF-8.  The heat map's (heatmap.cpp); the chart of patterns (svg.cpp)
// escapes its text the same way.
#pragma once

#include "chart/axes.hpp"
#include "sonabrik/svg.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sonabrik {

inline constexpr std::uint32_t svg_replacement = 0xFFFD;

// The code points of a UTF-8 text; a byte that does not start a well-formed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) gives U+FFFD.
template <class F>
void for_each_code_point(std::string_view s, F &&f) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t c = 0, min = 0;
    if (b < 0x80) {
      n = 1, c = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      n = 4, c = b & 0x07, min = 0x10000;
    }
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    f(ok ? c : svg_replacement);
    i += ok ? n : 1;
  }
}

// Text as XML character data or attribute value: markup characters as
// entities, line breaks and tabs as blanks, control characters, the two
// non-characters U+FFFE and U+FFFF and bytes that are not UTF-8 as U+FFFD.
std::string svg_escaped(std::string_view s);

// The elements the chart documents write, into `out`: numbers with two
// decimals unless said, text already escaped (svg_escaped).
struct svg_writer {
  std::string &out;
  void attr(const char *name, double v, int decimals = 2) {
    out += ' ';
    out += name;
    out += "=\"";
    out += chart_number(v, decimals);
    out += '"';
  }
  void line(double x1, double y1, double x2, double y2) {
    out += "<line";
    attr("x1", x1);
    attr("y1", y1);
    attr("x2", x2);
    attr("y2", y2);
    out += "/>\n";
  }
  void text(double x, double y, std::string_view content, std::string_view extra = "") {
    out += "<text";
    attr("x", x);
    attr("y", y);
    out += extra;
    out += '>';
    out += content;
    out += "</text>\n";
  }
  // Text turned a quarter to the left about its place (a vertical axis's
  // title), with an id.
  void rotated(double x, double y, std::string_view content, const char *id) {
    text(x, y, content,
         std::string(" id=\"") + id + "\" text-anchor=\"middle\" font-size=\"14\" transform=\"" +
             "rotate(-90 " + chart_number(x, 2) + ' ' + chart_number(y, 2) + ")\"");
  }
};

// A colour as SVG writes it: "#rrggbb".
inline std::string svg_colour(const rgb_colour &c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (const std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

} // namespace sonabrik
