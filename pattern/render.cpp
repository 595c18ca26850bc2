// The output formats.  Every number is written as the shortest text that
// reads back as the same double, independent of the locale.
#include "pattern/pattern.hpp"

#include <cmath>

namespace pattern {

namespace {

void number(std::string &out, double v) {
  // The model keeps every level at or above its floor; a value that is not
  // finite would not be valid in any of the formats.
  if (!std::isfinite(v)) fail(STATUS_USAGE, "the pattern holds a value that is not finite");
  out += sonabrik::shortest_text(v);
}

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
        if (i + len <= s.size() && command::is_utf8(s.substr(i, len))) n = len;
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

void json_array(std::string &out, const sonabrik::pattern &p, double sonabrik::pattern_point::*m,
                double (*as)(double) = nullptr) {
  out += '[';
  for (std::size_t k = 0; k < p.size(); ++k) {
    if (k > 0) out += ", ";
    number(out, as != nullptr ? as(p[k].*m) : p[k].*m);
  }
  out += ']';
}

} // namespace

std::string render_head(format fmt, bool batch) {
  switch (fmt) {
  case format::csv:
    return sonabrik::pattern_header(',', batch);
  case format::tsv:
    return sonabrik::pattern_header('\t', batch);
  case format::json:
    return "[\n";
  case format::table:
  case format::svg:
    break;
  }
  return {};
}

std::string render_tail(format fmt) {
  return fmt == format::json ? "\n]\n" : std::string();
}

std::string render_pattern(const request &r, const sonabrik::pattern &p, const std::string *name,
                           bool first) {
  const format fmt = r.fmt;
  std::string out;
  if (fmt == format::table) return sonabrik::table_text(p);
  if (fmt == format::json) {
    out.reserve(30000);
    if (!first) out += ",\n";
    out += "  {\"stimulus\": ";
    if (name != nullptr)
      json_string(out, *name);
    else
      out += "null";
    out += ",\n   \"sonabrik_version\": ";
    json_string(out, sonabrik::version());
    out += ",\n   \"field\": ";
    json_string(out, sonabrik::field_name(r.field));
    out += ",\n   \"eardrum_file\": ";
    if (r.eardrum_file)
      json_string(out, *r.eardrum_file);
    else
      out += "null";
    out += ",\n   \"options\": [";
    for (std::size_t k = 0; k < r.stimulus_options.size(); ++k) {
      if (k > 0) out += ", ";
      json_string(out, r.stimulus_options[k]);
    }
    out += "],\n   \"frequency_hz\": ";
    json_array(out, p, &sonabrik::pattern_point::frequency_hz);
    out += ",\n   \"erb_number\": ";
    json_array(out, p, &sonabrik::pattern_point::erb_number, sonabrik::erb_decimal);
    out += ",\n   \"level_db\": ";
    json_array(out, p, &sonabrik::pattern_point::level_db);
    out += '}';
    return out;
  }
  return sonabrik::pattern_rows(p, fmt == format::tsv ? '\t' : ',', name);
}

} // namespace pattern
