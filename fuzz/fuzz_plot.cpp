// sonabrik-plot's reading of pattern files and its chart, on any bytes.  A
// refused file names a line from 1 on; an accepted one holds patterns of
// 372 points, finite, within 1e9, rising in frequency and ERB number; its
// chart, drawn as the command draws it (a plot file's header setting the
// axis and ranges), is either refused by the library or a whole SVG
// document with finite numbers and escaped text, the same bytes each time.
//
// Input layout: the first byte chooses the axis when the file does not (0
// to 3: the file's, erb, lin, log) and a title from the rest of the file's
// first line; the rest is the file.
#include "fuzz/checks.hpp"
#include "plot/inputs.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  sonabrik::plot::input_file in;
  try {
    in = sonabrik::plot::read_input(bytes);
  } catch (const sonabrik::plot::bad_input &e) {
    fuzzcheck::require(e.line >= 1);
    return 0;
  }
  fuzzcheck::require(!in.patterns.empty());
  for (const auto &s : in.patterns) {
    fuzzcheck::require(s.points.size() == sonabrik::plot::rows_per_pattern);
    for (std::size_t k = 0; k < s.points.size(); ++k) {
      const auto &p = s.points[k];
      for (const double v : {p.frequency_hz, p.erb_number, p.level_db})
        fuzzcheck::require(std::isfinite(v) && std::fabs(v) <= 1e9);
      if (k > 0)
        fuzzcheck::require(p.frequency_hz > s.points[k - 1].frequency_hz &&
                           p.erb_number > s.points[k - 1].erb_number);
    }
  }
  sonabrik::chart_options options;
  const int choice = data[0] % 4;
  options.x_axis = choice == 1   ? sonabrik::axis::erb
                   : choice == 2 ? sonabrik::axis::linear
                   : choice == 3 ? sonabrik::axis::log
                   : in.header   ? in.header->x_axis
                                 : sonabrik::axis::erb;
  if (data[0] & 4) options.title = std::string(bytes.substr(0, bytes.find('\n')));
  if (in.header) {
    if (in.header->x_axis == options.x_axis) {
      options.x_min = in.header->x_min;
      options.x_max = in.header->x_max;
      options.x_label = in.header->x_label;
    }
    options.y_min = in.header->y_min;
    options.y_max = in.header->y_max;
    options.y_label = in.header->y_label;
  }
  std::string svg;
  try {
    svg = sonabrik::svg_chart(in.patterns, options);
  } catch (const sonabrik::error &) {
    return 0;
  }
  fuzzcheck::require(fuzzcheck::svg_ok(svg));
  fuzzcheck::require(sonabrik::svg_chart(in.patterns, options) == svg);
  return 0;
}
