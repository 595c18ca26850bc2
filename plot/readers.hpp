// What the readers of sonabrik-plot's formats share: the lines of a file
// with their numbers, the fixed-point fields of the interactive program's
// records, and the checks every pattern's points pass, whatever the format.
#pragma once

#include "plot/inputs.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace sonabrik::plot {

// The lines of a file, one at a time, with their numbers.
struct lines {
  std::string_view rest;
  std::size_t number = 0; // of the line last taken

  bool at_end() const { return rest.empty(); }
  // The next line without its line end; a line without one is a file cut
  // short.
  std::string_view take() {
    ++number;
    const auto nl = rest.find('\n');
    if (nl == std::string_view::npos)
      throw bad_input(number, "the last line has no line end: the file is cut short");
    std::string_view line = rest.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest.remove_prefix(nl + 1);
    return line;
  }
};

// Why a text is not a number, as sonabrik-pattern says it: beyond the
// range of doubles (1e999, 1e-400), or not a number at all.
std::string not_a_number(std::string_view s);

// A right-aligned fixed-point field as the record templates write it:
// blanks, an optional minus, digits, the point and `decimals` digits.
std::optional<double> fixed_field(std::string_view f, std::size_t decimals);

// The text without blanks at either end.
std::string_view trimmed(std::string_view s);

// Checks a point against the one before it and appends it: no value beyond
// 1e9, frequency and ERB number above 0 and rising from row to row.
void add_point(chart_series &s, const pattern_point &p, std::size_t line);

// A pattern of fewer than rows_per_pattern points is refused at `line`:
// "<what> ends after N rows; a pattern has 372".
void check_count(const chart_series &s, std::size_t line, std::string_view what);

// A row beyond the rows_per_pattern of a pattern, at `line`.
[[noreturn]] void too_many(std::size_t line);

// The readers of the formats, each from the first line on (table.cpp,
// plotfile.cpp, delimited.cpp, json.cpp).  read_csv reads the pattern CSV
// (tabs false) or TSV (tabs true), a batch when the header has the stimulus
// column.
input_file read_table(lines &in);
input_file read_plot(lines &in);
input_file read_csv(lines &in, bool batch, bool tabs);
input_file read_json(std::string_view bytes);

} // namespace sonabrik::plot
