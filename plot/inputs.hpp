// The files sonabrik-plot draws: the interactive program's table files and
// plot files, and the pattern CSV, TSV and JSON of sonabrik-pattern (one
// pattern, or a batch named by stimulus).  Each is read whole and checked
// whole: a file that is cut short or damaged anywhere is refused at the
// line where it goes wrong.
#pragma once

#include "sonabrik/svg.hpp"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik::plot {

// A file that is not one of the formats, or is short or damaged: the line
// (from 1) where it goes wrong and what is wrong there.
struct bad_input : std::runtime_error {
  std::size_t line;
  bad_input(std::size_t line_number, const std::string &what)
      : std::runtime_error(what), line(line_number) {}
};

enum class file_kind { table, plot, csv, tsv, json };

// What a plot file's command header sets: the axis (XCYCLE above 0 means
// logarithmic frequency, otherwise an XLABEL naming the frequency means
// linear frequency, otherwise the ERB number), the ranges XMIN, XMAX,
// YMIN, YMAX and the labels XLABEL, YLABEL.
struct plot_header {
  axis x_axis = axis::erb;
  std::optional<double> x_min, x_max, y_min, y_max;
  std::string x_label, y_label;
};

struct input_file {
  file_kind kind = file_kind::table;
  bool batch = false; // a CSV or TSV with a stimulus column, or JSON with names
  // One pattern, or one per stimulus of a batch (named by its stimulus;
  // the others unnamed).  Every point has its frequency and its ERB number:
  // a plot file's rows carry one of them, and the other is computed.
  std::vector<chart_series> patterns;
  std::optional<plot_header> header; // plot files only
};

// The points every pattern has.
inline constexpr std::size_t rows_per_pattern = pattern_points;

// Reads one file's bytes; throws bad_input.
input_file read_input(std::string_view bytes);

} // namespace sonabrik::plot
