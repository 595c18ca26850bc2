// Checking SVG charts as a reader sees them: the document must parse as
// XML (xmllint), render with a real renderer (rsvg-convert, to PNG, decoded
// here with zlib), and its curve pixels must lie where the axis numbers
// printed on the chart say the data is.
#pragma once

#include "sonabrik/svg.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace picture {

// Why the checks cannot run here (a tool or zlib missing), or nothing.
std::optional<std::string> missing_tools();

struct tool_result {
  int status = -1;
  std::string output; // standard output and standard error together
};
tool_result run_tool(const std::vector<std::string> &argv);

// xmllint --noout: empty when the file parses, else xmllint's complaint.
std::string xml_errors(const std::string &svg_path);
// The text of the element with this id, as an XML parser reads it.
std::string element_text(const std::string &svg_path, const std::string &id);
// The names in the legend, in order, as an XML parser reads them.
std::vector<std::string> legend_names(const std::string &svg_path);

struct rgb {
  std::uint8_t r, g, b;
};

struct image {
  int width = 0, height = 0;
  std::vector<rgb> pixels; // row by row, composed over white
  const rgb &at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
// A PNG of 8-bit RGB or RGBA, decoded; throws std::runtime_error.
image decode(const std::string &png);
// rsvg-convert at the given zoom, decoded; throws std::runtime_error with
// the renderer's message.
image render(const std::string &svg_path, double zoom);

// Reading the chart's own text (it is written one element per line).
// The value of attribute `name` in the first element whose text starts
// with `start` (such as "<rect id=\"frame\""); throws if there is none.
std::string attribute(const std::string &svg, const std::string &start, const std::string &name);
// The <text> elements of the group with this id, in order.
struct text_item {
  double x, y;
  std::string content; // as written, entities not resolved
};
std::vector<text_item> group_texts(const std::string &svg, const std::string &id);
// The contents alone.
std::vector<std::string> group_contents(const std::string &svg, const std::string &id);
// The points of the first curve, in chart units.
std::vector<std::pair<double, double>> first_curve_points(const std::string &svg);
// The lines of the group with this id (the curves, or the legend's lines
// to the names at the curves' ends), in order: the colour, the dashes
// (empty: none) and the points, in pixels.
struct drawn_line {
  std::string stroke, dashes;
  std::vector<std::pair<double, double>> points;
};
std::vector<drawn_line> group_polylines(const std::string &svg, const std::string &id);

// The chart's geometry, read from the SVG text: the frame of the plot area
// and the numbered ticks of both axes (value and position).
struct tick {
  double value, position;
};
struct geometry {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::vector<tick> x_ticks, y_ticks;
  sonabrik::axis x_axis = sonabrik::axis::erb;
  // Where a value lies, interpolated between the outermost numbered ticks
  // (logarithmically on the logarithmic axis).
  double x_of(double v) const;
  double y_of(double level) const;
};
geometry read_geometry(const std::string &svg, sonabrik::axis a);

// The colour of the first curve.
inline constexpr rgb first_curve{0x00, 0x72, 0xb2};
bool looks_like(const rgb &p, const rgb &c);

// The rows (in image pixels) of the curve of colour c in one column inside
// the plot area, top and bottom; nothing when the column has none.
struct span {
  int top, bottom;
};
std::optional<span> curve_in_column(const image &im, const geometry &g, double zoom, int column,
                                    const rgb &c = first_curve);

// Every point of a curve checked on the picture: the column at the point's
// horizontal position must hold the curve at the point's level (within the
// pen's width).  Points outside the chart's ranges are skipped; with
// floor_at_bottom, points at the floor belong on the bottom edge.  Returns
// one line per misplaced point.
std::vector<std::string> misplaced_points(const image &im, const geometry &g, double zoom,
                                          const std::vector<sonabrik::pattern_point> &points,
                                          bool floor_at_bottom, const rgb &c = first_curve);
// The horizontal position (chart units) of the highest curve pixels: the
// middle of the topmost row that holds the curve.
double highest_curve_x(const image &im, const geometry &g, double zoom, const rgb &c = first_curve);
// Whether the curve reaches the bottom edge of the chart in the column at x.
bool touches_bottom(const image &im, const geometry &g, double zoom, double x,
                    const rgb &c = first_curve);

} // namespace picture
