// The heat map of a sound's excitation over time: the data checked, the
// three axes planned (time, the grid, the levels of the colours) as the
// chart of patterns plans its own (axes.cpp), the cells binned onto the
// pixels of the plot area and merged into one rectangle per run of a
// colour, and the frame, the ticks, the titles and the colour bar around
// them.  Every coordinate is written through chart_number, so the bytes
// depend on nothing but the input.
#include "chart/axes.hpp"
#include "chart/svg_text.hpp"
#include "sonabrik/svg.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

namespace sonabrik {

namespace {

// The magnitudes a heat map draws, as the chart of patterns.
constexpr double largest = 1e9, smallest_log = 1e-9, narrowest = 1e-9;

[[noreturn]] void fail(const std::string &what) {
  throw error("heat map: " + what);
}

// ---- Checks.

void check_range(const std::optional<double> &lo, const std::optional<double> &hi, const char *what,
                 bool log) {
  for (const auto *v : {&lo, &hi}) {
    if (*v && !std::isfinite(**v))
      throw error(std::string("heat map range: the ") + what + " limit " + shortest_text(**v) +
                  " is not a finite number");
    if (*v && std::fabs(**v) > largest)
      throw error(std::string("heat map range: the ") + what + " limit " + shortest_text(**v) +
                  " is beyond the 1e9 a heat map draws");
    if (*v && log && !(**v >= smallest_log))
      throw error("heat map range: the logarithmic axis cannot " +
                  std::string(v == &lo ? "start" : "end") + " at " + shortest_text(**v) + " Hz");
  }
  if (lo && hi && !(*lo < *hi))
    throw error(std::string("heat map range: the ") + what + " minimum " + shortest_text(*lo) +
                " is not below the maximum " + shortest_text(*hi));
}

// A value the picture can place: finite and within 1e9.
void check_value(double v, const std::string &where, const char *what) {
  if (!std::isfinite(v)) fail(where + ": the " + what + " is not a finite number");
  if (std::fabs(v) > largest)
    fail(where + ": the " + what + " " + shortest_text(v) + " is beyond the 1e9 a heat map draws");
}

void check_data(const heatmap_data &d, axis a) {
  const std::size_t frames = d.time_s.size(), points = d.erb_number.size();
  if (frames == 0) fail("no frame to draw");
  if (points == 0) fail("no point in the grid");
  if (d.frequency_hz.size() != points)
    fail(std::to_string(points) + " ERB numbers but " + std::to_string(d.frequency_hz.size()) +
         " frequencies");
  if (d.level_db.size() % points != 0 || d.level_db.size() / points != frames)
    fail(std::to_string(d.level_db.size()) + " levels for " + std::to_string(frames) +
         (frames == 1 ? " frame" : " frames") + " of " + std::to_string(points) +
         (points == 1 ? " point" : " points"));
  for (std::size_t f = 0; f < frames; ++f) {
    const std::string where = "frame " + std::to_string(f + 1);
    check_value(d.time_s[f], where, "time");
    if (f > 0 && !(d.time_s[f] > d.time_s[f - 1]))
      fail(where + ": the time " + shortest_text(d.time_s[f]) + " s is not after frame " +
           std::to_string(f) + "'s " + shortest_text(d.time_s[f - 1]) + " s");
  }
  for (std::size_t k = 0; k < points; ++k) {
    const std::string where = "point " + std::to_string(k + 1);
    check_value(d.erb_number[k], where, "ERB number");
    check_value(d.frequency_hz[k], where, "frequency");
    if (k > 0 && !(d.erb_number[k] > d.erb_number[k - 1]))
      fail(where + ": the ERB number " + shortest_text(d.erb_number[k]) + " is not above point " +
           std::to_string(k) + "'s " + shortest_text(d.erb_number[k - 1]));
    if (k > 0 && !(d.frequency_hz[k] > d.frequency_hz[k - 1]))
      fail(where + ": the frequency " + shortest_text(d.frequency_hz[k]) +
           " Hz is not above point " + std::to_string(k) + "'s " +
           shortest_text(d.frequency_hz[k - 1]) + " Hz");
    if (a == axis::log && !(d.frequency_hz[k] >= smallest_log))
      fail(where + ": the frequency " + shortest_text(d.frequency_hz[k]) +
           " Hz cannot be drawn on a logarithmic axis");
  }
  for (std::size_t i = 0; i < d.level_db.size(); ++i)
    check_value(d.level_db[i],
                "frame " + std::to_string(i / points + 1) + ", point " +
                    std::to_string(i % points + 1),
                "level");
}

// ---- Axes.

// The reach of values placed at c (rising): halfway to the neighbours, the
// ends as far out as the step to their neighbour; on a logarithmic axis
// halfway in the logarithm.
std::pair<double, double> reach(const std::vector<double> &c, bool log) {
  const std::size_t n = c.size();
  if (n == 1) return {c[0], c[0]};
  if (log) return {c[0] / std::sqrt(c[1] / c[0]), c[n - 1] * std::sqrt(c[n - 1] / c[n - 2])};
  return {c[0] - (c[1] - c[0]) / 2, c[n - 1] + (c[n - 1] - c[n - 2]) / 2};
}

// An axis over the data's reach [lo, hi] and the limits given, as
// plan_chart_axes plans the chart's horizontal axis.  An end chosen from
// the data that passes a round value by less than `slack` of the reach is
// cut there, not moved out a whole step.
axis_plan plan_axis(double lo, double hi, const std::optional<double> &given_lo,
                    const std::optional<double> &given_hi, bool log, double lowest,
                    const char *what, double slack = 0) {
  const double cut = slack * (hi - lo);
  if (!given_lo) lo += cut;
  if (!given_hi) hi -= cut;
  if (given_lo) lo = *given_lo;
  if (given_hi) hi = *given_hi;
  // A given limit on one side that leaves all data on the other.
  if (!(hi > lo) && (given_lo || given_hi)) {
    if (given_lo)
      hi = log ? lo * 10 : lo + 1;
    else
      lo = log ? hi / 10 : hi - 1;
  }
  if (!log && given_lo && given_hi && !(hi - lo >= narrowest))
    throw error(std::string("heat map range: the ") + what + " range from " + shortest_text(lo) +
                " to " + shortest_text(hi) + " is narrower than the 1e-9 a heat map draws");
  return log ? log_axis_plan(lo, hi, !given_lo, !given_hi)
             : linear_axis_plan(lo, hi, !given_lo, !given_hi, lowest);
}

// The levels the colours run over: from the levels above the floor, round,
// as the chart of patterns chooses its level axis (without the headroom).
axis_plan plan_levels(const std::vector<double> &levels, const heatmap_options &o) {
  const double inf = std::numeric_limits<double>::infinity();
  double lo = inf, hi = -inf;
  for (const double v : levels) {
    hi = std::max(hi, v);
    if (v > floor_level_db) lo = std::min(lo, v);
  }
  bool round_hi = !o.level_max;
  if (lo == inf) {
    // Nothing but the floor: the levels up to 0 dB, over it.
    lo = floor_level_db;
    hi = 0;
    round_hi = false;
  }
  if (o.level_min) lo = *o.level_min;
  if (o.level_max) hi = *o.level_max;
  if (!(hi > lo) && (o.level_min || o.level_max)) {
    if (o.level_min)
      hi = lo + 10;
    else
      lo = hi - 10;
  }
  if (o.level_min && !round_hi && !(hi - lo >= narrowest))
    throw error("heat map range: the level range from " + shortest_text(lo) + " to " +
                shortest_text(hi) + " is narrower than the 1e-9 a heat map draws");
  return linear_axis_plan(lo, hi, !o.level_min, round_hi, o.level_min ? -inf : floor_level_db);
}

// Where v lies along a plan, from 0 at its start to n at its end.
double position(const axis_plan &p, double v, double n) {
  const double f =
      p.log ? std::log10(v / p.lo) / std::log10(p.hi / p.lo) : (v - p.lo) / (p.hi - p.lo);
  return f * n;
}

// ---- Cells.

// What one pixel (a column, or a row) shows: the values from first to
// last, exclusive; none when first == last.
struct bin {
  std::size_t first = 0, last = 0;
  friend bool operator==(const bin &, const bin &) = default;
};

// The n pixels along an axis for values placed at c (rising, in pixels
// from the start): each pixel takes the values placed in it, or else the
// one whose reach covers its middle.
std::vector<bin> bins(const std::vector<double> &c, std::size_t n) {
  const std::size_t m = c.size();
  const double inf = std::numeric_limits<double>::infinity();
  // The lower edge of value i's reach (i = m: the upper edge of the last).
  const auto edge = [&](std::size_t i) {
    if (m == 1) return i == 0 ? -inf : inf;
    if (i == 0) return c[0] - (c[1] - c[0]) / 2;
    if (i == m) return c[m - 1] + (c[m - 1] - c[m - 2]) / 2;
    return (c[i - 1] + c[i]) / 2;
  };
  std::vector<bin> out(n);
  std::size_t at = 0, cover = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const auto px = static_cast<double>(k);
    while (at < m && c[at] < px) ++at;
    std::size_t end = at;
    while (end < m && c[end] < px + 1) ++end;
    if (end > at) {
      out[k] = {at, end};
      continue;
    }
    const double middle = px + 0.5;
    while (cover < m && edge(cover + 1) <= middle) ++cover;
    if (cover < m && edge(cover) <= middle) out[k] = {cover, cover + 1};
  }
  return out;
}

// The colour of a level: its slice of the range [lo, hi], the floor in the
// lowest.
std::size_t colour_index(double level, double lo, double hi) {
  if (level <= floor_level_db) return 0;
  const double t = std::floor((level - lo) / (hi - lo) * static_cast<double>(heatmap_colours));
  return static_cast<std::size_t>(std::clamp(t, 0.0, static_cast<double>(heatmap_colours - 1)));
}

rgb_colour slice_colour(std::size_t index) {
  return ramp_colour(static_cast<double>(index) / static_cast<double>(heatmap_colours - 1));
}

// A run of pixel rows [q0, q1) of one colour, counted from the bottom.
struct run {
  std::size_t q0, q1, colour;
  friend bool operator==(const run &, const run &) = default;
};
// A rectangle of pixels: columns [x0, x1), rows [q0, q1) from the bottom.
struct cell_rect {
  std::size_t x0, x1, q0, q1;
};

// The rectangles of each colour: every pixel of the plot area that holds
// data, neighbours of one colour merged, first down each column, then
// across columns whose runs match.
std::vector<std::vector<cell_rect>> cell_rects(const heatmap_data &d, const std::vector<bin> &cols,
                                               const std::vector<bin> &rows,
                                               const axis_plan &levels) {
  const std::size_t points = d.erb_number.size();
  std::vector<std::vector<cell_rect>> by_colour(heatmap_colours);
  std::vector<run> previous, current;
  std::vector<cell_rect> open, next;
  std::vector<double> column(points);
  const auto close = [&](const cell_rect &r, std::size_t colour) {
    by_colour[colour].push_back(r);
  };
  for (std::size_t k = 0; k <= cols.size(); ++k) {
    current.clear();
    if (k < cols.size() && k > 0 && cols[k] == cols[k - 1]) {
      current = previous; // the same frames: the same column
    } else if (k < cols.size() && cols[k].first < cols[k].last) {
      // The highest level of the column's frames at each point.
      std::fill(column.begin(), column.end(), -std::numeric_limits<double>::infinity());
      for (std::size_t f = cols[k].first; f < cols[k].last; ++f)
        for (std::size_t p = 0; p < points; ++p)
          column[p] = std::max(column[p], d.level_db[f * points + p]);
      for (std::size_t q = 0; q < rows.size(); ++q) {
        if (rows[q].first == rows[q].last) continue;
        double v = column[rows[q].first];
        for (std::size_t p = rows[q].first + 1; p < rows[q].last; ++p) v = std::max(v, column[p]);
        const std::size_t c = colour_index(v, levels.lo, levels.hi);
        if (!current.empty() && current.back().q1 == q && current.back().colour == c)
          current.back().q1 = q + 1;
        else
          current.push_back({q, q + 1, c});
      }
    }
    // The runs of this column that continue the previous column's extend
    // their rectangles; the others end or begin here.
    next.clear();
    std::size_t i = 0, j = 0;
    while (i < previous.size() || j < current.size()) {
      if (i < previous.size() && j < current.size() && previous[i] == current[j]) {
        next.push_back(open[i]);
        next.back().x1 = k + 1;
        ++i, ++j;
      } else if (j == current.size() || (i < previous.size() && previous[i].q0 <= current[j].q0)) {
        close(open[i], previous[i].colour);
        ++i;
      } else {
        next.push_back({k, k + 1, current[j].q0, current[j].q1});
        ++j;
      }
    }
    std::swap(previous, current);
    std::swap(open, next);
  }
  for (auto &rects : by_colour)
    std::sort(rects.begin(), rects.end(), [](const cell_rect &a, const cell_rect &b) {
      return std::tie(a.x0, a.q0) < std::tie(b.x0, b.q0);
    });
  return by_colour;
}

// ---- Layout and text.

// The width of a text in pixels, estimated from its code points.
double text_width(std::string_view s, double font_size) {
  std::size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return static_cast<double>(n) * font_size * 0.6;
}

double widest(const axis_plan &p) {
  double w = 0;
  for (const auto &t : p.ticks) w = std::max(w, text_width(t.label, 12));
  return w;
}

} // namespace

