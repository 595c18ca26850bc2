// Reading the kinds of pattern file: the format is told by the first line
// (the first byte for JSON), and read by its own reader.
#include "plot/inputs.hpp"

#include "plot/readers.hpp"
#include "sonabrik/text.hpp"

#include <cctype>

namespace sonabrik::plot {

namespace {

constexpr std::string_view table_line_1 = "   Frequency     ERB     Excitation";
constexpr std::string_view csv_header = "frequency_hz,erb_number,level_db";
constexpr std::string_view batch_header = "stimulus,frequency_hz,erb_number,level_db";
constexpr std::string_view tsv_header = "frequency_hz\terb_number\tlevel_db";
constexpr std::string_view tsv_batch_header = "stimulus\tfrequency_hz\terb_number\tlevel_db";

// The first line, without its line end (there may be none).
std::string_view first_line(std::string_view bytes) {
  // Without a newline find gives npos and substr takes everything. A file cut within its header
  // line is thus still recognised, and the reader's first take then reports the missing line end.
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

} // namespace

input_file read_input(std::string_view bytes) {
  // A byte-order mark before a CSV header, as some spreadsheets write.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty())
    throw bad_input(1, "an empty file, not a table file, plot file, pattern CSV, TSV or JSON, or "
                       "table of excitation over time");
  const std::string_view first = first_line(bytes);
  lines in{bytes};
  if (first == table_line_1) return read_table(in);
  if (first == csv_header || first == batch_header)
    return read_csv(in, first == batch_header, false);
  if (first == tsv_header || first == tsv_batch_header)
    return read_csv(in, first == tsv_batch_header, true);
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (bytes[start] == '[' || bytes[start] == '{'))
    return read_json(bytes);
  std::size_t i = 0;
  while (i < first.size() && std::isupper(static_cast<unsigned char>(first[i]))) ++i;
  const auto eq = first.find_first_not_of(' ', i);
  if (i > 0 && eq != std::string_view::npos && first[eq] == '=') return read_plot(in);
  throw bad_input(1, "not a table file, a plot file, a pattern CSV, TSV or JSON, or a table of "
                     "excitation over time: the first line is " +
                         quoted(first));
}

} // namespace sonabrik::plot
