// The SVG chart of one or more excitation patterns: the axes planned
// (axes.cpp), the layout of a picture of a fixed size, the frame with its
// ticks and titles, the curves and the legend.  Everything is laid out in
// pixels and written as text; numbers go through std::to_chars, so the
// bytes depend on nothing but the input.  The colours of the ramp come from
// ramp.cpp; turning the document into PNG or PDF is left to image.cpp,
// which needs a renderer.
#include "sonabrik/svg.hpp"

#include "chart/svg_text.hpp"

#include "chart/axes.hpp"
#include "chart/legend.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

namespace sonabrik {

axis parse_axis(std::string_view name) {
  if (name == "erb") return axis::erb;
  if (name == "lin") return axis::linear;
  if (name == "log") return axis::log;
  throw error("unknown axis \"" + std::string(name) + "\": erb, lin or log");
}

std::string_view axis_name(axis a) {
  switch (a) {
  case axis::linear:
    return "lin";
  case axis::log:
    return "log";
  case axis::erb:
    break;
  }
  return "erb";
}

chart_series pattern_series(std::string name, const pattern &p) {
  return {std::move(name), std::vector<pattern_point>(p.begin(), p.end())};
}

namespace {

// ---- Text.

constexpr double char_width = 0.6; // of the font size, as text_width counts

// A text cut to fit `room` pixels: as many characters as fit, the last of
// them replaced by U+2026 (and blanks before it dropped) when any is cut.
std::string cut(std::string_view s, double room, double font_size) {
  if (text_width(s, font_size) <= room) return std::string(s);
  const auto fit =
      static_cast<std::size_t>(std::max(1.0, std::floor(room / (font_size * char_width))));
  std::string out;
  std::size_t n = 0;
  for_each_code_point(s, [&](std::uint32_t c) {
    if (++n < fit) append_utf8(out, c);
  });
  while (!out.empty() && out.back() == ' ') out.pop_back();
  append_utf8(out, 0x2026);
  return out;
}

// ---- Drawing.

// The colours of the curves, told apart also by those who do not see red
// and green apart; after the first six they repeat with dashes.
constexpr const char *colours[] = {"#0072b2", "#d55e00", "#009e73",
                                   "#cc79a7", "#e69f00", "#56b4e9"};
constexpr const char *dashes[] = {"", "8 4", "2 3", "8 3 2 3"};

// How curve `index` of `count` is drawn: its colour (on the ramp or in the
// set), and with the set beyond its size a dash pattern.
void style(std::string &out, std::size_t index, std::size_t count, bool ramp) {
  out += " stroke=\"";
  if (ramp) {
    const double t = count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.0;
    out += svg_colour(ramp_colour(t));
    out += '"';
    return;
  }
  out += colours[index % qualitative_colours];
  out += '"';
  const char *dash = dashes[(index / qualitative_colours) % 4];
  if (*dash) {
    out += " stroke-dasharray=\"";
    out += dash;
    out += '"';
  }
}

// A plan mapped onto pixels: px_lo is where plan.lo lies.
struct scale {
  axis_plan plan;
  double px_lo, px_hi;
  double operator()(double v) const {
    const double f = plan.log ? std::log10(v / plan.lo) / std::log10(plan.hi / plan.lo)
                              : (v - plan.lo) / (plan.hi - plan.lo);
    return px_lo + f * (px_hi - px_lo);
  }
};

// ---- Layout.

// The legend's rows, the side of its colour bar across, its length along,
// and the distance between labels at the curves' ends.
constexpr double row = 20, bar_side = 14, bar_length = 200, end_gap = 14;

// Where everything goes, in pixels, inside the picture's given size: the
// plot area (what is left after the axes, the title and the legend), how
// the curves are coloured, and the legend's place, names and cells.
struct chart_layout {
  bool ramp;
  legend_place place;
  double width, height;
  double plot_left, plot_top, plot_right, plot_bottom;
  std::vector<std::string> names; // cut to the legend's room
  double name_width;              // of the widest of them
  std::size_t columns, rows;      // of a list below the chart
  colour_bar_plan bar;            // the ramp's labels, cut to the room
  double bar_x, bar_y, bar_w, bar_h;
};

chart_layout lay_out(std::span<const chart_series> series, const chart_options &options) {
  chart_layout l{};
  const std::size_t n = series.size();
  l.ramp = options.colours == colour_scheme::ramp ||
           (options.colours == colour_scheme::automatic && n > qualitative_colours);
  l.place = options.legend != legend_place::automatic ? options.legend
            : n > 1                                   ? legend_place::right
                                                      : legend_place::none;
  // Names at the curves' ends stand for the legend, of either kind.
  const bool bar = l.ramp && (l.place == legend_place::right || l.place == legend_place::below);
  l.width = options.width, l.height = options.height;
  const double width = l.width, height = l.height;
  l.plot_left = 76;
  l.plot_top = options.title.empty() ? 24 : 52;
  // The legend's names, cut to its room.
  double name_room = 0;
  if (l.place == legend_place::right) name_room = std::max(48.0, 0.3 * width - 72);
  // At the ends no line stands before the names.
  if (l.place == legend_place::ends) name_room = std::max(48.0, 0.3 * width - 36);
  if (l.place == legend_place::below)
    name_room = l.ramp ? std::max(48.0, (width - 100 - 200) / 2 - 24)
                       : std::max(48.0, (width - 100) / 2 - 60);
  l.name_width = 0;
  if (l.place != legend_place::none && !bar) {
    for (std::size_t i = 0; i < n; ++i) {
      l.names.push_back(cut(series[i].name, name_room, 12));
      l.name_width = std::max(l.name_width, text_width(l.names.back(), 12));
    }
  }
  // The colour bar: up the legend's column beside the chart (below its
  // caption), or along a row under the axis title.
  double legend_height = 0;
  if (bar && l.place == legend_place::right) {
    l.bar_x = 0; // set once the plot's right edge is known
    l.bar_w = bar_side;
    l.bar_y = l.plot_top + 8;
    l.bar_h = std::min(bar_length, height - 60 - l.bar_y - 8);
    l.bar = plan_colour_bar(series, l.bar_h, false);
    // The caption, when there is one, takes a row above the bar.
    if (!l.bar.caption.empty()) {
      l.bar_y += 18;
      l.bar_h = std::min(bar_length, height - 60 - l.bar_y - 8);
      l.bar = plan_colour_bar(series, l.bar_h, false);
    }
  } else if (bar) {
    l.bar_w = bar_length, l.bar_h = 12;
    l.bar = plan_colour_bar(series, l.bar_w, true);
    legend_height = 40;
  }
  for (auto &label : l.bar.labels) {
    label.text = cut(label.text, name_room, 12);
    l.name_width = std::max(l.name_width, text_width(label.text, 12));
  }
  // Right: a column beside the chart.  Ends: the names right of the
  // frame, each after its curve's short line.  Below: rows under the axis
  // title.
  double legend_width = 0;
  if (l.place == legend_place::right)
    legend_width = bar ? 20 + bar_side + 8 +
                             std::max(l.name_width, text_width(l.bar.caption, 12) - bar_side - 8) +
                             16
                       : 20 + 36 + l.name_width + 16;
  l.plot_right = width - 24 - legend_width;
  // The names at the ends: 18 pixels of line and gap, and 8 of margin.
  if (l.place == legend_place::ends) l.plot_right = width - 18 - l.name_width - 8;
  l.columns = 1, l.rows = 0;
  if (l.place == legend_place::below && !l.ramp) {
    const double cell = 36 + l.name_width + 24;
    l.columns = std::max<std::size_t>(
        1, static_cast<std::size_t>((l.plot_right - l.plot_left + 24) / cell));
    // At most the rows that leave the chart 100 pixels high (but three for
    // the first curve, the last and the count between them).
    const auto room = static_cast<std::size_t>(
        std::max(1.0, std::floor((height - 60 - l.plot_top - 100 - 8) / row)));
    const std::size_t cells = list_rows(n, room * l.columns).size();
    l.rows = (cells + l.columns - 1) / l.columns;
    legend_height = static_cast<double>(l.rows) * row + 8;
  }
  l.plot_bottom = height - 60 - legend_height;
  if (bar && l.place == legend_place::right) l.bar_x = l.plot_right + 20;
  if (bar && l.place == legend_place::below)
    l.bar_x = (l.plot_left + l.plot_right) / 2 - l.bar_w / 2, l.bar_y = l.plot_bottom + 60;
  return l;
}

// ---- The document.

// The document's start: its size, title and white background, and the
// clip path of the plot area.
void draw_start(std::string &out, const chart_layout &l, const std::string &title) {
  svg_writer w{out};
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  const std::string size[] = {chart_number(l.width, 0), chart_number(l.height, 0)};
  out += " width=\"" + size[0] + "\" height=\"" + size[1] + "\" viewBox=\"0 0 " + size[0] + ' ' +
         size[1] + '"';
  out += " font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
  out += "<title>" + (title.empty() ? std::string("Excitation pattern") : title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  // The curves may run along the edges: the clip leaves room for half the
  // pen.
  out += "<defs><clipPath id=\"plot-area\"><rect";
  w.attr("x", l.plot_left - 1);
  w.attr("y", l.plot_top - 1);
  w.attr("width", l.plot_right - l.plot_left + 2);
  w.attr("height", l.plot_bottom - l.plot_top + 2);
  out += "/></clipPath></defs>\n";
}

// The axes: grid lines, tick marks and numbers, the frame, the axis titles
// and the title.
void draw_axes(std::string &out, const chart_layout &l, const scale &sx, const scale &sy,
               const chart_options &options, const std::string &title) {
  svg_writer w{out};
  const double plot_left = l.plot_left, plot_top = l.plot_top, plot_right = l.plot_right,
               plot_bottom = l.plot_bottom;
  out += "<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (const auto &t : sx.plan.ticks)
    if (!t.minor) w.line(sx(t.value), plot_top, sx(t.value), plot_bottom);
  for (const auto &t : sy.plan.ticks)
    if (!t.minor) w.line(plot_left, sy(t.value), plot_right, sy(t.value));
  out += "</g>\n";

  // Numbered ticks 5 pixels long, the others 3.
  out += "<g id=\"ticks\" stroke=\"#000000\" stroke-width=\"1\">\n";
  for (const auto &t : sx.plan.ticks)
    w.line(sx(t.value), plot_bottom, sx(t.value), plot_bottom + (t.label.empty() ? 3 : 5));
  for (const auto &t : sy.plan.ticks)
    w.line(plot_left - (t.label.empty() ? 3 : 5), sy(t.value), plot_left, sy(t.value));
  out += "</g>\n";

  out += "<g id=\"x-numbers\" text-anchor=\"middle\">\n";
  for (const auto &t : sx.plan.ticks)
    if (!t.label.empty()) w.text(sx(t.value), plot_bottom + 20, t.label);
  out += "</g>\n";
  out += "<g id=\"y-numbers\" text-anchor=\"end\">\n";
  for (const auto &t : sy.plan.ticks)
    if (!t.label.empty()) w.text(plot_left - 8, sy(t.value) + 4, t.label);
  out += "</g>\n";

  out += "<rect id=\"frame\"";
  w.attr("x", plot_left);
  w.attr("y", plot_top);
  w.attr("width", plot_right - plot_left);
  w.attr("height", plot_bottom - plot_top);
  out += " fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";

  const std::string x_title = svg_escaped(!options.x_label.empty()      ? options.x_label
                                          : options.x_axis == axis::erb ? "ERB number"
                                                                        : "Frequency (Hz)");
  const std::string y_title =
      svg_escaped(!options.y_label.empty() ? options.y_label : "Excitation level (dB)");
  w.text((plot_left + plot_right) / 2, plot_bottom + 46, x_title,
         " id=\"x-title\" text-anchor=\"middle\" font-size=\"14\"");
  const double y_mid = (plot_top + plot_bottom) / 2;
  w.text(26, y_mid, y_title,
         (" id=\"y-title\" text-anchor=\"middle\" font-size=\"14\" transform=\"rotate(-90 26 " +
          chart_number(y_mid, 2) + ")\"")
             .c_str());
  if (!title.empty())
    w.text((plot_left + plot_right) / 2, 32, title,
           " id=\"title\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\"");
}

// A point's height on the chart: with the level range chosen from the
// data, points at the floor lie on the bottom edge.
double drawn_level(const scale &sy, double level, bool floor_at_bottom) {
  return floor_at_bottom && level <= floor_level_db ? std::max(level, sy.plan.lo) : level;
}

// The curves, over everything else, clipped to the chart.
void draw_curves(std::string &out, std::span<const chart_series> series, axis a, const scale &sx,
                 const scale &sy, bool floor_at_bottom, bool ramp) {
  out += "<g id=\"curves\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"2\" "
         "stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    out += "<polyline";
    style(out, i, series.size(), ramp);
    out += " points=\"";
    bool first = true;
    for (const auto &p : series[i].points) {
      if (!first) out += ' ';
      first = false;
      out += chart_number(sx(chart_coordinate(p, a)), 2);
      out += ',';
      out += chart_number(sy(drawn_level(sy, p.level_db, floor_at_bottom)), 2);
    }
    out += "\"/>\n";
  }
  out += "</g>\n";
}

// The colour bar: the ramp from the first series to the last, along the
// legend's column (upwards) or row (left to right), its labels beside it
// on short ticks, the caption above it or before it.
void draw_colour_bar(std::string &out, const chart_layout &l) {
  svg_writer w{out};
  const bool up = l.place == legend_place::right;
  out += "<defs><linearGradient id=\"ramp\"";
  out += up ? " x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">" : " x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">";
  const auto table = ramp_table();
  for (std::size_t k = 0; k < table.size(); ++k)
    out += "<stop offset=\"" +
           chart_number(static_cast<double>(k) / static_cast<double>(table.size() - 1), 4) +
           "\" stop-color=\"" + svg_colour(table[k]) + "\"/>";
  out += "</linearGradient></defs>\n";
  const double bx = l.bar_x, by = l.bar_y, bw = l.bar_w, bh = l.bar_h;
  out += "<rect id=\"colour-bar\"";
  w.attr("x", bx);
  w.attr("y", by);
  w.attr("width", bw);
  w.attr("height", bh);
  out += " fill=\"url(#ramp)\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
  // The ticks as one path (the legend holds no group of its own).
  out += "<path id=\"colour-bar-ticks\" stroke=\"#000000\" stroke-width=\"1\" d=\"";
  for (const auto &label : l.bar.labels) {
    out += 'M';
    out += chart_number(up ? bx + bw : bx + label.at * bw, 2);
    out += ',';
    out += chart_number(up ? by + bh - label.at * bh : by + bh, 2);
    out += up ? "h4" : "v4";
  }
  out += "\"/>\n";
  for (const auto &label : l.bar.labels) {
    if (up)
      w.text(bx + bw + 8, by + bh - label.at * bh + 4, svg_escaped(label.text));
    else
      w.text(bx + label.at * bw, by + bh + 18, svg_escaped(label.text), " text-anchor=\"middle\"");
  }
  if (!l.bar.caption.empty()) {
    if (up)
      w.text(bx, by - 10, svg_escaped(l.bar.caption), " id=\"colour-bar-caption\"");
    else
      w.text(bx - 8, by + 10, svg_escaped(l.bar.caption),
             " id=\"colour-bar-caption\" text-anchor=\"end\"");
  }
}

// The list: a line of each curve's style and its name, as many as there
// is room for; a row between the first curves and the last counts those
// left out.
void draw_list(std::string &out, const chart_layout &l, std::size_t n) {
  svg_writer w{out};
  const bool right = l.place == legend_place::right;
  const auto room =
      right
          ? static_cast<std::size_t>(std::max(1.0, std::floor((l.plot_bottom - l.plot_top) / row)))
          : l.rows * l.columns;
  const auto rows = list_rows(n, room);
  const double cell = 36 + l.name_width + 24;
  for (std::size_t slot = 0; slot < rows.size(); ++slot) {
    const std::size_t r = right ? slot : slot / l.columns;
    const std::size_t c = right ? 0 : slot % l.columns;
    const double x0 = right ? l.plot_right + 20 : l.plot_left + static_cast<double>(c) * cell;
    const double y =
        (right ? l.plot_top + 12 : l.plot_bottom + 60 + 10) + row * static_cast<double>(r);
    if (!rows[slot]) {
      w.text(x0, y, "\xE2\x80\xA6 " + std::to_string(n - (rows.size() - 1)) + " more");
      continue;
    }
    const std::size_t i = *rows[slot];
    out += "<line";
    w.attr("x1", x0);
    w.attr("y1", y - 4);
    w.attr("x2", x0 + 28);
    w.attr("y2", y - 4);
    style(out, i, n, false);
    out += " stroke-width=\"2\"/>\n";
    w.text(x0 + 36, y, svg_escaped(l.names[i]));
  }
}

// The height (pixels) at which a curve leaves the plot area on the right:
// at the right edge where it crosses it, else at its rightmost point in the
// plot area; its level held within the frame.  Nothing for a curve wholly
// outside the horizontal range.
std::optional<double> end_height(const chart_series &s, axis a, const scale &sx, const scale &sy,
                                 bool floor_at_bottom, const chart_layout &l) {
  std::optional<std::pair<double, double>> best; // x, y
  std::optional<std::pair<double, double>> previous;
  const double edge = l.plot_right;
  for (const auto &p : s.points) {
    const double x = sx(chart_coordinate(p, a)),
                 y = sy(drawn_level(sy, p.level_db, floor_at_bottom));
    if (x >= l.plot_left - 1e-9 && x <= edge + 1e-9 && (!best || x > best->first)) best = {x, y};
    if (previous && (previous->first - edge) * (x - edge) < 0) {
      const double f = (edge - previous->first) / (x - previous->first);
      best = {edge, previous->second + f * (y - previous->second)};
    }
    previous = {x, y};
  }
  if (!best) return std::nullopt;
  return std::clamp(best->second, l.plot_top, l.plot_bottom);
}

// The names at the curves' ends, stacked right of the frame: from the
// curve's height at the edge a short line of its colour to its name, level
// for its last 7 pixels.
void draw_end_labels(std::string &out, std::span<const chart_series> series, axis a,
                     const scale &sx, const scale &sy, bool floor_at_bottom,
                     const chart_layout &l) {
  svg_writer w{out};
  const std::size_t n = series.size();
  const auto capacity =
      static_cast<std::size_t>(std::floor((l.plot_bottom - l.plot_top) / end_gap)) + 1;
  struct end {
    std::size_t index;
    double height, peak;
  };
  std::vector<end> ends;
  for (const std::size_t i : labelled_ends(n, capacity)) {
    const auto h = end_height(series[i], a, sx, sy, floor_at_bottom, l);
    if (!h) continue;
    double peak = -std::numeric_limits<double>::infinity();
    for (const auto &p : series[i].points) peak = std::max(peak, p.level_db);
    ends.push_back({i, *h, peak});
  }
  // Top to bottom; of curves that end at one height the one with the
  // higher peak above (the louder of a level sweep ending at the floor).
  std::stable_sort(ends.begin(), ends.end(), [](const end &x, const end &y) {
    return x.height != y.height ? x.height < y.height : x.peak > y.peak;
  });
  std::vector<double> wanted;
  for (const auto &e : ends) wanted.push_back(e.height);
  const auto placed = spread_labels(wanted, end_gap, l.plot_top, l.plot_bottom);
  // The names in the order of the curves.
  std::vector<std::size_t> order(ends.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](std::size_t x, std::size_t y) { return ends[x].index < ends[y].index; });
  for (const std::size_t k : order) {
    const auto &e = ends[k];
    out += "<polyline";
    style(out, e.index, n, l.ramp);
    out += " fill=\"none\" stroke-width=\"1.5\" points=\"";
    out += chart_number(l.plot_right + 2, 2) + ',' + chart_number(e.height, 2) + ' ';
    out += chart_number(l.plot_right + 8, 2) + ',' + chart_number(placed[k], 2) + ' ';
    out += chart_number(l.plot_right + 15, 2) + ',' + chart_number(placed[k], 2) + "\"/>\n";
    w.text(l.plot_right + 18, placed[k] + 4, svg_escaped(l.names[e.index]));
  }
}

// The legend of the curves: a colour bar for the ramp, else a list; or the
// names at the curves' ends.
void draw_legend(std::string &out, const chart_layout &l, std::span<const chart_series> series,
                 axis a, const scale &sx, const scale &sy, bool floor_at_bottom) {
  out += "<g id=\"legend\">\n";
  if (l.place == legend_place::ends)
    draw_end_labels(out, series, a, sx, sy, floor_at_bottom, l);
  else if (l.ramp)
    draw_colour_bar(out, l);
  else
    draw_list(out, l, series.size());
  out += "</g>\n";
}

} // namespace

