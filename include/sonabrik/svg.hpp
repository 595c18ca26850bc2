// Pictures of excitation patterns: one or more patterns on one chart, as an
// SVG document written by the library itself (text, no other dependency).
#pragma once

#include "sonabrik/sonabrik.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik {

// The horizontal axis: ERB number, linear frequency, or logarithmic
// frequency (decades, with ticks at 2 and 5).
enum class axis { erb, linear, log };
// "erb", "lin" or "log"; anything else is an error.
axis parse_axis(std::string_view name);
// "erb", "lin" or "log".
std::string_view axis_name(axis a);

// The lowest level a pattern holds: the computation never lets the
// excitation fall below it, so points at this level carry no information
// beyond "nothing here".
inline constexpr double floor_level_db = -100.0;

// One curve: its name for the legend and its points (only the coordinate
// the axis needs must be meaningful: the ERB number on the ERB axis, the
// frequency on the others, and the level).
struct chart_series {
  std::string name;
  std::vector<pattern_point> points;
};
// A pattern as a curve of that name.
chart_series pattern_series(std::string name, const pattern &p);

struct chart_options {
  axis x_axis = axis::erb;
  std::string title; // none when empty
  // Ranges and axis titles that override the ones chosen from the data.
  // Points outside a given range are clipped at the edge of the chart.
  std::optional<double> x_min, x_max, y_min, y_max;
  std::string x_label, y_label; // empty: "ERB number" or "Frequency (Hz)",
                                // and "Excitation level (dB)"
};

// The chart as a complete SVG document: axes with tick marks and numbers,
// light grid lines, axis titles, a legend when there is more than one
// series, the title when one is given.
//
// A range not given is chosen from the data with round limits: the ticks
// fall at 1, 2 or 5 times a power of ten (the ERB and linear axes, and the
// levels), at most ten intervals, the limits on ticks; on the logarithmic
// axis the limits are the nearest 1, 2 or 5 times a power of ten outside
// the data, with ticks at 1, 2 and 5 in every decade.  The upper level
// limit leaves at least 3% of the range above the peak.  The lower level
// limit is chosen from the points above floor_level_db and never lies below
// it; points at the floor are then drawn along the bottom of the chart, so
// the floor does not squeeze the rest of the curve.  With nothing above the
// floor the levels run from the floor to 0 dB.
//
// The same input gives the same bytes, whatever the locale.  Text (title,
// names, axis titles) is escaped, so markup characters stay text; control
// characters and bytes that are not UTF-8 are shown as U+FFFD.
//
// Throws sonabrik::error for no series, a series without points, a value
// that is not finite or beyond 1e9 in magnitude, a frequency below 1e-9 Hz
// on the logarithmic axis, a given range whose minimum is not below its
// maximum, or a given limit that leaves a level range or a range of the ERB
// or linear axis narrower than 1e-9.
std::string svg_chart(std::span<const chart_series> series, const chart_options &options = {});

} // namespace sonabrik
