// Reading the three kinds of pattern file.  Lines end with LF or CR LF;
// every line, the last one too, must be ended.
#include "plot/inputs.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

namespace sonabrik::plot {

namespace {

constexpr std::string_view table_line_1 = "   Frequency     ERB     Excitation";
constexpr std::string_view table_line_2 = "      (Hz)      Number   level (dB)";
constexpr std::string_view csv_header = "frequency_hz,erb_number,level_db";
constexpr std::string_view batch_header = "stimulus,frequency_hz,erb_number,level_db";

std::string show(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// A text as a message quotes it: at most 40 characters, anything but
// printable ASCII as \xNN.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  std::size_t n = 0;
  for (const char ch : s) {
    if (++n > 40) {
      out += "...";
      break;
    }
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += ch;
    } else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + '"';
}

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

// The first line, without its line end (there may be none).
std::string_view first_line(std::string_view bytes) {
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// A whole text as a number, or nothing.
std::optional<double> number(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Why a text is not a number, as sonabrik-pattern says it: beyond the
// range of doubles (1e999, 1e-400), or not a number at all.
std::string not_a_number(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size()
             ? " is beyond the range of numbers"
             : " is not a number";
}

// A right-aligned fixed-point field as the record templates write it:
// blanks, an optional minus, digits, the point and `decimals` digits.
std::optional<double> fixed_field(std::string_view f, std::size_t decimals) {
  const auto start = f.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view s = f.substr(start);
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t digits_from = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == digits_from || i >= s.size() || s[i] != '.' || s.size() - i - 1 != decimals)
    return std::nullopt;
  for (std::size_t k = i + 1; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  return number(s);
}

std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Checks a point against the one before it and appends it: no value beyond
// 1e9, frequency and ERB number above 0 and rising from row to row.
void add_point(chart_series &s, const pattern_point &p, std::size_t line) {
  for (const auto &[v, name] :
       {std::pair{p.frequency_hz, "frequency"}, std::pair{p.erb_number, "ERB number"},
        std::pair{p.level_db, "level"}})
    if (std::fabs(v) > 1e9)
      throw bad_input(line, std::string("the ") + name + " " + show(v) + " is beyond any pattern");
  if (!(p.frequency_hz > 0))
    throw bad_input(line, "the frequency " + show(p.frequency_hz) + " Hz is not above 0");
  if (!(p.erb_number > 0))
    throw bad_input(line, "the ERB number " + show(p.erb_number) + " is not above 0");
  if (!s.points.empty()) {
    const auto &q = s.points.back();
    if (!(p.frequency_hz > q.frequency_hz))
      throw bad_input(line, "the frequency " + show(p.frequency_hz) +
                                " Hz is not above the previous row's " + show(q.frequency_hz) +
                                ": rows out of order");
    if (!(p.erb_number > q.erb_number))
      throw bad_input(line, "the ERB number " + show(p.erb_number) +
                                " is not above the previous row's " + show(q.erb_number) +
                                ": rows out of order");
  }
  s.points.push_back(p);
}

void check_count(const chart_series &s, std::size_t line, std::string_view what) {
  if (s.points.size() < rows_per_pattern)
    throw bad_input(line, std::string(what) + " ends after " + std::to_string(s.points.size()) +
                              " rows; a pattern has " + std::to_string(rows_per_pattern));
}

[[noreturn]] void too_many(std::size_t line) {
  throw bad_input(line, "more rows than the " + std::to_string(rows_per_pattern) + " of a pattern");
}

// ---- The table file: the two header lines, then rows "(1X,3F10.1)".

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

// ---- The plot file: command lines up to DATA, rows "(5X,2F10.2)", PLOT.

bool names_frequency(std::string_view label) {
  std::string upper;
  for (const char c : label)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("FREQ") != std::string::npos || upper.find("HZ") != std::string::npos;
}

input_file read_plot(lines &in) {
  input_file file;
  file.kind = file_kind::plot;
  plot_header h;
  std::optional<double> cycle;
  std::size_t x_min_line = 0, x_max_line = 0, y_max_line = 0;
  for (;;) {
    if (in.at_end())
      throw bad_input(in.number + 1, "the file ends in the command header, before the line DATA");
    const std::string_view line = in.take();
    if (line == "DATA") break;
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
      *target = number(value);
      if (!*target)
        throw bad_input(in.number, std::string(name) + ": " + quoted(value) + not_a_number(value));
    }
    if (name == "XLABEL") h.x_label = value;
    if (name == "YLABEL") h.y_label = value;
  }
  h.x_axis = cycle && *cycle > 0          ? axis::log
             : names_frequency(h.x_label) ? axis::linear
                                          : axis::erb;
  if (h.x_axis == axis::log && h.x_min && !(*h.x_min > 0))
    throw bad_input(x_min_line, "XMIN " + show(*h.x_min) + " cannot start a logarithmic axis");
  if (h.x_min && h.x_max && !(*h.x_min < *h.x_max))
    throw bad_input(std::max(x_min_line, x_max_line),
                    "XMIN " + show(*h.x_min) + " is not below XMAX " + show(*h.x_max));
  if (h.y_min && h.y_max && !(*h.y_min < *h.y_max))
    throw bad_input(y_max_line, "YMIN " + show(*h.y_min) + " is not below YMAX " + show(*h.y_max));

  const bool hz = h.x_axis != axis::erb;
  chart_series s;
  for (;;) {
    if (in.at_end()) {
      check_count(s, in.number + 1, "the plot data");
      throw bad_input(in.number + 1, "the file ends without the line PLOT");
    }
    const std::string_view row = in.take();
    if (row == "PLOT") break;
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    std::optional<double> x, level;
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
      throw bad_input(in.number, "the frequency " + show(*x) + " Hz is not above 0");
    const pattern_point p = hz ? pattern_point{*x, erb_number(*x), *level}
                               : pattern_point{erb_frequency_hz(*x), *x, *level};
    add_point(s, p, in.number);
  }
  check_count(s, in.number, "the plot data");
  if (!in.at_end()) {
    in.number++;
    throw bad_input(in.number, "more lines after the line PLOT");
  }
  file.header = h;
  file.patterns.push_back(std::move(s));
  return file;
}

// ---- The pattern CSV: a header line, then rows of numbers (a stimulus name
// first in a batch), fields as in RFC 4180.

std::vector<std::string> csv_fields(std::string_view line, std::size_t number) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string f;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) throw bad_input(number, "a quoted field without its closing quote");
        if (line[i] == '"') {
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
    if (i >= line.size()) return fields;
    ++i; // the comma
  }
}

input_file read_csv(lines &in, bool batch) {
  input_file file;
  file.kind = file_kind::csv;
  file.batch = batch;
  in.take();
  const std::size_t columns = batch ? 4 : 3;
  static const char *const names[] = {"frequency_hz", "erb_number", "level_db"};
  while (!in.at_end()) {
    const std::string_view line = in.take();
    const auto fields = csv_fields(line, in.number);
    if (fields.size() != columns)
      throw bad_input(in.number, std::to_string(fields.size()) +
                                     (fields.size() == 1 ? " field" : " fields") +
                                     "; the header has " + std::to_string(columns));
    double v[3];
    for (std::size_t k = 0; k < 3; ++k) {
      const auto x = number(fields[columns - 3 + k]);
      if (!x)
        throw bad_input(in.number, std::string(names[k]) + ": " + quoted(fields[columns - 3 + k]) +
                                       not_a_number(fields[columns - 3 + k]));
      v[k] = *x;
    }
    const std::string name = batch ? fields[0] : std::string();
    if (file.patterns.empty() || file.patterns.back().name != name) {
      if (!file.patterns.empty()) {
        check_count(file.patterns.back(), in.number,
                    "the pattern " + quoted(file.patterns.back().name));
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
  check_count(file.patterns.back(), in.number + 1,
              batch ? "the pattern " + quoted(file.patterns.back().name) : "the file");
  return file;
}

} // namespace

input_file read_input(std::string_view bytes) {
  // A byte-order mark before a CSV header, as some spreadsheets write.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty())
    throw bad_input(1, "an empty file, not a table file, plot file or pattern CSV");
  const std::string_view first = first_line(bytes);
  lines in{bytes};
  if (first == table_line_1) return read_table(in);
  if (first == csv_header || first == batch_header) return read_csv(in, first == batch_header);
  std::size_t i = 0;
  while (i < first.size() && std::isupper(static_cast<unsigned char>(first[i]))) ++i;
  const auto eq = first.find_first_not_of(' ', i);
  if (i > 0 && eq != std::string_view::npos && first[eq] == '=') return read_plot(in);
  throw bad_input(1, "not a table file, a plot file or a pattern CSV: the first line is " +
                         quoted(first));
}

} // namespace sonabrik::plot
