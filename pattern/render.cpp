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

// Names hold no control character and no quote (the components file
// refuses them), so only the backslash needs an escape.
void json_string(std::string &out, std::string_view s) {
  out += '"';
  for (const char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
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

std::string render_pattern(format fmt, const sonabrik::pattern &p, const std::string *name,
                           bool first) {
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
    out += ",\n   \"frequency_hz\": ";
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
