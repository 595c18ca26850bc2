// The pattern CSV and TSV of sonabrik-pattern: a header line, then rows of
// numbers (a stimulus name first in a batch); CSV fields as in RFC 4180,
// TSV fields between tabs as they are.  Lines end with LF or CR LF; every
// line, the last one too, must be ended.
#include "plot/readers.hpp"

#include "sonabrik/text.hpp"

#include <string>
#include <utility>
#include <vector>

namespace sonabrik::plot {

namespace {

// Reads delimited pattern text into named series of points. read_csv takes one line at a time,
// splits it with csv_fields or tsv_fields, turns the last three fields into numbers and adds them
// to the current pattern. A change of name closes one pattern and opens the next, so the rows of a
// stimulus must stand together. Damaged input is thrown as bad_input with its line number.
std::vector<std::string> csv_fields(std::string_view line, std::size_t number) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string f;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        // Only this line is searched, so a quoted field cannot run on over a line end.
        if (i >= line.size()) throw bad_input(number, "a quoted field without its closing quote");
        if (line[i] == '"') {
          // Two quotes inside a quoted field stand for one: "a""b" in quotes gives a"b. A single
          // quote ends the field.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            f += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          f += line[i];
        }
      }
      if (i < line.size() && line[i] != ',')
        throw bad_input(number, "text after the closing quote of a field");
    } else {
      const auto comma = line.find(',', i);
      f = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields.push_back(std::move(f));
    // A trailing comma does not end the line here: for "a," i is 1 of 2, so another turn adds an
    // empty last field.
    if (i >= line.size()) return fields;
    ++i; // the comma
  }
}

// A TSV line: fields between tabs, as they are.
std::vector<std::string> tsv_fields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    const auto tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

} // namespace

// The caller has already matched the header, from which batch and tabs follow; the first take only
// steps past it.
input_file read_csv(lines &in, bool batch, bool tabs) {
  input_file file;
  file.kind = tabs ? file_kind::tsv : file_kind::csv;
  file.batch = batch;
  in.take();
  const std::size_t columns = batch ? 4 : 3;
  static const char *const names[] = {"frequency_hz", "erb_number", "level_db"};
  while (!in.at_end()) {
    const std::string_view line = in.take();
    const auto fields = tabs ? tsv_fields(line) : csv_fields(line, in.number);
    if (fields.size() != columns)
      throw bad_input(in.number, std::to_string(fields.size()) +
                                     (fields.size() == 1 ? " field" : " fields") +
                                     "; the header has " + std::to_string(columns));
    double v[3];
    for (std::size_t k = 0; k < 3; ++k) {
      // The numbers are the last three fields: indices 1 to 3 in a batch, 0 to 2 otherwise.
      const auto x = whole_number(fields[columns - 3 + k]);
      if (!x)
        throw bad_input(in.number, std::string(names[k]) + ": " + quoted(fields[columns - 3 + k]) +
                                       not_a_number(fields[columns - 3 + k]));
      v[k] = *x;
    }
    // Without a stimulus column every name is empty, so all rows fall into one pattern.
    const std::string name = batch ? fields[0] : std::string();
    if (file.patterns.empty() || file.patterns.back().name != name) {
      if (!file.patterns.empty()) {
        // The previous pattern is complete only now, so its count is checked here and a shortfall
        // is reported at the row that follows it.
        check_count(file.patterns.back(), in.number,
                    "the pattern " + quoted(file.patterns.back().name));
        // Rows named A, B, A are refused at the third.
        for (const auto &p : file.patterns)
          if (p.name == name)
            throw bad_input(in.number, "the stimulus " + quoted(name) +
                                           " again, after another stimulus's rows");
      }
      file.patterns.push_back({name, {}});
    }
    auto &s = file.patterns.back();
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    add_point(s, {v[0], v[1], v[2]}, in.number);
  }
  if (file.patterns.empty()) throw bad_input(in.number + 1, "no rows after the header");
  // No change of name follows the last pattern, so it is checked after the loop, at the line past
  // the end.
  check_count(file.patterns.back(), in.number + 1,
              batch ? "the pattern " + quoted(file.patterns.back().name) : "the file");
  return file;
}

} // namespace sonabrik::plot
