// The pattern document's writer: every number the shortest text that reads
// back as the same double, whatever the locale.
#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <cmath>

namespace sonabrik {

namespace {

// A JSON string: the quote, the backslash and control characters escaped,
// and a byte that is not part of valid UTF-8 (an option's text may hold
// one) given as U+FFFD.
void json_string(std::string &out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7f) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else {
      // The longest valid UTF-8 sequence here, or one replaced byte.
      std::size_t n = 0;
      for (std::size_t len = 2; len <= 4 && n == 0; ++len)
        if (i + len <= s.size() && is_utf8(s.substr(i, len))) n = len;
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        ++i;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
    }
  }
  out += '"';
}

void json_text_or_null(std::string &out, const std::optional<std::string_view> &s) {
  if (s)
    json_string(out, *s);
  else
    out += "null";
}

void json_numbers(std::string &out, std::span<const pattern_point> p, const char *key,
                  double pattern_point::*m, double (*as)(double) = nullptr) {
  out += '"';
  out += key;
  out += "\": [";
  for (std::size_t k = 0; k < p.size(); ++k) {
    const double v = p[k].*m;
    // The model keeps every value finite; a pattern made by hand may not.
    if (!std::isfinite(v))
      throw error(std::string("the pattern's ") + key + " holds a value that is not finite, " +
                  "which JSON cannot hold");
    if (k > 0) out += ", ";
    append_shortest_text(out, as != nullptr ? as(v) : v);
  }
  out += ']';
}

} // namespace

std::string json_text(std::string_view text) {
  std::string out;
  json_string(out, text);
  return out;
}

std::string json_head() {
  return "[\n";
}

std::string json_tail() {
  return "\n]\n";
}

std::string json_pattern(std::span<const pattern_point> p,
                         const std::optional<std::string_view> &stimulus,
                         const pattern_origin &origin, bool first) {
  std::string out;
  out.reserve(30000);
  if (!first) out += ",\n";
  out += "  {\"stimulus\": ";
  json_text_or_null(out, stimulus);
  out += ",\n   \"sonabrik_version\": ";
  json_string(out, version());
  out += ",\n   \"field\": ";
  json_string(out, field_name(origin.sound_field));
  out += ",\n   \"eardrum_file\": ";
  json_text_or_null(out, origin.eardrum_file);
  out += ",\n   \"options\": [";
  for (std::size_t k = 0; k < origin.options.size(); ++k) {
    if (k > 0) out += ", ";
    json_string(out, origin.options[k]);
  }
  out += "],\n   ";
  json_numbers(out, p, "frequency_hz", &pattern_point::frequency_hz);
  out += ",\n   ";
  json_numbers(out, p, "erb_number", &pattern_point::erb_number, erb_decimal);
  out += ",\n   ";
  json_numbers(out, p, "level_db", &pattern_point::level_db);
  out += '}';
  return out;
}

} // namespace sonabrik
