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
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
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


// The width of a text in pixels, estimated from its length: the legend is
// sized before any font is known.
constexpr double char_width = 0.6; // of the font size
double text_width(std::string_view s, double font_size) {
  std::size_t n = 0;
  for_each_code_point(s, [&](std::uint32_t) { ++n; });
  return static_cast<double>(n) * font_size * char_width;
}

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

std::string hex(const rgb_colour &c) {
  static const char digits[] = "0123456789abcdef";
  std::string s = "#";
  for (const std::uint8_t v : {c.r, c.g, c.b}) {
    s += digits[v >> 4];
    s += digits[v & 15];
  }
  return s;
}

// How curve `index` of `count` is drawn: its colour (on the ramp or in the
// set), and with the set beyond its size a dash pattern.
void style(std::string &out, std::size_t index, std::size_t count, bool ramp) {
  out += " stroke=\"";
  if (ramp) {
    const double t = count > 1 ? static_cast<double>(index) / static_cast<double>(count - 1) : 0.0;
    out += hex(ramp_colour(t));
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

struct svg_text {
  std::string &out;
  void attr(const char *name, double v) {
    out += ' ';
    out += name;
    out += "=\"";
    out += chart_number(v, 2);
    out += '"';
  }
  void line(double x1, double y1, double x2, double y2) {
    out += "<line";
    attr("x1", x1);
    attr("y1", y1);
    attr("x2", x2);
    attr("y2", y2);
    out += "/>\n";
  }
  void text(double x, double y, std::string_view content, const char *extra = "") {
    out += "<text";
    attr("x", x);
    attr("y", y);
    out += extra;
    out += '>';
    out += content;
    out += "</text>\n";
  }
};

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

// The legend's rows, and the side of its colour bar across.
constexpr double row = 20, bar_side = 14;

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
};

chart_layout lay_out(std::span<const chart_series> series, const chart_options &options) {
  chart_layout l{};
  const std::size_t n = series.size();
  l.ramp = options.colours == colour_scheme::ramp ||
           (options.colours == colour_scheme::automatic && n > qualitative_colours);
  l.place = options.legend != legend_place::automatic ? options.legend
            : n > 1                                   ? legend_place::right
                                                      : legend_place::none;
  l.width = options.width, l.height = options.height;
  const double width = l.width, height = l.height;
  l.plot_left = 76;
  l.plot_top = options.title.empty() ? 24 : 52;
  // The legend's names, cut to its room.
  double name_room = 0;
  if (l.place == legend_place::right) name_room = std::max(48.0, 0.3 * width - 72);
  if (l.place == legend_place::below)
    name_room = l.ramp ? std::max(48.0, (width - 100 - 200) / 2 - 24)
                       : std::max(48.0, (width - 100) / 2 - 60);
  l.name_width = 0;
  if (l.place != legend_place::none) {
    for (std::size_t i = 0; i < n; ++i) {
      if (l.ramp && i != 0 && i + 1 != n) continue;
      l.names.push_back(cut(series[i].name, name_room, 12));
      l.name_width = std::max(l.name_width, text_width(l.names.back(), 12));
    }
  }
  // Right: a column beside the chart.  Below: rows under the axis title.
  const double legend_width = l.place != legend_place::right ? 0
                              : l.ramp                       ? 20 + bar_side + 8 + l.name_width + 16
                                                             : 20 + 36 + l.name_width + 16;
  l.plot_right = width - 24 - legend_width;
  double legend_height = 0;
  l.columns = 1, l.rows = 0;
  if (l.place == legend_place::below) {
    if (l.ramp) {
      legend_height = 28;
    } else {
      const double cell = 36 + l.name_width + 24;
      l.columns = std::max<std::size_t>(
          1, static_cast<std::size_t>((l.plot_right - l.plot_left + 24) / cell));
      // At most the rows that leave the chart 100 pixels high.
      const auto room = static_cast<std::size_t>(
          std::max(1.0, std::floor((height - 60 - l.plot_top - 100 - 8) / row)));
      l.rows = std::min(room, (n + l.columns - 1) / l.columns);
      legend_height = static_cast<double>(l.rows) * row + 8;
    }
  }
  l.plot_bottom = height - 60 - legend_height;
  return l;
}

// ---- The document.

// The document's start: its size, title and white background, and the
// clip path of the plot area.
void draw_start(std::string &out, const chart_layout &l, const std::string &title) {
  svg_text w{out};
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
  svg_text w{out};
  const double plot_left = l.plot_left, plot_top = l.plot_top, plot_right = l.plot_right,
               plot_bottom = l.plot_bottom;
  out += "<g id=\"grid\" stroke=\"#dddddd\" stroke-width=\"1\">\n";
  for (const auto &t : sx.plan.ticks) w.line(sx(t.value), plot_top, sx(t.value), plot_bottom);
  for (const auto &t : sy.plan.ticks) w.line(plot_left, sy(t.value), plot_right, sy(t.value));
  out += "</g>\n";

  out += "<g id=\"ticks\" stroke=\"#000000\" stroke-width=\"1\">\n";
  for (const auto &t : sx.plan.ticks)
    w.line(sx(t.value), plot_bottom, sx(t.value), plot_bottom + (t.label.empty() ? 3 : 5));
  for (const auto &t : sy.plan.ticks) w.line(plot_left - 5, sy(t.value), plot_left, sy(t.value));
  out += "</g>\n";

  out += "<g id=\"x-numbers\" text-anchor=\"middle\">\n";
  for (const auto &t : sx.plan.ticks)
    if (!t.label.empty()) w.text(sx(t.value), plot_bottom + 20, t.label);
  out += "</g>\n";
  out += "<g id=\"y-numbers\" text-anchor=\"end\">\n";
  for (const auto &t : sy.plan.ticks) w.text(plot_left - 8, sy(t.value) + 4, t.label);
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

// The curves, over everything else, clipped to the chart.  With the level
// range chosen from the data, points at the floor lie on the bottom edge.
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
      double y = p.level_db;
      if (floor_at_bottom && y <= floor_level_db) y = std::max(y, sy.plan.lo);
      if (!first) out += ' ';
      first = false;
      out += chart_number(sx(chart_coordinate(p, a)), 2);
      out += ',';
      out += chart_number(sy(y), 2);
    }
    out += "\"/>\n";
  }
  out += "</g>\n";
}

