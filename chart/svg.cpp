// The SVG chart of one or more excitation patterns: the scales, the layout
// of a picture of a fixed size, the curves and the legend.  Everything is
// laid out in pixels and written as text; numbers go through std::to_chars,
// so the bytes depend on nothing but the input.  The colours of the ramp
// come from ramp.cpp; turning the document into PNG or PDF is left to
// image.cpp, which needs a renderer.
#include "sonabrik/svg.hpp"

#include "chart/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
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

// A number with a fixed number of decimals; never "-0".
std::string fixed(double v, int decimals) {
  char buf[128];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) r = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, r.ptr);
  if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
  return s;
}

// The shortest text that reads back as v, for messages.
std::string show(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A tick number: the minus sign as U+2212.
std::string tick_text(double v, int decimals) {
  std::string s = fixed(v, decimals);
  if (s[0] == '-') s.replace(0, 1, "\xE2\x88\x92");
  return s;
}

constexpr std::uint32_t replacement = 0xFFFD;

// The code points of a UTF-8 text; a byte that does not start a well-formed
// sequence (overlong, surrogate, beyond U+10FFFF, cut short) gives U+FFFD.
template <class F>
void for_each_code_point(std::string_view s, F &&f) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t c = 0, min = 0;
    if (b < 0x80) {
      n = 1, c = b;
    } else if (b >= 0xC2 && b < 0xE0) {
      n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b < 0xF5) {
      n = 4, c = b & 0x07, min = 0x10000;
    }
    bool ok = n > 0 && i + n <= s.size();
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      ok = (t & 0xC0) == 0x80;
      c = (c << 6) | (t & 0x3F);
    }
    ok = ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c < 0xE000);
    f(ok ? c : replacement);
    i += ok ? n : 1;
  }
}

// Text as XML character data or attribute value: markup characters as
// entities, characters XML cannot carry (and line breaks, since every text
// here is one line) as U+FFFD or a blank.
std::string escaped(std::string_view s) {
  std::string out;
  for_each_code_point(s, [&](std::uint32_t c) {
    switch (c) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    case '"':
      out += "&quot;";
      return;
    case '\'':
      out += "&apos;";
      return;
    case '\t':
    case '\n':
    case '\r':
      out += ' ';
      return;
    default:
      break;
    }
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) c = replacement;
    append_utf8(out, c);
  });
  return out;
}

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

// ---- Scales.

struct axis_plan {
  double lo = 0, hi = 1;
  bool log = false;
  struct tick {
    double value;
    std::string label; // empty: a tick without a number
  };
  std::vector<tick> ticks;
};

// 1, 2 or 5 times 10^e, as exactly as a double carries it.
double nice(int m, int e) {
  return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
}

