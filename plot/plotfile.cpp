// The interactive program's plot file: command lines up to DATA, rows
// "(5X,2F10.2)", then PLOT.  Lines end with LF or CR LF; every line, the
// last one too, must be ended.
#include "plot/readers.hpp"

#include "sonabrik/text.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <utility>

namespace sonabrik::plot {

namespace {

// Compares in upper case, so "Frequency (kHz)" matches through both FREQ and HZ, while a label
// such as "ERB number" matches neither. The cast to unsigned char is needed because toupper is
// undefined for negative char values.
bool names_frequency(std::string_view label) {
  std::string upper;
  for (const char c : label)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("FREQ") != std::string::npos || upper.find("HZ") != std::string::npos;
}

} // namespace

// Reads in two passes over the same lines: commands up to DATA, which settle the axis, then rows,
// whose first column is read as a frequency or an ERB number according to that axis. A repeated
// command overwrites the earlier one, and unknown NAME = value commands are passed over.
input_file read_plot(lines &in) {
  input_file file;
  file.kind = file_kind::plot;
  plot_header h;
  std::optional<double> cycle;
  // Kept so that the range checks, which can run only once DATA is reached, still name the line of
  // the command at fault.
  std::size_t x_min_line = 0, x_max_line = 0, y_max_line = 0;
  for (;;) {
    if (in.at_end())
      throw bad_input(in.number + 1, "the file ends in the command header, before the line DATA");
    const std::string_view line = in.take();
    if (line == "DATA") break;
    // A name is capitals, with digits allowed after the first character. For "XMIN = 1.8", i stops
    // at 4, eq is 5 and the value is "1.8". An empty line leaves i at 0 and is refused below.
    std::size_t i = 0;
    while (i < line.size() && (std::isupper(static_cast<unsigned char>(line[i])) ||
                               (i > 0 && std::isdigit(static_cast<unsigned char>(line[i])))))
      ++i;
    const std::string_view name = line.substr(0, i);
    if (i > 0 && i == line.size()) continue; // a command without a value: NEWFRAME
    const auto eq = line.find_first_not_of(' ', i);
    if (i == 0 || eq == std::string_view::npos || line[eq] != '=')
      throw bad_input(in.number,
                      "not a plot command (NAME = value, or a command word) before the line "
                      "DATA: " +
                          quoted(line));
    const std::string_view value = trimmed(line.substr(eq + 1));
    std::optional<double> *target = nullptr;
    if (name == "XMIN") target = &h.x_min, x_min_line = in.number;
    if (name == "XMAX") target = &h.x_max, x_max_line = in.number;
    if (name == "YMIN") target = &h.y_min;
    if (name == "YMAX") target = &h.y_max, y_max_line = in.number;
    if (name == "XCYCLE") target = &cycle;
    if (target) {
      *target = whole_number(value);
      if (!*target)
        throw bad_input(in.number, std::string(name) + ": " + quoted(value) + not_a_number(value));
    }
    if (name == "XLABEL") h.x_label = value;
    if (name == "YLABEL") h.y_label = value;
  }
  // A positive XCYCLE decides for the logarithmic axis whatever the label says; without one, the
  // label tells hertz from ERB numbers.
  h.x_axis = cycle && *cycle > 0          ? axis::log
             : names_frequency(h.x_label) ? axis::linear
                                          : axis::erb;
  if (h.x_axis == axis::log && h.x_min && !(*h.x_min > 0))
    throw bad_input(x_min_line,
                    "XMIN " + shortest_text(*h.x_min) + " cannot start a logarithmic axis");
  // Equal limits are refused too. The later of the two lines is named, since that command
  // completed the contradiction.
  if (h.x_min && h.x_max && !(*h.x_min < *h.x_max))
    throw bad_input(std::max(x_min_line, x_max_line), "XMIN " + shortest_text(*h.x_min) +
                                                          " is not below XMAX " +
                                                          shortest_text(*h.x_max));
  if (h.y_min && h.y_max && !(*h.y_min < *h.y_max))
    throw bad_input(y_max_line, "YMIN " + shortest_text(*h.y_min) + " is not below YMAX " +
                                    shortest_text(*h.y_max));

  const bool hz = h.x_axis != axis::erb;
  chart_series s;
  for (;;) {
    if (in.at_end()) {
      // A short pattern is reported first, so the missing PLOT is named only when all the rows are
      // there.
      check_count(s, in.number + 1, "the plot data");
      throw bad_input(in.number + 1, "the file ends without the line PLOT");
    }
    const std::string_view row = in.take();
    if (row == "PLOT") break;
    // Tested after PLOT and before the row is parsed, so a full pattern may end here but one more
    // line of any other kind is refused.
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    std::optional<double> x, level;
    // Five blanks and two fields of ten make 25 characters, the fields starting at 5 and 15. Any
    // other shape leaves both values empty and gets the same message as a malformed number.
    if (row.size() == 25 && row.substr(0, 5) == "     ") {
      x = fixed_field(row.substr(5, 10), 2);
      level = fixed_field(row.substr(15, 10), 2);
    }
    if (!x || !level)
      throw bad_input(in.number,
                      std::string("not a plot data row (five blanks, then ") +
                          (hz ? "frequency" : "ERB number") +
                          " and level in ten columns each with two decimals): " + quoted(row));
    // A frequency at or below 0 has no ERB number to compute.
    if (hz && !(*x > 0))
      throw bad_input(in.number, "the frequency " + shortest_text(*x) + " Hz is not above 0");
    // An ERB number off the scale (its frequency would not be finite) is
    // the file's fault, named at its line.
    pattern_point p{};
    try {
      // The file holds only one of the two coordinates; the other is computed from it, so that
      // every point carries both.
      p = hz ? pattern_point{*x, erb_number(*x), *level}
             : pattern_point{erb_frequency_hz(*x), *x, *level};
    } catch (const sonabrik::error &e) {
      throw bad_input(in.number, e.what());
    }
    add_point(s, p, in.number);
  }
  // Here the line PLOT itself is named, as the place where the rows stopped too early.
  check_count(s, in.number, "the plot data");
  if (!in.at_end()) {
    // Counted by hand rather than with take(), which would complain of a missing line end before
    // the extra line could be reported.
    in.number++;
    throw bad_input(in.number, "more lines after the line PLOT");
  }
  file.header = h;
  file.patterns.push_back(std::move(s));
  return file;
}

} // namespace sonabrik::plot
