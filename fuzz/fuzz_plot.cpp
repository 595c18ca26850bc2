// sonabrik-plot's reading of pattern files and of tables of excitation
// over time, and its pictures, on any bytes, read as the command reads
// them: first as excitation over time (the long and wide tables, the JSON
// document), then as patterns.  A refused file names a line from 1 on.
// Accepted excitation over time holds 372 points rising in ERB number and
// frequency, frames at rising times and a level for each point of each
// frame, all finite within 1e9; its heat map is either refused by the
// library or a whole SVG document with finite numbers and escaped text,
// the same bytes every time.  Accepted patterns are 372 finite points
// within 1e9, rising in frequency and ERB number; their chart, drawn as
// the command draws it (a plot file's header setting the axis and ranges),
// is checked as the heat map is.
//
// Input layout: the first byte chooses the axis when the file does not (0
// to 3: the file's, erb, lin, log; a heat map's vertical axis, erb when
// the file's) and a title from the rest of the file's first line; the rest
// is the file.
#include "fuzz/checks.hpp"
#include "plot/inputs.hpp"
#include "plot/over_time.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace {

bool rising_and_finite(const std::vector<double> &v) {
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (!(std::isfinite(v[k]) && std::fabs(v[k]) <= 1e9)) return false;
    if (k > 0 && !(v[k] > v[k - 1])) return false;
  }
  return true;
}

void check_heatmap(const sonabrik::heatmap_data &d, const std::uint8_t choice,
                   std::string_view bytes) {
  fuzzcheck::require(d.erb_number.size() == sonabrik::plot::rows_per_pattern);
  fuzzcheck::require(d.frequency_hz.size() == d.erb_number.size());
  fuzzcheck::require(!d.time_s.empty());
  fuzzcheck::require(d.level_db.size() == d.time_s.size() * d.erb_number.size());
  fuzzcheck::require(rising_and_finite(d.erb_number) && rising_and_finite(d.frequency_hz) &&
                     rising_and_finite(d.time_s));
  for (const double v : d.level_db) fuzzcheck::require(std::isfinite(v) && std::fabs(v) <= 1e9);
  sonabrik::heatmap_options options;
  const int axis = choice % 4;
  options.y_axis = axis == 2   ? sonabrik::axis::linear
                   : axis == 3 ? sonabrik::axis::log
                               : sonabrik::axis::erb;
  if (choice & 4) options.title = std::string(bytes.substr(0, bytes.find('\n')));
  std::string svg;
  try {
    svg = sonabrik::svg_heatmap(d, options);
  } catch (const sonabrik::error &) {
    return;
  }
  fuzzcheck::require(fuzzcheck::svg_ok(svg));
  fuzzcheck::require(sonabrik::svg_heatmap(d, options) == svg);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::optional<sonabrik::plot::over_time_file> over_time;
  try {
    over_time = sonabrik::plot::read_over_time(bytes);
  } catch (const sonabrik::plot::bad_input &e) {
    fuzzcheck::require(e.line >= 1);
    return 0;
  }
  if (over_time) {
    check_heatmap(over_time->data, data[0], bytes);
    return 0;
  }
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
