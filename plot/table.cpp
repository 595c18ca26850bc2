// The interactive program's table file: the two header lines, then rows
// "(1X,3F10.1)".  Lines end with LF or CR LF; every line, the last one too,
// must be ended.
#include "plot/readers.hpp"

#include "sonabrik/text.hpp"

#include <optional>
#include <string>
#include <utility>

namespace sonabrik::plot {

namespace {

constexpr std::string_view table_line_2 = "      (Hz)      Number   level (dB)";

} // namespace

input_file read_table(lines &in) {
  in.take();
  if (in.at_end()) throw bad_input(2, "the file ends after the first header line of a table");
  if (in.take() != table_line_2) throw bad_input(2, "not the second header line of a table file");
  input_file file;
  file.kind = file_kind::table;
  chart_series s;
  while (!in.at_end()) {
    const std::string_view row = in.take();
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    std::optional<double> v[3];
    if (row.size() == 31 && row[0] == ' ')
      for (std::size_t k = 0; k < 3; ++k) v[k] = fixed_field(row.substr(1 + 10 * k, 10), 1);
    if (!v[0] || !v[1] || !v[2])
      throw bad_input(in.number,
                      "not a table row (a blank, then frequency, ERB number and level in "
                      "ten columns each with one decimal): " +
                          quoted(row));
    add_point(s, {*v[0], *v[1], *v[2]}, in.number);
  }
  check_count(s, in.number + 1, "the table");
  file.patterns.push_back(std::move(s));
  return file;
}

} // namespace sonabrik::plot