std::string svg_chart(std::span<const chart_series> series, const chart_options &options) {
  if (series.empty()) throw error("chart: no pattern to draw");
  for (const auto &[v, lowest, what] :
       {std::tuple{options.width, smallest_chart_width, "width"},
        std::tuple{options.height, smallest_chart_height, "height"}})
    if (!(v >= lowest && v <= largest_chart_side && v == std::floor(v)))
      throw error(std::string("chart: the ") + what + " " + shortest_text(v) +
                  " is not a whole number of pixels from " + shortest_text(lowest) + " to " +
                  shortest_text(largest_chart_side));
  check_chart_ranges(options);
  const chart_extent data = measure_chart(series, options.x_axis);
  const chart_layout l = lay_out(series, options);
  const chart_axes axes =
      plan_chart_axes(data, options, l.plot_right - l.plot_left, l.plot_bottom - l.plot_top);
  const scale sx{axes.x, l.plot_left, l.plot_right};
  const scale sy{axes.y, l.plot_bottom, l.plot_top};
  const std::string title = svg_escaped(options.title);

  std::string out;
  draw_start(out, l, title);
  draw_axes(out, l, sx, sy, options, title);
  draw_curves(out, series, options.x_axis, sx, sy, axes.floor_at_bottom, l.ramp);
  if (l.place != legend_place::none)
    draw_legend(out, l, series, options.x_axis, sx, sy, axes.floor_at_bottom);
  out += "</svg>\n";
  return out;
}

} // namespace sonabrik