// The legend of n curves: a colour bar for the ramp, else a list.
void draw_legend(std::string &out, const chart_layout &l, std::size_t n) {
  svg_text w{out};
  const legend_place place = l.place;
  const double plot_left = l.plot_left, plot_top = l.plot_top, plot_right = l.plot_right,
               plot_bottom = l.plot_bottom;
  out += "<g id=\"legend\">\n";
  if (l.ramp) {
    // The colour bar: the ramp from the first series to the last, along the
    // legend's column (upwards) or row (left to right).
    out += "<defs><linearGradient id=\"ramp\"";
    out += place == legend_place::right ? " x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">"
                                        : " x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">";
    const auto table = ramp_table();
    for (std::size_t k = 0; k < table.size(); ++k)
      out += "<stop offset=\"" +
             chart_number(static_cast<double>(k) / static_cast<double>(table.size() - 1), 4) +
             "\" stop-color=\"" + hex(table[k]) + "\"/>";
    out += "</linearGradient></defs>\n";
    const std::string &first = l.names.front(), &last = l.names.back();
    double bx = 0, by = 0, bw = 0, bh = 0;
    if (place == legend_place::right) {
      bx = plot_right + 20, by = plot_top + 8, bw = bar_side;
      bh = std::min(200.0, plot_bottom - plot_top - 16);
    } else {
      bw = 200, bh = 12;
      bx = (plot_left + plot_right) / 2 - bw / 2, by = plot_bottom + 60;
    }
    out += "<rect id=\"colour-bar\"";
    w.attr("x", bx);
    w.attr("y", by);
    w.attr("width", bw);
    w.attr("height", bh);
    out += " fill=\"url(#ramp)\" stroke=\"#000000\" stroke-width=\"0.5\"/>\n";
    if (place == legend_place::right) {
      w.text(bx + bw + 8, by + bh, svg_escaped(first));
      w.text(bx + bw + 8, by + 9, svg_escaped(last));
    } else {
      w.text(bx - 8, by + 10, svg_escaped(first), " text-anchor=\"end\"");
      w.text(bx + bw + 8, by + 10, svg_escaped(last));
    }
  } else {
    // A line of each curve's style and its name, as many as there is room
    // for; the last row then counts the rest.
    const auto room =
        place == legend_place::right
            ? static_cast<std::size_t>(std::max(1.0, std::floor((plot_bottom - plot_top) / row)))
            : l.rows * l.columns;
    const std::size_t shown = n <= room ? n : room - 1;
    const double cell = 36 + l.name_width + 24;
    for (std::size_t i = 0; i <= shown && i < n; ++i) {
      const std::size_t r = place == legend_place::right ? i : i / l.columns;
      const std::size_t c = place == legend_place::right ? 0 : i % l.columns;
      const double x0 = place == legend_place::right ? plot_right + 20
                                                     : plot_left + static_cast<double>(c) * cell;
      const double y = (place == legend_place::right ? plot_top + 12 : plot_bottom + 60 + 10) +
                       row * static_cast<double>(r);
      if (i == shown) {
        w.text(x0, y, "\xE2\x80\xA6 " + std::to_string(n - shown) + " more");
        break;
      }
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
  const chart_axes axes = plan_chart_axes(measure_chart(series, options.x_axis), options);
  const chart_layout l = lay_out(series, options);
  const scale sx{axes.x, l.plot_left, l.plot_right};
  const scale sy{axes.y, l.plot_bottom, l.plot_top};
  const std::string title = svg_escaped(options.title);

  std::string out;
  draw_start(out, l, title);
  draw_axes(out, l, sx, sy, options, title);
  draw_curves(out, series, options.x_axis, sx, sy, axes.floor_at_bottom, l.ramp);
  if (l.place != legend_place::none) draw_legend(out, l, series.size());
  out += "</svg>\n";
  return out;
}

} // namespace sonabrik
