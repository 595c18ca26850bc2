// What the chart's legend says, planned before it is drawn: the curves'
// names read as values for the colour bar's ticks, the rows of a list too
// long for its room, and the labels at the curves' ends moved apart.  Part
// of the SVG chart (svg.cpp), apart so that it can be tested alone.
#pragma once

#include "sonabrik/svg.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik {

// A curve's name read as a value and its unit: a number at the start (an
// optional sign, digits with an optional decimal point, an optional
// exponent), then nothing, or blanks and a unit (the rest of the name), or
// a unit straight after the number that starts with a letter or "%"
// ("0 dB", "55", "1.5 kHz", "-3dB", "20%").  Nothing for any other name
// ("s1", "1,000 Hz", "2024-05", a number that is not finite).
struct name_value {
  double value;
  std::string unit; // empty: a number alone
  bool spaced;      // a blank between the number and the unit
};
std::optional<name_value> read_name_value(std::string_view name);

// The colour bar of curves on the ramp: its labels, each at its place
// along the bar (0 at the first curve's end, 1 at the last's) with its
// text, and a caption for the bar (empty when the labels say it all).
//
// When every name is a value (read_name_value) with the same unit and the
// values rise or fall strictly from curve to curve, the labels are those
// values: the first and the last curve's at the bar's ends, and between
// them the multiples of the smallest step of 1, 2 or 5 times a power of
// ten that is no finer than the least difference between neighbouring
// curves and leaves number_spacing between neighbouring labels (the bar's
// length over the whole range of values), each placed between the two
// curves whose values hold it in proportion, written with the step's
// decimals and the unit; a multiple too near a label already placed is
// left out.  Otherwise the labels are the curves' places in order, 1 to
// N, the same way, and the caption is "Curve".  One curve has
// one label, at 0.  `across`: the bar runs left to right, its labels side
// by side; otherwise upwards.
struct bar_label {
  double at;
  std::string text;
};
struct colour_bar_plan {
  std::vector<bar_label> labels; // in the order of `at`
  std::string caption;
};
colour_bar_plan plan_colour_bar(std::span<const chart_series> series, double length, bool across);

// The rows of a list of n curves with room for `room` rows: every curve
// when they fit; else the first and the last curves and as many between
// as fit, the row in the middle (nothing) standing for the curves left
// out, the first half of the rows before it and the rest after it.  At
// least three rows are used for three or more curves, whatever the room.
std::vector<std::optional<std::size_t>> list_rows(std::size_t n, std::size_t room);

// The curves (of n) that have a label at their ends when `capacity`
// labels fit one above the other: all of them, or every k-th from the
// first with the smallest k that fits, and the last.
std::vector<std::size_t> labelled_ends(std::size_t n, std::size_t capacity);

// Labels wanted at the heights `wanted` (pixels, rising downwards, in the
// order they are to be stacked), moved apart so that neighbours are at
// least `gap` apart and all lie within [top, bottom]: each run of labels
// that would overlap is centred on the middle of its wanted heights, as
// near to them as the gap allows.  Returns the heights in the same order;
// when they do not fit at all they are spread evenly over the room.
std::vector<double> spread_labels(std::span<const double> wanted, double gap, double top,
                                  double bottom);

} // namespace sonabrik