// A linear scale over [lo, hi]: the ends marked in `round` are moved out to
// the next multiple of the step (never below `lowest` while that lies below
// hi; the top at least `headroom` of the range above hi), the step is the
// smallest of 1, 2, 5 times a power of ten that gives at most ten intervals.
axis_plan linear_plan(double lo, double hi, bool round_lo, bool round_hi, double lowest,
                      double headroom = 0) {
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

// A logarithmic scale: ticks at 1, 2 and 5 in each decade, all numbered
// over at most four decades, only the decades beyond.
axis_plan log_plan(double lo, double hi, bool round_lo, bool round_hi) {
  axis_plan plan;
  plan.log = true;
  if (round_lo) lo = decade_ticks::at_or_below(lo).value();
  if (round_hi) {
    auto t = decade_ticks::at_or_below(hi);
    if (t.value() < hi * (1 - 1e-9)) t.next();
    hi = t.value();
  }
  if (!(hi > lo * (1 + 1e-9))) {
    // One value: the marks on either side of it.
    if (round_lo) {
      auto t = decade_ticks::at_or_below(lo);
      t.previous();
      lo = t.value();
    }
    if (round_hi) {
      auto t = decade_ticks::at_or_below(hi);
      t.next();
      hi = t.value();
    }
    if (!(hi > lo)) hi = lo * 10;
  }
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
    out += fixed(v, 2);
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

double coordinate(const pattern_point &p, axis a) {
  return a == axis::erb ? p.erb_number : p.frequency_hz;
}

// The magnitudes a chart draws: far beyond any pattern, and small enough
// that the spans, steps and tick counts stay exact.
constexpr double largest = 1e9, smallest_log = 1e-9;

void check_range(const std::optional<double> &lo, const std::optional<double> &hi,
                 const char *what) {
  for (const auto *v : {&lo, &hi}) {
    if (*v && !std::isfinite(**v))
      throw error(std::string("chart range: the ") + what + " limit " + show(**v) +
                  " is not a finite number");
    if (*v && std::fabs(**v) > largest)
      throw error(std::string("chart range: the ") + what + " limit " + show(**v) +
                  " is beyond the 1e9 a chart draws");
  }
  if (lo && hi && !(*lo < *hi))
    throw error(std::string("chart range: the ") + what + " minimum " + show(*lo) +
                " is not below the maximum " + show(*hi));
}

} // namespace

std::string svg_chart(std::span<const chart_series> series, const chart_options &options) {
  const axis a = options.x_axis;
  if (series.empty()) throw error("chart: no pattern to draw");
  for (const auto &[v, lowest, what] :
       {std::tuple{options.width, smallest_chart_width, "width"},
        std::tuple{options.height, smallest_chart_height, "height"}})
    if (!(v >= lowest && v <= largest_chart_side && v == std::floor(v)))
      throw error(std::string("chart: the ") + what + " " + show(v) +
                  " is not a whole number of pixels from " + show(lowest) + " to " +
                  show(largest_chart_side));
  check_range(options.x_min, options.x_max, "horizontal");
  check_range(options.y_min, options.y_max, "level");
  if (a == axis::log && options.x_min && !(*options.x_min >= smallest_log))
    throw error("chart range: the logarithmic axis cannot start at " + show(*options.x_min) +
                " Hz");
  if (a == axis::log && options.x_max && !(*options.x_max >= smallest_log))
    throw error("chart range: the logarithmic axis cannot end at " + show(*options.x_max) + " Hz");

  // The extent of the data: the horizontal coordinate over all points, the
  // level over the points above the floor.
  const double inf = std::numeric_limits<double>::infinity();
  double x_lo = inf, x_hi = -inf, y_lo = inf, y_hi = -inf;
  for (const auto &s : series) {
    if (s.points.empty()) throw error("chart: the pattern \"" + s.name + "\" has no points");
    for (std::size_t k = 0; k < s.points.size(); ++k) {
      const double x = coordinate(s.points[k], a), y = s.points[k].level_db;
      const char *what = !std::isfinite(x)   ? (a == axis::erb ? "ERB number" : "frequency")
                         : !std::isfinite(y) ? "level"
                                             : nullptr;
      if (what)
        throw error("chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) +
                    ": the " + what + " is not a finite number");
      if (a == axis::log && !(x >= smallest_log))
        throw error("chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) +
                    ": the frequency " + show(x) + " Hz cannot be drawn on a logarithmic axis");
      if (std::fabs(x) > largest || std::fabs(y) > largest)
        throw error("chart: the pattern \"" + s.name + "\", point " + std::to_string(k + 1) +
                    ": the " + (std::fabs(y) > largest ? "level " + show(y) : "value " + show(x)) +
                    " is beyond the 1e9 a chart draws");
      x_lo = std::min(x_lo, x);
      x_hi = std::max(x_hi, x);
      y_hi = std::max(y_hi, y);
      if (y > floor_level_db) y_lo = std::min(y_lo, y);
    }
  }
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
    throw error("chart range: the horizontal range from " + show(x_lo) + " to " + show(x_hi) +
                " is narrower than the 1e-9 a chart draws");
  if (options.y_min && !round_y_hi && !(y_hi - y_lo >= narrowest))
    throw error("chart range: the level range from " + show(y_lo) + " to " + show(y_hi) +
                " is narrower than the 1e-9 a chart draws");
  const bool floor_at_bottom = !options.y_min;

  // The layout, in pixels, inside the picture's given size.
  const std::size_t n = series.size();
  const bool ramp = options.colours == colour_scheme::ramp ||
                    (options.colours == colour_scheme::automatic && n > qualitative_colours);
  const legend_place place = options.legend != legend_place::automatic ? options.legend
                             : n > 1                                   ? legend_place::right
                                                                       : legend_place::none;
  const double width = options.width, height = options.height;
  const double plot_left = 76;
  const double plot_top = options.title.empty() ? 24 : 52;
  // The legend's names, cut to its room.
  std::vector<std::string> names;
  double name_room = 0;
  if (place == legend_place::right) name_room = std::max(48.0, 0.3 * width - 72);
  if (place == legend_place::below)
    name_room = ramp ? std::max(48.0, (width - 100 - 200) / 2 - 24)
                     : std::max(48.0, (width - 100) / 2 - 60);
  double name_width = 0;
  if (place != legend_place::none) {
    for (std::size_t i = 0; i < n; ++i) {
      if (ramp && i != 0 && i + 1 != n) continue;
      names.push_back(cut(series[i].name, name_room, 12));
      name_width = std::max(name_width, text_width(names.back(), 12));
    }
  }
  // Right: a column beside the chart.  Below: rows under the axis title.
  constexpr double row = 20, bar_side = 14;
  const double legend_width = place != legend_place::right ? 0
                              : ramp                       ? 20 + bar_side + 8 + name_width + 16
                                                           : 20 + 36 + name_width + 16;
  const double plot_right = width - 24 - legend_width;
  double legend_height = 0;
  std::size_t columns = 1, rows = 0;
  if (place == legend_place::below) {
    if (ramp) {
      legend_height = 28;
    } else {
      const double cell = 36 + name_width + 24;
      columns =
          std::max<std::size_t>(1, static_cast<std::size_t>((plot_right - plot_left + 24) / cell));
      // At most the rows that leave the chart 100 pixels high.
      const auto room = static_cast<std::size_t>(
          std::max(1.0, std::floor((height - 60 - plot_top - 100 - 8) / row)));
      rows = std::min(room, (n + columns - 1) / columns);
      legend_height = static_cast<double>(rows) * row + 8;
    }
  }
  const double plot_bottom = height - 60 - legend_height;
  const scale sx{a == axis::log ? log_plan(x_lo, x_hi, !options.x_min, !options.x_max)
                                : linear_plan(x_lo, x_hi, !options.x_min, !options.x_max, -inf),
                 plot_left, plot_right};
  const scale sy{linear_plan(y_lo, y_hi, !options.y_min, round_y_hi,
                             floor_at_bottom ? floor_level_db : -inf, 0.03),
                 plot_bottom, plot_top};

  const std::string x_title = escaped(!options.x_label.empty() ? options.x_label
                                      : a == axis::erb         ? "ERB number"
                                                               : "Frequency (Hz)");
  const std::string y_title =
      escaped(!options.y_label.empty() ? options.y_label : "Excitation level (dB)");
  const std::string title = escaped(options.title);

  std::string out;
  svg_text w{out};
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"";
  const std::string size[] = {fixed(width, 0), fixed(height, 0)};
  out += " width=\"" + size[0] + "\" height=\"" + size[1] + "\" viewBox=\"0 0 " + size[0] + ' ' +
         size[1] + '"';
  out += " font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\" font-size=\"12\">\n";
  out += "<title>" + (title.empty() ? std::string("Excitation pattern") : title) + "</title>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  // The curves may run along the edges: the clip leaves room for half the
  // pen.
  out += "<defs><clipPath id=\"plot-area\"><rect";
  w.attr("x", plot_left - 1);
  w.attr("y", plot_top - 1);
  w.attr("width", plot_right - plot_left + 2);
  w.attr("height", plot_bottom - plot_top + 2);
  out += "/></clipPath></defs>\n";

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

  w.text((plot_left + plot_right) / 2, plot_bottom + 46, x_title,
         " id=\"x-title\" text-anchor=\"middle\" font-size=\"14\"");
  const double y_mid = (plot_top + plot_bottom) / 2;
  w.text(26, y_mid, y_title,
         (" id=\"y-title\" text-anchor=\"middle\" font-size=\"14\" transform=\"rotate(-90 26 " +
          fixed(y_mid, 2) + ")\"")
             .c_str());
  if (!title.empty())
    w.text((plot_left + plot_right) / 2, 32, title,
           " id=\"title\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\"");

  // The curves, over everything else, clipped to the chart.  With the level
  // range chosen from the data, points at the floor lie on the bottom edge.
  out += "<g id=\"curves\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke-width=\"2\" "
         "stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  for (std::size_t i = 0; i < series.size(); ++i) {
    out += "<polyline";
    style(out, i, n, ramp);
    out += " points=\"";
    bool first = true;
    for (const auto &p : series[i].points) {
      double y = p.level_db;
      if (floor_at_bottom && y <= floor_level_db) y = std::max(y, sy.plan.lo);
      if (!first) out += ' ';
      first = false;
      out += fixed(sx(coordinate(p, a)), 2);
      out += ',';
      out += fixed(sy(y), 2);
    }
    out += "\"/>\n";
  }
  out += "</g>\n";

  if (place == legend_place::none) {
    out += "</svg>\n";
    return out;
  }
  out += "<g id=\"legend\">\n";
  if (ramp) {
    // The colour bar: the ramp from the first series to the last, along the
    // legend's column (upwards) or row (left to right).
    out += "<defs><linearGradient id=\"ramp\"";
    out += place == legend_place::right ? " x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">"
                                        : " x1=\"0\" y1=\"0\" x2=\"1\" y2=\"0\">";
    const auto table = ramp_table();
    for (std::size_t k = 0; k < table.size(); ++k)
      out += "<stop offset=\"" +
             fixed(static_cast<double>(k) / static_cast<double>(table.size() - 1), 4) +
             "\" stop-color=\"" + hex(table[k]) + "\"/>";
    out += "</linearGradient></defs>\n";
    const std::string &first = names.front(), &last = names.back();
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
      w.text(bx + bw + 8, by + bh, escaped(first));
      w.text(bx + bw + 8, by + 9, escaped(last));
    } else {
      w.text(bx - 8, by + 10, escaped(first), " text-anchor=\"end\"");
      w.text(bx + bw + 8, by + 10, escaped(last));
    }
  } else {
    // A line of each curve's style and its name, as many as there is room
    // for; the last row then counts the rest.
    const auto room =
        place == legend_place::right
            ? static_cast<std::size_t>(std::max(1.0, std::floor((plot_bottom - plot_top) / row)))
            : rows * columns;
    const std::size_t shown = n <= room ? n : room - 1;
    const double cell = 36 + name_width + 24;
    for (std::size_t i = 0; i <= shown && i < n; ++i) {
      const std::size_t r = place == legend_place::right ? i : i / columns;
      const std::size_t c = place == legend_place::right ? 0 : i % columns;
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
      w.text(x0 + 36, y, escaped(names[i]));
    }
  }
  out += "</g>\n";
  out += "</svg>\n";
  return out;
}

} // namespace sonabrik
