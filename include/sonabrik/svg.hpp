// Pictures of excitation patterns: one or more patterns on one chart, or a
// sound's patterns over time as a heat map, as an SVG document written by
// the library itself (text, no other dependency).
#pragma once

#include "sonabrik/sonabrik.hpp"

#include <cstddef>
#include <cstdint>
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

// Where the legend goes: chosen (beside the chart when there is more than
// one curve), none, right of the chart or below it.
enum class legend_place { automatic, none, right, below };
// "auto", "none", "right" or "below"; anything else is an error.
legend_place parse_legend(std::string_view name);
std::string_view legend_name(legend_place p);

// The curves' colours: chosen (the qualitative set up to its size, the
// ramp beyond), the qualitative set (repeated with dashes beyond its
// size), or the sequential ramp in the order of the series.
enum class colour_scheme { automatic, set, ramp };
// "auto", "set" or "ramp"; anything else is an error.
colour_scheme parse_colours(std::string_view name);
std::string_view colours_name(colour_scheme c);

// The qualitative set: six colours told apart also by those who do not see
// red and green apart.
inline constexpr std::size_t qualitative_colours = 6;

struct rgb_colour {
  std::uint8_t r, g, b;
  friend bool operator==(const rgb_colour &, const rgb_colour &) = default;
};
// The sequential ramp's fixed table, from its dark end (indigo) to its
// light end (golden yellow); its lightness rises all along, for dichromats
// too.
std::span<const rgb_colour> ramp_table();
// The ramp's colour at t from 0 (the first series) to 1 (the last),
// interpolated between the table's neighbouring entries; t is clamped.
rgb_colour ramp_colour(double t);

// The chart's size in pixels (CSS pixels, 96 to the inch) when not given,
// and the sizes it takes.
inline constexpr double default_chart_width = 800, default_chart_height = 500;
inline constexpr double smallest_chart_width = 320, smallest_chart_height = 240;
inline constexpr double largest_chart_side = 10000;

struct chart_options {
  axis x_axis = axis::erb;
  std::string title; // none when empty
  // Ranges and axis titles that override the ones chosen from the data.
  // Points outside a given range are clipped at the edge of the chart.
  std::optional<double> x_min, x_max, y_min, y_max;
  std::string x_label, y_label; // empty: "ERB number" or "Frequency (Hz)",
                                // and "Excitation level (dB)"
  legend_place legend = legend_place::automatic;
  colour_scheme colours = colour_scheme::automatic;
  // The whole picture, whatever the number of curves or the length of the
  // names; whole pixels from the smallest sizes to largest_chart_side.
  double width = default_chart_width, height = default_chart_height;
};

// The chart as a complete SVG document of the given size: axes with tick
// marks and numbers, light grid lines, axis titles, the legend, the title
// when one is given.
//
// Curves in the qualitative set have a legend that lists them, each name
// beside a piece of its line; names longer than the legend's room are cut
// and end in U+2026.  When more names are given than the legend has rows
// for, the last row says how many are not shown.  Curves on the ramp have a
// colour bar instead, labelled with the first and the last name.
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
// Throws sonabrik::error for no series, a series without points, a size
// that is not a whole number of pixels within the limits, a value
// that is not finite or beyond 1e9 in magnitude, a frequency below 1e-9 Hz
// on the logarithmic axis, a given range whose minimum is not below its
// maximum, or a given limit that leaves a level range or a range of the ERB
// or linear axis narrower than 1e-9.
std::string svg_chart(std::span<const chart_series> series, const chart_options &options = {});

// ---- Excitation over time as a heat map.

// A sound's patterns frame by frame: the time of each frame (its centre, in
// seconds, rising), the grid of points every frame shares (its ERB numbers
// and their frequencies, both rising: the 372 points of a pattern), and
// the levels, frame after frame: level_db[f * grid size + k] is point k of
// frame f.
struct heatmap_data {
  std::vector<double> time_s;
  std::vector<double> erb_number, frequency_hz;
  std::vector<double> level_db;
};

// The colours a heat map draws levels with: this many equal slices of its
// level range along the ramp, the lowest slice the ramp's dark end and the
// highest its light end.
inline constexpr std::size_t heatmap_colours = 64;

struct heatmap_options {
  // The vertical axis: ERB number, or frequency on a linear or logarithmic
  // axis.
  axis y_axis = axis::erb;
  std::string title; // none when empty
  // Ranges that override the ones chosen from the data: the times (s), the
  // vertical axis (in its unit: ERB number or Hz) and the levels the
  // colours run over (dB).  Cells outside the time or vertical range are
  // cut at the frame; levels beyond the level range take the colour of its
  // nearer end.
  std::optional<double> time_min, time_max, y_min, y_max, level_min, level_max;
  std::string x_label, y_label, level_label; // empty: "Time (s)", "ERB number"
                                             // or "Frequency (Hz)", and
                                             // "Excitation level (dB)"
  // The whole picture, colour bar and titles included, as for svg_chart.
  double width = default_chart_width, height = default_chart_height;
};

// The levels as a heat map, a complete SVG document of the given size: time
// across, the ERB number (or frequency) up, each cell coloured by its level
// on the ramp (dark low, light high), and beside it a colour bar of the
// level range with ticks and numbers in dB and its title.
//
// Each frame reaches halfway to its neighbours (the first and the last as
// far out as the step to their neighbour; a single frame fills the time
// range), and so does each point of the grid, halfway on the axis drawn.
// The cells are drawn on whole pixels of the plot area: each pixel column
// shows the frames whose times fall in it, each pixel row the grid points
// that fall in it, and a pixel that holds several shows the highest level
// among them, so that a short or narrow peak is never lost however many
// frames a column takes; a pixel that holds none shows the frame (or
// point) whose reach covers its middle.  Pixels beyond the data stay white.
// Neighbouring pixels of one colour are drawn as one rectangle, and the
// rectangles of a colour as one path, so the document grows with the
// picture's detail, not with the number of frames.
//
// Ranges not given are chosen from the data with round limits, as
// svg_chart chooses them: the time range over the frames' reach (never
// below 0 when no time is; an end that passes a round time by less than 1%
// of the reach is cut there rather than moved out a step), the vertical
// range over the grid's, the level range from the levels above
// floor_level_db (from the floor to 0 dB when there is none).  A level at
// or below the floor ("nothing here") takes the ramp's darkest colour, as
// do levels at the bottom of the range.
//
// The same input gives the same bytes.  Text is escaped as in svg_chart.
// Throws sonabrik::error for no frame, an empty grid, not as many
// frequencies as ERB numbers, a number of levels other than frames times
// points, a value that is not finite or beyond 1e9 in magnitude, times or
// grid not rising, a frequency below 1e-9 Hz on the logarithmic axis, a
// size as svg_chart refuses it, and a range as svg_chart refuses it.
std::string svg_heatmap(const heatmap_data &data, const heatmap_options &options = {});

} // namespace sonabrik
