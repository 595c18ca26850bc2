// The chart choices both drawing programs offer, read from their texts.
#include "sonabrik/picture.hpp"

#include "sonabrik/text.hpp"

#include <cmath>

namespace sonabrik {

// Turns the texts of chart options into checked values and draws a chart or heat map as the bytes
// of a chosen format. The two format lookups answer nullopt for a name they don't know, while the
// other parsers throw an error that quotes the text. A parsed chart_range goes on to
// set_chart_ranges or set_heatmap_ranges, which store it in the unit of the axis, so the options
// must hold their axis before either is called. Both picture_bytes functions draw SVG first and
// convert that for PNG and PDF.
std::optional<picture_format> parse_picture_format(std::string_view name) {
  if (name == "svg") return picture_format::svg;
  if (name == "png") return picture_format::png;
  if (name == "pdf") return picture_format::pdf;
  return std::nullopt;
}

std::optional<picture_format> picture_format_of_name(std::string_view path) {
  // Only the last path component counts: "out.png/chart" has no format, although a directory has a
  // dot.
  const auto slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = base.rfind('.');
  // A name that merely starts with a dot, such as ".png", has no extension. "chart." gets past
  // this with an empty one, which parse_picture_format turns down.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string ext;
  for (const char c : base.substr(dot + 1))
    ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return parse_picture_format(ext);
}

chart_range parse_chart_range(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos)
    throw error(quoted(text) + " is not a range LO:HI (either end may be left out)");
  const std::string_view lo = text.substr(0, colon), hi = text.substr(colon + 1);
  if (lo.empty() && hi.empty()) throw error(quoted(text) + " gives neither end of the range");
  chart_range r;
  // An empty field leaves its end unset, so "20:" gives lo = 20 and no hi.
  for (const auto &[field, into] : {std::pair{lo, &r.lo}, std::pair{hi, &r.hi}}) {
    if (field.empty()) continue;
    *into = whole_number(field);
    if (!*into) throw error(quoted(field) + " is not a number");
  }
  if (r.lo && r.hi && *r.lo == *r.hi)
    throw error("the range " + quoted(text) + " is empty: both ends are " + shortest_text(*r.lo));
  if (r.lo && r.hi && *r.lo > *r.hi)
    throw error("the range " + quoted(text) + " is reversed: " + shortest_text(*r.lo) +
                " is above " + shortest_text(*r.hi));
  return r;
}

void set_chart_ranges(chart_options &o, const std::optional<chart_range> &level,
                      const std::optional<chart_range> &frequency,
                      const std::optional<chart_range> &erb) {
  if (frequency && erb) throw error("a frequency range and an ERB range: give one of them");
  // An end left out of the given range clears the limit that o held before.
  if (level) o.y_min = level->lo, o.y_max = level->hi;
  // Checked before conversion, so the message shows the number and unit the user gave. Levels are
  // exempt, as they may be negative.
  for (const auto &[given, unit] : {std::pair{&frequency, " Hz"}, std::pair{&erb, ""}})
    if (*given)
      for (const auto &end : {(*given)->lo, (*given)->hi})
        if (end && *end < 0)
          throw error("the " + std::string(given == &frequency ? "frequency " : "ERB number ") +
                      shortest_text(*end) + unit + " is below 0");
  const bool erb_axis = o.x_axis == axis::erb;
  const auto convert = [&](const std::optional<double> &v, bool from_hz) -> std::optional<double> {
    if (!v) return std::nullopt;
    // True when the value is already in the axis's unit. Any axis but the ERB one counts in Hz, so
    // an ERB range on a logarithmic axis becomes frequencies.
    if (from_hz == !erb_axis) return v;
    return from_hz ? erb_number(*v) : erb_frequency_hz(*v);
  };
  if (frequency) o.x_min = convert(frequency->lo, true), o.x_max = convert(frequency->hi, true);
  if (erb) o.x_min = convert(erb->lo, false), o.x_max = convert(erb->hi, false);
}

void set_heatmap_ranges(heatmap_options &o, const std::optional<chart_range> &level,
                        const std::optional<chart_range> &frequency,
                        const std::optional<chart_range> &erb,
                        const std::optional<chart_range> &time) {
  // The vertical axis takes the conversions of a chart's horizontal one.
  chart_options c;
  c.x_axis = o.y_axis;
  // The present limits go in first, so a range that isn't given comes back unchanged.
  c.x_min = o.y_min, c.x_max = o.y_max;
  c.y_min = o.level_min, c.y_max = o.level_max;
  set_chart_ranges(c, level, frequency, erb);
  // Reached only if nothing was refused; until here o is untouched.
  o.y_min = c.x_min, o.y_max = c.x_max;
  o.level_min = c.y_min, o.level_max = c.y_max;
  if (time) o.time_min = time->lo, o.time_max = time->hi;
}

double parse_chart_side(std::string_view text, bool width) {
  const double lowest = width ? smallest_chart_width : smallest_chart_height;
  const auto v = whole_number(text);
  // The floor comparison refuses fractions such as 800.5, and NaN too, which equals nothing.
  if (!v || *v != std::floor(*v) || *v < lowest || *v > largest_chart_side)
    throw error(quoted(text) + " is not a whole number of pixels from " + shortest_text(lowest) +
                " to " + shortest_text(largest_chart_side));
  return *v;
}

double parse_dpi(std::string_view text) {
  const auto v = whole_number(text);
  // Unlike a side in pixels, a resolution may have a fraction.
  if (!v || *v < smallest_dpi || *v > largest_dpi)
    throw error(quoted(text) + " is not a resolution from " + shortest_text(smallest_dpi) + " to " +
                shortest_text(largest_dpi) + " dpi");
  return *v;
}

// The dpi matters only for PNG; the other formats ignore it.
std::string picture_bytes(picture_format f, std::span<const chart_series> series,
                          const chart_options &o, double dpi) {
  std::string svg = svg_chart(series, o);
  switch (f) {
  case picture_format::png:
    return png_image(svg, dpi);
  case picture_format::pdf:
    return pdf_image(svg);
  case picture_format::svg:
    break;
  }
  return svg;
}

std::string picture_bytes(picture_format f, const heatmap_data &data, const heatmap_options &o,
                          double dpi) {
  std::string svg = svg_heatmap(data, o);
  switch (f) {
  case picture_format::png:
    return png_image(svg, dpi);
  case picture_format::pdf:
    return pdf_image(svg);
  case picture_format::svg:
    break;
  }
  return svg;
}

} // namespace sonabrik
