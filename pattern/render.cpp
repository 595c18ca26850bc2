// The output formats: the delimited text and the table of the library, and
// the library's pattern JSON (sonabrik/json.hpp).  Every number is written
// as the shortest text that reads back as the same double, independent of
// the locale.
#include "pattern/pattern.hpp"
#include "sonabrik/json.hpp"

namespace pattern {

std::string render_head(format fmt, bool batch) {
  switch (fmt) {
  case format::csv:
    return sonabrik::pattern_header(',', batch);
  case format::tsv:
    return sonabrik::pattern_header('\t', batch);
  case format::json:
    return sonabrik::json_head();
  case format::table:
  case format::svg:
    break;
  }
  return {};
}

std::string render_tail(format fmt) {
  return fmt == format::json ? sonabrik::json_tail() : std::string();
}

std::string render_pattern(const request &r, const sonabrik::pattern &p, const std::string *name,
                           bool first) {
  const format fmt = r.fmt;
  if (fmt == format::table) return sonabrik::table_text(p);
  if (fmt == format::json) {
    sonabrik::pattern_origin origin;
    origin.sound_field = r.field;
    if (r.eardrum_file) origin.eardrum_file = *r.eardrum_file;
    origin.options = r.stimulus_options;
    std::optional<std::string_view> stimulus;
    if (name != nullptr) stimulus = *name;
    try {
      return sonabrik::json_pattern(p, stimulus, origin, first);
    } catch (const sonabrik::error &) {
      // The model keeps every level at or above its floor; a value that is
      // not finite would not be valid in any of the formats.
      fail(STATUS_USAGE, "the pattern holds a value that is not finite");
    }
  }
  if (fmt == format::csv && name != nullptr) {
    // A name read from a quoted field is quoted again.
    const std::string field = sonabrik::csv_field(*name);
    return sonabrik::pattern_rows(p, ',', &field);
  }
  return sonabrik::pattern_rows(p, fmt == format::tsv ? '\t' : ',', name);
}

} // namespace pattern