std::string svg_heatmap(const heatmap_data &data, const heatmap_options &options) {
  for (const auto &[v, lowest, what] :
       {std::tuple{options.width, smallest_chart_width, "width"},
        std::tuple{options.height, smallest_chart_height, "height"}})
    if (!(v >= lowest && v <= largest_chart_side && v == std::floor(v)))
      fail(std::string("the ") + what + " " + shortest_text(v) +
           " is not a whole number of pixels from " + shortest_text(lowest) + " to " +
           shortest_text(largest_chart_side));
  const axis a = options.y_axis;
  const bool log = a == axis::log;
  check_range(options.time_min, options.time_max, "time", false);
  check_range(options.y_min, options.y_max, a == axis::erb ? "ERB number" : "frequency", log);
  check_range(options.level_min, options.level_max, "level", false);
  check_data(data, a);

  const std::vector<double> &grid = a == axis::erb ? data.erb_number : data.frequency_hz;
  const double inf = std::numeric_limits<double>::infinity();
  const auto [t_lo, t_hi] = reach(data.time_s, false);
  // The frames' reach often passes a round time by a fraction of a frame
  // (the sound's last frame, centred near its end): that is cut, not given
  // a step of its own.
  const axis_plan x = plan_axis(t_lo, t_hi, options.time_min, options.time_max, false,
                                data.time_s.front() >= 0 ? 0 : -inf, "time", 0.01);
  const auto [g_lo, g_hi] = reach(grid, log);
  const axis_plan y =
      plan_axis(g_lo, g_hi, options.y_min, options.y_max, log, grid.front() >= 0 ? 0 : -inf,
                a == axis::erb ? "ERB number" : "frequency");
  const axis_plan levels = plan_levels(data.level_db, options);

  // The plot area on whole pixels: room on the left for the vertical axis's
  // numbers and title, on the right for the colour bar, its numbers and its
  // title.
  const double width = options.width, height = options.height;
  const double left = std::max(76.0, std::ceil(44 + widest(y)));
  const double top = options.title.empty() ? 24 : 52;
  const double bar_numbers = widest(levels);
  const double right = std::floor(width - 67 - bar_numbers);
  const double bottom = height - 60;
  const auto columns = static_cast<std::size_t>(right - left);
  const auto rows = static_cast<std::size_t>(bottom - top);

  std::vector<double> at(data.time_s.size());
  for (std::size_t f = 0; f < at.size(); ++f)
    at[f] = position(x, data.time_s[f], static_cast<double>(columns));
  const std::vector<bin> column_bins = bins(at, columns);
  at.resize(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k)
    at[k] = position(y, grid[k], static_cast<double>(rows));
  const std::vector<bin> row_bins = bins(at, rows);
  const auto rects = cell_rects(data, column_bins, row_bins, levels);

  const std::string title = svg_escaped(options.title);
  std::string out;
  svg_writer w{out};
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  const std::string size[] = {chart_number(width, 0), chart_number(height, 0)};
  out += " width=\"" + size[0] + "\" height=\"" + size[1] + "\" viewBox=\"0 0 " + size[0] + ' ' +
         size[1] + '"';
  out += " font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
  out += "<title>" + (title.empty() ? std::string("Excitation over time") : title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  // The cells: one path of rectangles for each colour.
  out += "<g id=\"cells\" shape-rendering=\"crispEdges\">\n";
  for (std::size_t c = 0; c < heatmap_colours; ++c) {
    if (rects[c].empty()) continue;
    out += "<path fill=\"" + svg_colour(slice_colour(c)) + "\" d=\"";
    for (const auto &r : rects[c]) {
      out += 'M';
      out += chart_number(left + static_cast<double>(r.x0), 0);
      out += ' ';
      out += chart_number(bottom - static_cast<double>(r.q1), 0);
      out += 'h';
      out += chart_number(static_cast<double>(r.x1 - r.x0), 0);
      out += 'v';
      out += chart_number(static_cast<double>(r.q1 - r.q0), 0);
      out += "h-";
      out += chart_number(static_cast<double>(r.x1 - r.x0), 0);
      out += 'z';
    }
    out += "\"/>\n";
  }
  out += "</g>\n";

  // The axes: tick marks outside the frame, numbers, titles.
  const auto x_at = [&](double v) { return left + position(x, v, right - left); };
  const auto y_at = [&](double v) { return bottom - position(y, v, bottom - top); };
  out += "<g id=\"ticks\" stroke=\"#000000\" stroke-width=\"1\">\n";
  for (const auto &t : x.ticks)
    w.line(x_at(t.value), bottom, x_at(t.value), bottom + (t.label.empty() ? 3 : 5));
  for (const auto &t : y.ticks)
    w.line(left - (t.label.empty() ? 3 : 5), y_at(t.value), left, y_at(t.value));
  out += "</g>\n";
  out += "<g id=\"x-numbers\" text-anchor=\"middle\">\n";
  for (const auto &t : x.ticks)
    if (!t.label.empty()) w.text(x_at(t.value), bottom + 20, t.label);
  out += "</g>\n";
  out += "<g id=\"y-numbers\" text-anchor=\"end\">\n";
  for (const auto &t : y.ticks)
    if (!t.label.empty()) w.text(left - 8, y_at(t.value) + 4, t.label);
  out += "</g>\n";
  out += "<rect id=\"frame\"";
  w.attr("x", left);
  w.attr("y", top);
  w.attr("width", right - left);
  w.attr("height", bottom - top);
  out += " fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
  w.text((left + right) / 2, bottom + 46,
         svg_escaped(!options.x_label.empty() ? options.x_label : "Time (s)"),
         " id=\"x-title\" text-anchor=\"middle\" font-size=\"14\"");
  w.rotated(26, (top + bottom) / 2,
            svg_escaped(!options.y_label.empty() ? options.y_label
                        : a == axis::erb         ? "ERB number"
                                                 : "Frequency (Hz)"),
            "y-title");
  if (!title.empty())
    w.text((left + right) / 2, 32, title,
           " id=\"title\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\"");

  // The colour bar: the slices from the bottom of the level range up, with
  // the level's ticks and numbers on its right and its title beyond them.
  const double bar_left = right + 16, bar_right = bar_left + 16;
  const auto bar_at = [&](double v) { return bottom - position(levels, v, bottom - top); };
  out += "<g id=\"colour-bar\" shape-rendering=\"crispEdges\">\n";
  // Each slice on whole pixels, so that neighbours meet without a seam.
  const auto slice_edge = [&](std::size_t c) {
    return bottom - std::round(static_cast<double>(c) * (bottom - top) /
                               static_cast<double>(heatmap_colours));
  };
  for (std::size_t c = 0; c < heatmap_colours; ++c) {
    out += "<rect";
    w.attr("x", bar_left);
    w.attr("y", slice_edge(c + 1), 0);
    w.attr("width", bar_right - bar_left);
    w.attr("height", slice_edge(c) - slice_edge(c + 1), 0);
    out += " fill=\"" + svg_colour(slice_colour(c)) + "\"/>\n";
  }
  out += "</g>\n";
  out += "<rect id=\"colour-bar-frame\"";
  w.attr("x", bar_left);
  w.attr("y", top);
  w.attr("width", bar_right - bar_left);
  w.attr("height", bottom - top);
  out += " fill=\"none\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  out += "<g id=\"level-ticks\" stroke=\"#000000\" stroke-width=\"1\">\n";
  for (const auto &t : levels.ticks)
    w.line(bar_right, bar_at(t.value), bar_right + 5, bar_at(t.value));
  out += "</g>\n";
  out += "<g id=\"level-numbers\" text-anchor=\"start\">\n";
  for (const auto &t : levels.ticks) w.text(bar_right + 8, bar_at(t.value) + 4, t.label);
  out += "</g>\n";
  w.rotated(
      bar_right + 8 + bar_numbers + 19, (top + bottom) / 2,
      svg_escaped(!options.level_label.empty() ? options.level_label : "Excitation level (dB)"),
      "level-title");
  out += "</svg>\n";
  return out;
}

} // namespace sonabrik
