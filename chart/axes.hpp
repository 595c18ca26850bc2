// The chart's axes, planned before anything is laid out in pixels: the
// options' ranges checked, the extent of the data measured, and from both
// the range and the ticks of the horizontal axis and of the levels.  Part
// of the SVG chart (svg.cpp), apart so that it can be tested alone.
#pragma once

#include "sonabrik/svg.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik {

// A number as the chart writes it: `decimals` decimals, never "-0".
std::string chart_number(double v, int decimals);
// The same as a tick's number: the minus sign as U+2212.
std::string tick_number(double v, int decimals);
// The width of a text in pixels, estimated from its length (0.6 of the
// font size a character): the layout is made before any font is known.
double text_width(std::string_view s, double font_size);

// A point's horizontal coordinate on the axis: its ERB number on the ERB
// axis, its frequency on the others.
inline double chart_coordinate(const pattern_point &p, axis a) {
  return a == axis::erb ? p.erb_number : p.frequency_hz;
}

// One axis: its range, linear or logarithmic, and its ticks in order.
struct axis_plan {
  double lo = 0, hi = 1;
  bool log = false;
  struct tick {
    double value;
    std::string label;  // empty: a tick without a number
    bool minor = false; // a short mark between the numbers, without a grid line
  };
  std::vector<tick> ticks;
};

// The heat map's axes (heatmap.cpp), limits on numbered ticks.  A linear
// axis over [lo, hi]: the ends marked in `round` are moved out to
// the next multiple of the step (never below `lowest` while that lies below
// hi; the top at least `headroom` of the range above hi), the step is the
// smallest of 1, 2, 5 times a power of ten that gives at most ten intervals;
// the ticks are the step's multiples in the range, numbered with the
// step's decimals.  A range of one value becomes one unit around it.
axis_plan linear_axis_plan(double lo, double hi, bool round_lo, bool round_hi, double lowest,
                           double headroom = 0);
// A logarithmic axis over [lo, hi]: the ends marked in `round` moved out to
// the nearest 1, 2 or 5 times a power of ten, ticks at 1, 2 and 5 in each
// decade, all numbered over at most four decades, only the decades beyond.
axis_plan log_axis_plan(double lo, double hi, bool round_lo, bool round_hi);

// The room an axis has on the picture: its length in pixels (0: no limit)
// and whether it runs across, its numbers side by side, or up, one above
// the next.
struct axis_room {
  double length = 0;
  bool across = true;
};

// The least distance in pixels between the middles of neighbouring numbers
// of `width` pixels along an axis: the widest number and 12 pixels across,
// 20 pixels up (a line of the 12-pixel font and a gap).
double number_spacing(double width, bool across);

// The chart's axes fitted to the data.  Linear: the step is the smallest
// of 1, 2, 5 times a power of ten whose numbered ticks (its multiples in the
// range) are at most eleven and, within the room, number_spacing apart;
// the ends marked in `round` move out to the next multiple of half the step
// (never below `lowest` while that lies below hi; the top at least
// `headroom` of the range above hi), and the half steps between the
// numbers are minor ticks.  A range of one value becomes one unit around
// it.
axis_plan fitted_linear_plan(double lo, double hi, bool round_lo, bool round_hi, double lowest,
                             double headroom, axis_room room);
// Logarithmic: the ends marked in `round` move out to the nearest value of
// one significant digit (1 to 9 times a power of ten) outside the data;
// ticks at 1, 2 and 5 in each decade, all numbered over at most four
// decades when the room leaves number_spacing from 1 to 2, else only the
// decades; minor ticks at 3, 4, 6, 7, 8 and 9.  One value becomes the
// range between the values of one significant digit on either side.
axis_plan fitted_log_plan(double lo, double hi, bool round_lo, bool round_hi, axis_room room);

// Throws sonabrik::error for a given limit that is not finite or beyond
// 1e9, a minimum not below its maximum, or a limit of the logarithmic axis
// below 1e-9 Hz.
void check_chart_ranges(const chart_options &options);

// The extent of the data on the axis: the horizontal coordinate over all
// points, the highest level over all points, the lowest over the points
// above floor_level_db (infinity when there is none).  Throws
// sonabrik::error for a series without points and for a point the chart
// cannot draw (not finite, beyond 1e9, a frequency below 1e-9 Hz on the
// logarithmic axis).
struct chart_extent {
  double x_lo, x_hi, y_lo, y_hi;
};
chart_extent measure_chart(std::span<const chart_series> series, axis a);

// Both axes from the data's extent and the options (as svg.hpp states for
// svg_chart), fitted to the plot area's width and height in pixels (0: no
// limit), and whether points at the floor are drawn along the bottom: the
// level range is chosen from the data.  Throws sonabrik::error for a given
// limit that leaves a level range, or a range of the ERB or linear axis,
// narrower than 1e-9.
struct chart_axes {
  axis_plan x, y;
  bool floor_at_bottom;
};
chart_axes plan_chart_axes(const chart_extent &data, const chart_options &options, double width = 0,
                           double height = 0);

} // namespace sonabrik
