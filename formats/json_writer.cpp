// The writer of the pattern document and of the document of excitation
// over time: every number the shortest text that reads back as the same
// double, whatever the locale.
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

// Where a pattern or the frames were heard: the sound field and the
// eardrum correction file, `between` them.
void json_field(std::string &out, const pattern_origin &origin, std::string_view between) {
  out += "\"field\": ";
  json_string(out, field_name(origin.sound_field));
  out += between;
  out += "\"eardrum_file\": ";
  json_text_or_null(out, origin.eardrum_file);
}

// The options that made a pattern or the frames, in order.
void json_options(std::string &out, std::span<const std::string> options) {
  out += "\"options\": [";
  for (std::size_t k = 0; k < options.size(); ++k) {
    if (k > 0) out += ", ";
    json_string(out, options[k]);
  }
  out += ']';
}

// One of the numbers of the excitation over time's document.
void json_number(std::string &out, double v, const char *key) {
  if (!std::isfinite(v))
    throw error(std::string("the excitation over time's ") + key +
                " is not finite, which JSON cannot hold");
  append_shortest_text(out, v);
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
  out += ",\n   ";
  json_field(out, origin, ",\n   ");
  out += ",\n   ";
  json_options(out, origin.options);
  out += ",\n   ";
  json_numbers(out, p, "frequency_hz", &pattern_point::frequency_hz);
  out += ",\n   ";
  json_numbers(out, p, "erb_number", &pattern_point::erb_number, erb_decimal);
  out += ",\n   ";
  json_numbers(out, p, "level_db", &pattern_point::level_db);
  out += '}';
  return out;
}

std::string json_over_time_head(std::string_view sound, const over_time_grid &grid,
                                const pattern_origin &origin, std::span<const pattern_point> p) {
  std::string out;
  out.reserve(20000);
  out += "{\"kind\": \"excitation_over_time\",\n \"sonabrik_version\": ";
  json_string(out, version());
  out += ",\n \"sound\": ";
  json_string(out, sound);
  out += ", \"channel\": " + std::to_string(grid.channel) + ", \"sample_rate_hz\": ";
  json_number(out, grid.sample_rate_hz, "sample_rate_hz");
  out += ",\n ";
  json_field(out, origin, ", ");
  out += ",\n ";
  json_options(out, origin.options);
  out += ",\n \"frame_length\": " + std::to_string(grid.frame_length) + ", \"frame_s\": ";
  json_number(out, grid.frame_s(), "frame_s");
  out += ", \"hop\": " + std::to_string(grid.hop) + ", \"hop_s\": ";
  json_number(out, grid.hop_s(), "hop_s");
  out += ",\n ";
  json_numbers(out, p, "frequency_hz", &pattern_point::frequency_hz);
  out += ",\n ";
  json_numbers(out, p, "erb_number", &pattern_point::erb_number, erb_decimal);
  out += ",\n \"frames\": [\n";
  return out;
}

std::string json_over_time_frame(double time_s, bool silent, std::span<const pattern_point> p,
                                 bool first) {
  std::string out;
  out.reserve(p.size() * 20 + 64);
  if (!first) out += ",\n";
  out += "  {\"time_s\": ";
  json_number(out, time_s, "time_s");
  out += silent ? ", \"silent\": true, " : ", \"silent\": false, ";
  json_numbers(out, p, "level_db", &pattern_point::level_db);
  out += '}';
  return out;
}

std::string json_over_time_tail() {
  return "\n ]}\n";
}

} // namespace sonabrik
