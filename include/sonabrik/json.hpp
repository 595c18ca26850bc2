// Patterns as JSON: the one writer and the one reader of the pattern
// document (docs/pattern.md, "The JSON document"), shared by
// sonabrik-pattern, sonabrik-plot and the Python package, and of the
// document of excitation over time ("Excitation over time in JSON"),
// shared by sonabrik-pattern and sonabrik-plot.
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

// The document of excitation over time, written a frame at a time as the
// sound is read:
//
//   {"kind": "excitation_over_time",
//    "sonabrik_version": "...",
//    "sound": "speech.wav", "channel": 1, "sample_rate_hz": 48000,
//    "field": "free", "eardrum_file": null,
//    "options": ["--sound speech.wav", "--rms-level 60", "--over-time"],
//    "frame_length": 2048, "frame_s": ..., "hop": 480, "hop_s": 0.01,
//    "frequency_hz": [...],
//    "erb_number": [...],
//    "frames": [
//     {"time_s": ..., "silent": false, "level_db": [...]},
//     ...
//    ]}
//
// Its head, up to the opening of "frames": the sound's name as given, the
// frames' grid, where they came from (the options that made them) and the
// points every frame shares, those of the first frame's pattern; each
// frame, led by ",\n" unless it is the first; and its tail.  Texts and
// numbers are written as the pattern document's; a value that is not
// finite is an error.
std::string json_over_time_head(std::string_view sound, const over_time_grid &grid,
                                const pattern_origin &origin, std::span<const pattern_point> p);
std::string json_over_time_frame(double time_s, bool silent, std::span<const pattern_point> p,
                                 bool first);
std::string json_over_time_tail();

// ---- Reading.

// A document that is not JSON, or not what it is read as: the line (from 1)
// where it goes wrong and what is wrong there.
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

// An excitation over time as read: the grid, the frames' times, whether
// each frame was silent and their levels, with the line of each of the
// grid's frequencies.
struct json_over_time_read {
  std::vector<double> frequency_hz, erb_number; // the points, pattern_points each
  std::vector<std::size_t> lines;               // of each frequency
  std::vector<double> time_s;                   // one a frame, rising
  std::vector<unsigned char> silent;            // 1 for a silent frame
  std::vector<double> level_db;                 // frames x pattern_points, frame after frame
  std::span<const double> levels(std::size_t frame) const {
    return std::span<const double>(level_db).subspan(frame * pattern_points, pattern_points);
  }
};

// Reads a document of excitation over time: an object whose "kind" is
// "excitation_over_time", with the arrays "frequency_hz" and "erb_number"
// of pattern_points numbers each and "frames", an array of at least one
// frame object: "time_s" a number beyond the previous frame's, "silent"
// true or false (false when not given) and "level_db" an array of
// pattern_points numbers, none beyond 1e9 (nor a time).  The first member
// of a name counts; the others (the sound, the grid in samples, ...) are
// passed over (checked as JSON, never kept), so that the memory taken is
// that of the frames.  The whole document is read first, then the faults
// of its data named in the order of the members above.  Returns nothing
// for a document that does not say it is one, a fault of its syntax met
// before its "kind" included: it may be a pattern document, whose reader
// names its faults.  Throws json_error.
std::optional<json_over_time_read> read_json_over_time(std::string_view bytes);

} // namespace sonabrik
