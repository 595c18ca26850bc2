// The long and wide tables of excitation over time, as CSV or TSV: a
// header line, then rows of numbers between the separators (no field is
// quoted: every one is a number, or the wide table's silent flag).  Lines
// end with LF or CR LF; every line, the last one too, must be ended.  The
// JSON document, read by the library's reader (sonabrik/json.hpp); its
// grid's points are checked here as every pattern's.
#include "plot/over_time.hpp"

#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace sonabrik::plot {

namespace {

constexpr std::string_view long_csv = "time_s,frequency_hz,erb_number,level_db";
constexpr std::string_view long_tsv = "time_s\tfrequency_hz\terb_number\tlevel_db";
// The wide table's header goes on with a column a point: erb_1.8, ...
constexpr std::string_view wide_csv = "time_s,silent,";
constexpr std::string_view wide_tsv = "time_s\tsilent\t";

std::vector<std::string_view> fields_of(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    const auto at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

void check_fields(const std::vector<std::string_view> &fields, std::size_t columns,
                  std::size_t line) {
  if (fields.size() != columns)
    throw bad_input(line, std::to_string(fields.size()) +
                              (fields.size() == 1 ? " field" : " fields") + "; the header has " +
                              std::to_string(columns));
}

double number(std::string_view field, std::string_view column, std::size_t line) {
  const auto v = whole_number(field);
  if (!v) throw bad_input(line, std::string(column) + ": " + quoted(field) + not_a_number(field));
  return *v;
}

void check_level(double v, std::size_t line) {
  if (std::fabs(v) > 1e9)
    throw bad_input(line, "the level " + shortest_text(v) + " is beyond any pattern");
}

// A frame's time, after the previous frame's.
void add_time(heatmap_data &d, double t, std::size_t line) {
  if (std::fabs(t) > 1e9)
    throw bad_input(line, "the time " + shortest_text(t) + " s is beyond any sound");
  if (!d.time_s.empty() && !(t > d.time_s.back()))
    throw bad_input(line, "the time " + shortest_text(t) + " s is not after the previous frame's " +
                              shortest_text(d.time_s.back()) + " s: frames out of order");
  d.time_s.push_back(t);
}

void set_grid(heatmap_data &d, const chart_series &grid) {
  for (const auto &p : grid.points) {
    d.frequency_hz.push_back(p.frequency_hz);
    d.erb_number.push_back(p.erb_number);
  }
}

std::string short_frame(std::size_t rows) {
  return " ends after " + std::to_string(rows) + (rows == 1 ? " row" : " rows") + "; a frame has " +
         std::to_string(rows_per_pattern);
}

// The JSON document, or nothing for one that does not say it holds
// excitation over time.
std::optional<over_time_file> read_over_time_json(std::string_view bytes) {
  std::optional<json_over_time_read> r;
  try {
    r = read_json_over_time(bytes);
  } catch (const json_error &e) {
    throw bad_input(e.line, e.what());
  }
  if (!r) return std::nullopt;
  over_time_file file;
  file.kind = over_time_kind::json;
  // The grid's points as every pattern's: above 0 and rising, at the lines
  // of their frequencies.
  chart_series grid;
  for (std::size_t k = 0; k < rows_per_pattern; ++k)
    add_point(grid, {r->frequency_hz[k], r->erb_number[k], 0}, r->lines[k]);
  heatmap_data &d = file.data;
  d.frequency_hz = std::move(r->frequency_hz);
  d.erb_number = std::move(r->erb_number);
  d.time_s = std::move(r->time_s);
  d.level_db = std::move(r->level_db);
  return file;
}

} // namespace

over_time_file read_long_table(lines &in, bool tabs) {
  over_time_file file;
  file.kind = over_time_kind::long_table;
  file.tabs = tabs;
  heatmap_data &d = file.data;
  in.take();
  chart_series grid;   // the first frame's points, which every frame repeats
  std::size_t row = 0; // within the frame
  while (!in.at_end()) {
    const std::string_view line = in.take();
    const std::size_t n = in.number;
    const auto f = fields_of(line, tabs ? '\t' : ',');
    check_fields(f, 4, n);
    const double t = number(f[0], "time_s", n), hz = number(f[1], "frequency_hz", n),
                 erb = number(f[2], "erb_number", n), level = number(f[3], "level_db", n);
    if (row == 0) {
      if (!d.time_s.empty() && t == d.time_s.back())
        throw bad_input(n, "more rows at " + shortest_text(t) + " s than the " +
                               std::to_string(rows_per_pattern) + " of a frame");
      add_time(d, t, n);
    } else if (t != d.time_s.back()) {
      throw bad_input(n,
                      "the frame at " + shortest_text(d.time_s.back()) + " s" + short_frame(row));
    }
    if (d.time_s.size() == 1) {
      add_point(grid, {hz, erb, level}, n);
    } else {
      const pattern_point &p = grid.points[row];
      const std::string which = " of row " + std::to_string(row + 1) + " of the first frame";
      if (hz != p.frequency_hz)
        throw bad_input(n, "the frequency " + shortest_text(hz) + " Hz is not the " +
                               shortest_text(p.frequency_hz) + " Hz" + which +
                               ": every frame has the same points");
      if (erb != p.erb_number)
        throw bad_input(n, "the ERB number " + shortest_text(erb) + " is not the " +
                               shortest_text(p.erb_number) + which +
                               ": every frame has the same points");
      check_level(level, n);
    }
    d.level_db.push_back(level);
    row = (row + 1) % rows_per_pattern;
  }
  if (d.time_s.empty()) throw bad_input(in.number + 1, "no rows after the header");
  if (row != 0)
    throw bad_input(in.number + 1,
                    "the frame at " + shortest_text(d.time_s.back()) + " s" + short_frame(row));
  set_grid(d, grid);
  return file;
}

over_time_file read_wide_table(lines &in, bool tabs) {
  over_time_file file;
  file.kind = over_time_kind::wide_table;
  file.tabs = tabs;
  heatmap_data &d = file.data;
  const char separator = tabs ? '\t' : ',';
  const auto header = fields_of(in.take(), separator);
  // The points named by the columns after time_s and silent: erb_ and the
  // ERB number, its frequency computed.
  chart_series grid;
  for (std::size_t k = 2; k < header.size(); ++k) {
    const std::string_view name = header[k];
    const auto erb = name.starts_with("erb_") ? whole_number(name.substr(4)) : std::nullopt;
    if (!erb)
      throw bad_input(1, "column " + std::to_string(k + 1) + ", " + quoted(name) +
                             ", is not erb_ and an ERB number (erb_1.8)");
    double hz = 0;
    try {
      hz = erb_frequency_hz(*erb);
    } catch (const sonabrik::error &e) {
      throw bad_input(1, std::string(name) + ": " + e.what());
    }
    add_point(grid, {hz, *erb, 0}, 1);
  }
  if (grid.points.size() != rows_per_pattern)
    throw bad_input(1, "the header names " + std::to_string(grid.points.size()) +
                           " ERB numbers; a frame has " + std::to_string(rows_per_pattern));
  while (!in.at_end()) {
    const std::string_view line = in.take();
    const std::size_t n = in.number;
    const auto f = fields_of(line, separator);
    check_fields(f, header.size(), n);
    const double t = number(f[0], "time_s", n);
    if (f[1] != "0" && f[1] != "1")
      throw bad_input(n, "silent: " + quoted(f[1]) + " is neither 0 nor 1");
    add_time(d, t, n);
    for (std::size_t k = 2; k < f.size(); ++k) {
      const double level = number(f[k], header[k], n);
      check_level(level, n);
      d.level_db.push_back(level);
    }
  }
  if (d.time_s.empty()) throw bad_input(in.number + 1, "no rows after the header");
  set_grid(d, grid);
  return file;
}

std::optional<over_time_file> read_over_time(std::string_view bytes) {
  // A byte-order mark before a header, as some spreadsheets write.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::string_view first = bytes.substr(0, bytes.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  lines in{bytes};
  if (first == long_csv || first == long_tsv) return read_long_table(in, first == long_tsv);
  if (first.starts_with(wide_csv) || first.starts_with(wide_tsv))
    return read_wide_table(in, first.starts_with(wide_tsv));
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && bytes[start] == '{') return read_over_time_json(bytes);
  return std::nullopt;
}

} // namespace sonabrik::plot
