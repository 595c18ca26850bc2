// What the programs that draw charts (sonabrik-pattern, sonabrik-plot) ask
// of them in the same words: the picture's format, told by an option or by
// the output file's name, the ranges as LO:HI texts, the size and the
// resolution, and the picture's bytes from the patterns (or from a
// sound's patterns over time, as a heat map).  The messages name
// the value, not the option; each program puts its option in front.
#pragma once

#include "sonabrik/image.hpp"
#include "sonabrik/svg.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sonabrik {

enum class picture_format { svg, png, pdf };
// "svg", "png" or "pdf", or nothing.
std::optional<picture_format> parse_picture_format(std::string_view name);
// The format an output file's name asks for by its extension (.svg, .png,
// .pdf, in any case), or nothing.
std::optional<picture_format> picture_format_of_name(std::string_view path);

// A range as given: "LO:HI", either end may be left out ("40:", ":100"),
// not both.  Throws sonabrik::error for a text that is not two numbers (or
// one and nothing) around one colon, a number that is not finite, and a
// range that is empty or reversed.
struct chart_range {
  std::optional<double> lo, hi;
};
chart_range parse_chart_range(std::string_view text);

// The ranges given for the levels (dB), the frequencies (Hz) and the ERB
// numbers, put into the options in the unit of their horizontal axis: a
// frequency range on the ERB axis becomes the ERB numbers of its ends, an
// ERB range on a frequency axis the frequencies of its ends.  A frequency
// below 0 Hz, an ERB number below 0, or both horizontal ranges, are refused.
void set_chart_ranges(chart_options &o, const std::optional<chart_range> &level,
                      const std::optional<chart_range> &frequency,
                      const std::optional<chart_range> &erb);
// The same for a heat map: the levels its colours run over, the
// frequencies or the ERB numbers put into the unit of its vertical axis,
// and the times (s), which may be given as they are.
void set_heatmap_ranges(heatmap_options &o, const std::optional<chart_range> &level,
                        const std::optional<chart_range> &frequency,
                        const std::optional<chart_range> &erb,
                        const std::optional<chart_range> &time);

// A whole number of pixels for the chart's width or height, from the
// smallest size to largest_chart_side; a resolution in dpi from
// smallest_dpi to largest_dpi.  Both throw sonabrik::error naming the text.
double parse_chart_side(std::string_view text, bool width);
double parse_dpi(std::string_view text);

// The chart of the series in the format: the SVG document itself, or that
// document rendered as PNG at dpi or as PDF.  Throws sonabrik::error.
std::string picture_bytes(picture_format f, std::span<const chart_series> series,
                          const chart_options &o, double dpi = default_dpi);
// The heat map of excitation over time in the format, as above.
std::string picture_bytes(picture_format f, const heatmap_data &data, const heatmap_options &o,
                          double dpi = default_dpi);

} // namespace sonabrik
