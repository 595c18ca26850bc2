// The chart's axes: the ranges given and the data's extent checked, and
// each axis planned (its range and its ticks) from them.
#include "chart/axes.hpp"

#include "chart/svg_text.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

namespace sonabrik {

std::string chart_number(double v, int decimals) {
  std::string s = fixed_text(v, decimals);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

std::string tick_number(double v, int decimals) {
  std::string s = chart_number(v, decimals);
  if (s[0] == '-') s.replace(0, 1, "\xE2\x88\x92");
  return s;
}

double text_width(std::string_view s, double font_size) {
  std::size_t n = 0;
  for_each_code_point(s, [&](std::uint32_t) { ++n; });
  return static_cast<double>(n) * font_size * 0.6;
}

double number_spacing(double width, bool across) {
  return across ? width + 12 : 20;
}

namespace {

std::string tick_text(double v, int decimals) {
  return tick_number(v, decimals);
}

// 1, 2 or 5 times 10^e, as exactly as a double carries it.
double nice(int m, int e) {
  return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
}

// The values 1, 2 and 5 times a power of ten, in order.
struct decade_ticks {
  int k, m_index; // the value is {1, 2, 5}[m_index] * 10^k
  static constexpr int ms[3] = {1, 2, 5};
  double value() const { return nice(ms[m_index], k); }
  void next() { m_index == 2 ? (m_index = 0, ++k) : ++m_index; }
  void previous() { m_index == 0 ? (m_index = 2, --k) : --m_index; }
  // The largest not above v.
  static decade_ticks at_or_below(double v) {
    decade_ticks t{static_cast<int>(std::floor(std::log10(v))) + 1, 0};
    while (t.value() > v * (1 + 1e-9)) t.previous();
    return t;
  }
};

// The magnitudes a chart draws: far beyond any pattern, and small enough
// that the spans, steps and tick counts stay exact.
constexpr double largest = 1e9, smallest_log = 1e-9;

void check_range(const std::optional<double> &lo, const std::optional<double> &hi,
                 const char *what) {
  for (const auto *v : {&lo, &hi}) {
    if (*v && !std::isfinite(**v))
      throw error(std::string("chart range: the ") + what + " limit " + shortest_text(**v) +
                  " is not a finite number");
    if (*v && std::fabs(**v) > largest)
      throw error(std::string("chart range: the ") + what + " limit " + shortest_text(**v) +
                  " is beyond the 1e9 a chart draws");
  }
  if (lo && hi && !(*lo < *hi))
    throw error(std::string("chart range: the ") + what + " minimum " + shortest_text(*lo) +
                " is not below the maximum " + shortest_text(*hi));
}

// The ends of a logarithmic axis on the marks of MARKS (a type with
// at_or_below, value, next and previous): each end that is to be rounded
// moved out to a mark, and a range of one value widened to the marks on
// either side of it.
template <class MARKS>
std::pair<double, double> log_ends(double lo, double hi, bool round_lo, bool round_hi) {
  if (round_lo) lo = MARKS::at_or_below(lo).value();
  if (round_hi) {
    auto t = MARKS::at_or_below(hi);
    if (t.value() < hi * (1 - 1e-9)) t.next();
    hi = t.value();
  }
  if (!(hi > lo * (1 + 1e-9))) {
    if (round_lo) {
      auto t = MARKS::at_or_below(lo);
      t.previous();
      lo = t.value();
    }
    if (round_hi) {
      auto t = MARKS::at_or_below(hi);
      t.next();
      hi = t.value();
    }
    if (!(hi > lo)) hi = lo * 10;
  }
  return {lo, hi};
}

} // namespace

axis_plan linear_axis_plan(double lo, double hi, bool round_lo, bool round_hi, double lowest,
                           double headroom) {
  if (!(hi - lo > 1e-9 * std::max(1.0, std::fabs(lo)))) {
    // One value: a range of one unit around it.
    if (round_lo) lo -= 0.5;
    if (round_hi) hi += 0.5;
    if (round_lo && lo < lowest) lo = lowest;
    if (!(hi > lo)) hi = lo + 1;
  }
  const double eps = 1e-9;
  const int e0 = static_cast<int>(std::floor(std::log10(hi - lo))) - 2;
  axis_plan plan;
  plan.log = false;
  for (int e = e0;; ++e) {
    for (const int m : {1, 2, 5}) {
      const double step = nice(m, e);
      double l = round_lo ? std::floor(lo / step + eps) * step : lo;
      // Held at `lowest` only when that leaves a range below hi.
      if (round_lo && l < lowest && lowest < hi) l = lowest;
      const double top = hi + headroom * (hi - l);
      const double h = round_hi ? std::ceil(top / step - eps) * step : hi;
      if ((h - l) / step > 10 + eps) continue;
      plan.lo = l;
      plan.hi = h;
      const int decimals = std::max(0, -e);
      const auto k0 = static_cast<long long>(std::ceil(l / step - eps));
      const auto k1 = static_cast<long long>(std::floor(h / step + eps));
      for (long long k = k0; k <= k1; ++k) {
        const double v = static_cast<double>(k) * step;
        plan.ticks.push_back({v, tick_text(v, decimals)});
      }
      return plan;
    }
  }
}

axis_plan log_axis_plan(double lo, double hi, bool round_lo, bool round_hi) {
  axis_plan plan;
  plan.log = true;
  std::tie(lo, hi) = log_ends<decade_ticks>(lo, hi, round_lo, round_hi);
  plan.lo = lo;
  plan.hi = hi;
  const bool all_numbered = std::log10(hi / lo) <= 4 + 1e-9;
  auto t = decade_ticks::at_or_below(lo);
  if (t.value() < lo * (1 - 1e-9)) t.next();
  for (; t.value() <= hi * (1 + 1e-9); t.next()) {
    const double v = t.value();
    std::string label;
    if (all_numbered || t.m_index == 0) label = tick_text(v, std::max(0, -t.k));
    plan.ticks.push_back({v, label});
  }
  return plan;
}

namespace {

// The values of one significant digit, 1 to 9 times a power of ten, in
// order.
struct digit_values {
  int m, k; // the value is m * 10^k
  double value() const { return nice(m, k); }
  void next() { m == 9 ? (m = 1, ++k) : ++m; }
  void previous() { m == 1 ? (m = 9, --k) : --m; }
  // The largest not above v.
  static digit_values at_or_below(double v) {
    digit_values t{1, static_cast<int>(std::floor(std::log10(v))) + 1};
    while (t.value() > v * (1 + 1e-9)) t.previous();
    return t;
  }
};

} // namespace

axis_plan fitted_linear_plan(double lo, double hi, bool round_lo, bool round_hi, double lowest,
                             double headroom, axis_room room) {
  if (!(hi - lo > 1e-9 * std::max(1.0, std::fabs(lo)))) {
    // One value: a range of one unit around it.
    if (round_lo) lo -= 0.5;
    if (round_hi) hi += 0.5;
    if (round_lo && lo < lowest) lo = lowest;
    if (!(hi > lo)) hi = lo + 1;
  }
  const double eps = 1e-9;
  const int e0 = static_cast<int>(std::floor(std::log10(hi - lo))) - 2;
  for (int e = e0;; ++e) {
    for (const int m : {1, 2, 5}) {
      const double step = nice(m, e), half = step / 2;
      double l = round_lo ? std::floor(lo / half + eps) * half : lo;
      // Held at `lowest` only when that leaves a range below hi.
      if (round_lo && l < lowest && lowest < hi) l = lowest;
      const double top = hi + headroom * (hi - l);
      const double h = round_hi ? std::ceil(top / half - eps) * half : hi;
      // The half steps in the range: the even ones are the numbers.
      const auto j0 = static_cast<long long>(std::ceil(l / half - eps));
      const auto j1 = static_cast<long long>(std::floor(h / half + eps));
      const long long first = j0 + (j0 % 2 != 0), last = j1 - (j1 % 2 != 0);
      const long long numbers = last >= first ? (last - first) / 2 + 1 : 0;
      if (numbers > 11) continue;
      const int decimals = std::max(0, -e);
      axis_plan plan;
      plan.log = false;
      plan.lo = l;
      plan.hi = h;
      double widest = 0;
      for (long long j = j0; j <= j1; ++j) {
        if (j % 2 != 0) {
          plan.ticks.push_back({static_cast<double>(j) * half, "", true});
          continue;
        }
        const double v = static_cast<double>(j / 2) * step;
        plan.ticks.push_back({v, tick_text(v, decimals)});
        widest = std::max(widest, text_width(plan.ticks.back().label, 12));
      }
      if (room.length > 0 && numbers > 2 &&
          step / (h - l) * room.length < number_spacing(widest, room.across) - 1e-9)
        continue;
      return plan;
    }
  }
}

axis_plan fitted_log_plan(double lo, double hi, bool round_lo, bool round_hi, axis_room room) {
  axis_plan plan;
  plan.log = true;
  std::tie(lo, hi) = log_ends<digit_values>(lo, hi, round_lo, round_hi);
  plan.lo = lo;
  plan.hi = hi;
  // The values of one digit in the range; 1, 2 and 5 are the numbers.
  std::vector<digit_values> marks;
  auto t = digit_values::at_or_below(lo);
  if (t.value() < lo * (1 - 1e-9)) t.next();
  for (; t.value() <= hi * (1 + 1e-9); t.next()) marks.push_back(t);
  const auto is_number = [](const digit_values &d) { return d.m == 1 || d.m == 2 || d.m == 5; };
  const auto label = [](const digit_values &d) { return tick_text(d.value(), std::max(0, -d.k)); };
  const double decades = std::log10(hi / lo);
  bool all_numbered = decades <= 4 + 1e-9;
  if (all_numbered && room.length > 0) {
    // The nearest numbers, 1 and 2 (or 5 and 10), lie 0.301 of a decade
    // apart.
    double widest = 0;
    for (const auto &d : marks)
      if (is_number(d)) widest = std::max(widest, text_width(label(d), 12));
    all_numbered =
        std::log10(2.0) / decades * room.length >= number_spacing(widest, room.across) - 1e-9;
  }
  std::size_t numbered = 0;
  for (const auto &d : marks)
    if (d.m == 1 || (all_numbered && is_number(d))) ++numbered;
  // A range too short for two of these numbers numbers every mark.
  const bool every_digit = numbered < 2;
  for (const auto &d : marks) {
    if (every_digit || d.m == 1 || (all_numbered && is_number(d)))
      plan.ticks.push_back({d.value(), label(d)});
    else
      plan.ticks.push_back({d.value(), "", !is_number(d)});
  }
  return plan;
}

void check_chart_ranges(const chart_options &options) {
  const axis a = options.x_axis;
  check_range(options.x_min, options.x_max, "horizontal");
  check_range(options.y_min, options.y_max, "level");
  if (a == axis::log && options.x_min && !(*options.x_min >= smallest_log))
    throw error("chart range: the logarithmic axis cannot start at " +
                shortest_text(*options.x_min) + " Hz");
  if (a == axis::log && options.x_max && !(*options.x_max >= smallest_log))
    throw error("chart range: the logarithmic axis cannot end at " + shortest_text(*options.x_max) +
                " Hz");
}

chart_extent measure_chart(std::span<const chart_series> series, axis a) {
  const double inf = std::numeric_limits<double>::infinity();
  chart_extent e{inf, -inf, inf, -inf};
  for (const auto &s : series) {
    if (s.points.empty()) throw error("chart: the pattern \"" + s.name + "\" has no points");
    for (std::size_t k = 0; k < s.points.size(); ++k) {
      const double x = chart_coordinate(s.points[k], a), y = s.points[k].level_db;
      const char *what = !std::isfinite(x)   ? (a == axis::erb ? "ERB number" : "frequency")
                         : !std::isfinite(y) ? "level"
                                             : nullptr;
      if (what)
        throw error("chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) +
                    ": the " + what + " is not a finite number");
      if (a == axis::log && !(x >= smallest_log))
        throw error("chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) +
                    ": the frequency " + shortest_text(x) +
                    " Hz cannot be drawn on a logarithmic axis");
      if (std::fabs(x) > largest || std::fabs(y) > largest)
        throw error(
            "chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) + ": the " +
            (std::fabs(y) > largest ? "level " + shortest_text(y) : "value " + shortest_text(x)) +
            " is beyond the 1e9 a chart draws");
      e.x_lo = std::min(e.x_lo, x);
      e.x_hi = std::max(e.x_hi, x);
      e.y_hi = std::max(e.y_hi, y);
      if (y > floor_level_db) e.y_lo = std::min(e.y_lo, y);
    }
  }
  return e;
}

chart_axes plan_chart_axes(const chart_extent &data, const chart_options &options, double width,
                           double height) {
  const axis a = options.x_axis;
  const double inf = std::numeric_limits<double>::infinity();
  double x_lo = data.x_lo, x_hi = data.x_hi, y_lo = data.y_lo, y_hi = data.y_hi;
  bool round_y_hi = !options.y_max;
  if (y_lo == inf) {
    // Nothing but the floor: the levels up to 0 dB, over it.
    y_lo = floor_level_db;
    y_hi = 0;
    round_y_hi = false;
  }
  if (options.x_min) x_lo = *options.x_min;
  if (options.x_max) x_hi = *options.x_max;
  if (options.y_min) y_lo = *options.y_min;
  if (options.y_max) y_hi = *options.y_max;
  // A given limit on one side that leaves all data on the other.
  if (!(x_hi > x_lo) && (options.x_min || options.x_max)) {
    if (options.x_min)
      x_hi = a == axis::log ? x_lo * 10 : x_lo + 1;
    else
      x_lo = a == axis::log ? x_hi / 10 : x_hi - 1;
  }
  if (!(y_hi > y_lo) && (options.y_min || options.y_max)) {
    if (options.y_min)
      y_hi = y_lo + 10;
    else
      y_lo = y_hi - 10;
  }
  // A span below this, from a given limit, would put the points at
  // coordinates beyond the double range.
  constexpr double narrowest = 1e-9;
  // Only a range with neither end moved out to a tick can be that narrow.
  if (a != axis::log && options.x_min && options.x_max && !(x_hi - x_lo >= narrowest))
    throw error("chart range: the horizontal range from " + shortest_text(x_lo) + " to " +
                shortest_text(x_hi) + " is narrower than the 1e-9 a chart draws");
  if (options.y_min && !round_y_hi && !(y_hi - y_lo >= narrowest))
    throw error("chart range: the level range from " + shortest_text(y_lo) + " to " +
                shortest_text(y_hi) + " is narrower than the 1e-9 a chart draws");
  const bool floor_at_bottom = !options.y_min;
  const axis_room across{width, true}, up{height, false};
  return {a == axis::log
              ? fitted_log_plan(x_lo, x_hi, !options.x_min, !options.x_max, across)
              : fitted_linear_plan(x_lo, x_hi, !options.x_min, !options.x_max, -inf, 0, across),
          fitted_linear_plan(y_lo, y_hi, !options.y_min, round_y_hi,
                             floor_at_bottom ? floor_level_db : -inf, 0.03, up),
          floor_at_bottom};
}

} // namespace sonabrik
