// Patterns as JSON: the one writer and the one reader of the pattern
// document (docs/pattern.md, "The JSON document"), shared by
// sonabrik-pattern, sonabrik-plot and the Python package.
//
// The document is an array of pattern objects, written one object at a
// time so that a batch streams:
//
//   [
//     {"stimulus": null,
//      "sonabrik_version": "...",
//      "field": "free",
//      "eardrum_file": null,
//      "options": ["--tone 1000:60"],
//      "frequency_hz": [...],
//      "erb_number": [...],
//      "level_db": [...]},
//     ...
//   ]
#pragma once

#include "sonabrik/sonabrik.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik {

// ---- Writing.

// What a pattern was made from, as its object records it: the sound field,
// the eardrum correction file's name as given (none without one), and the
// stimulus options of the command line that made it, in order (none from
// a binding).
struct pattern_origin {
  field sound_field = field::free;
  std::optional<std::string_view> eardrum_file;
  std::span<const std::string> options;
};

// The document's opening and closing lines, and one pattern object between
// them ("stimulus" its name, or null when unnamed), led by ",\n" unless it
// is the first.  Texts are escaped as JSON needs (a byte that is not part
// of valid UTF-8 becomes U+FFFD); every number is its shortest text, the
// ERB numbers as erb_decimal().  A value that is not finite is an error:
// JSON cannot hold it.
std::string json_head();
std::string json_tail();
std::string json_pattern(std::span<const pattern_point> p,
                         const std::optional<std::string_view> &stimulus,
                         const pattern_origin &origin, bool first);

// A text as a JSON string, quotes included, escaped as the document's
// texts are (a byte that is not part of valid UTF-8 becomes U+FFFD): for
// the other documents the programs write (sonabrik-pattern's excitation
// over time).
std::string json_text(std::string_view text);

// ---- Reading.

// A document that is not JSON, or not patterns: the line (from 1) where it
// goes wrong and what is wrong there.
class json_error : public error {
public:
  std::size_t line;
  json_error(std::size_t line_number, const std::string &what) : error(what), line(line_number) {}
};

// One pattern as read: its name (none for null or no "stimulus"), its
// points as given, the line of each point's frequency and of the name, and
// whether the document is this pattern object alone rather than an array.
struct json_pattern_read {
  bool alone = false;
  std::optional<std::string> stimulus;
  std::size_t stimulus_line = 0;
  std::vector<pattern_point> points; // pattern_points of them
  std::vector<std::size_t> lines;
};

// Reads a document: an array of pattern objects, an object holding such an
// array as "patterns", or one pattern object alone.  A pattern object has
// the arrays "frequency_hz", "erb_number" and "level_db" of pattern_points
// numbers each, and "stimulus" a text or null (or no "stimulus"); its
// other members are passed over (checked as JSON, never kept), so the
// memory taken is that of the patterns.  The whole document is read first;
// then each pattern is checked and handed to `each` in order, and a
// stimulus named twice is refused once the second has been handed over.
// Throws json_error.
void read_json_patterns(std::string_view bytes,
                        const std::function<void(json_pattern_read &&)> &each);
std::vector<json_pattern_read> read_json_patterns(std::string_view bytes);

} // namespace sonabrik
