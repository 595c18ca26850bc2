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

// Where the curves are named: chosen (a legend beside the chart when there
// is more than one curve), nowhere, in a legend right of the chart or below
// it, or each name at its curve's end, right of the chart.
enum class legend_place { automatic, none, right, below, ends };
// "auto", "none", "right", "below" or "ends"; anything else is an error.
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
  // Where the curves are named (ends: each name at its curve's end).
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
// for, the first and the last curves are always named: the rows are
// shared between the first curves and the last ones, and the row between
// them says how many curves in the middle are not shown ("... 2 more").
// Curves on the ramp have a colour bar instead, with labelled ticks.  When
// every name is a number at its start (a sign, digits, a decimal point, an
// exponent) followed by nothing, by blanks and a unit, or by a unit that
// starts with a letter or "%" ("0 dB", "55", "1.5 kHz", "-3dB"), the unit
// the same for all and the numbers rising or falling from curve to curve,
// the ticks are those values: the first and the last curve's at the bar's
// ends, and between them the multiples of the smallest step of 1, 2 or 5
// times a power of ten that is no finer than the curves' own spacing and
// leaves the labels room (20 pixels apart up the bar beside the chart; the
// widest label and 12 pixels across it below), each placed between the two
// curves whose values hold it in proportion and written with the step's
// decimals and the unit; a value too near a label already placed is left
// out.  Otherwise the ticks are the curves' places in order, 1 to N, the
// same way, under the caption "Curve".  With legend_place::ends each name
// stands right of the chart at the height where its curve leaves the plot
// area on the right (at the bottom for a curve that ends at the floor),
// joined to it by a short line of the curve's colour; names that would
// overlap are moved apart, and when they do not all fit one above the
// other every k-th curve from the first is named, and the last.
//
// A range not given is chosen from the data, fitted to it with a small
// margin.  On the ERB and linear axes and for the levels, the numbered
// ticks fall at the multiples of a step of 1, 2 or 5 times a power of ten,
// the smallest that gives at most eleven numbers spaced at least the
// widest number and 12 pixels apart across, 20 pixels up; each end lies on
// the next multiple of half the step outside the data, and the half steps
// between the numbers are short unnumbered ticks.  On the logarithmic axis
// each end is the nearest value of one significant digit (1 to 9 times a
// power of ten) outside the data, the ticks at 1, 2 and 5 in every decade
// numbered over at most four decades (when they fit, else only the
// decades), short ticks at the other digits.  So, at the default size,
// data from 49 Hz to 14.9 kHz run from 40 Hz to 20 kHz, levels from -100
// to 100 dB from -100 to 110 with numbers every 20, ERB numbers 1.8 to
// 38.9 from 0 to 40.  The
// upper level limit leaves at least 3% of the range above the peak.  The
// lower level limit is chosen from the points above floor_level_db and
// never lies below it; points at the floor are then drawn along the bottom
// of the chart, so the floor does not squeeze the rest of the curve.  With
// nothing above the floor the levels run from the floor to 0 dB.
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
// Ranges not given are chosen from the data with round limits on numbered
// ticks (steps of 1, 2 or 5 times a power of ten, at most ten intervals;
// on a logarithmic axis the nearest 1, 2 or 5 times a power of ten, ticks
// at 1, 2 and 5 in each decade): the time range over the frames' reach
// (never below 0 when no time is; an end that passes a round time by less
// than 1% of the reach is cut there rather than moved out a step), the
// vertical range over the grid's, the level range from the levels above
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
