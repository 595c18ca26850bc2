// Reading the kinds of pattern file.  Lines end with LF or CR LF; every
// line, the last one too, must be ended (JSON aside, where line ends are
// blanks).
#include "plot/inputs.hpp"

#include "chart/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace sonabrik::plot {

namespace {

// Turns the bytes of one pattern file into an input_file of checked points. read_input picks a
// format from the first line, or from the first character that is not blank for JSON, and hands
// over to the reader of that format. The readers of line-based formats draw from a shared `lines`
// cursor, whose count supplies the line named in a message; JSON is first parsed into json_value
// objects. All readers pass their points through add_point, so the same limits and rising order
// hold whatever the format. A fault leaves as a bad_input exception, so no partly read file is
// ever returned.
constexpr std::string_view table_line_1 = "   Frequency     ERB     Excitation";
constexpr std::string_view table_line_2 = "      (Hz)      Number   level (dB)";
constexpr std::string_view csv_header = "frequency_hz,erb_number,level_db";
constexpr std::string_view batch_header = "stimulus,frequency_hz,erb_number,level_db";
constexpr std::string_view tsv_header = "frequency_hz\terb_number\tlevel_db";
constexpr std::string_view tsv_batch_header = "stimulus\tfrequency_hz\terb_number\tlevel_db";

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
    // The count goes up before the test, so 40 characters are kept and the 41st becomes the dots.
    // A text of exactly 40 gets no dots.
    if (++n > 40) {
      out += "...";
      break;
    }
    // Where char is signed, a byte from 0x80 up would be negative, and the shift below would index
    // before the start of the hex table.
    const auto c = static_cast<unsigned char>(ch);
    // The quote and the backslash are escaped as well, so the closing quote and the \x sequences
    // of a message cannot be mistaken for the text's own. A tab comes out as \x09.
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
  // A view into the caller's bytes, as are the lines handed out, so those bytes must outlive both.
  std::string_view rest;
  // Being 0 before the first take, number + 1 is the line that would come next; the readers name
  // that one when a file ends too early.
  std::size_t number = 0; // of the line last taken

  bool at_end() const { return rest.empty(); }
  // The next line without its line end; a line without one is a file cut
  // short.
  std::string_view take() {
    // Counted before the search, so a last line without its end is reported under its own number.
    ++number;
    const auto nl = rest.find('\n');
    if (nl == std::string_view::npos)
      throw bad_input(number, "the last line has no line end: the file is cut short");
    std::string_view line = rest.substr(0, nl);
    // Just one CR belongs to the line end; a second one before it stays in the line and will fail
    // the format's check.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    rest.remove_prefix(nl + 1);
    return line;
  }
};

// The first line, without its line end (there may be none).
std::string_view first_line(std::string_view bytes) {
  // Without a newline find gives npos and substr takes everything. A file cut within its header
  // line is thus still recognised, and the reader's first take then reports the missing line end.
  std::string_view line = bytes.substr(0, bytes.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

using sonabrik::whole_number;

// Why a text is not a number, as sonabrik-pattern says it: beyond the
// range of doubles (1e999, 1e-400), or not a number at all.
std::string not_a_number(std::string_view s) {
  double v = 0;
  // On overflow or underflow from_chars still moves ptr past the whole number. Comparing ptr with
  // the end keeps "1e999x" out of the range case: it is not a number at all.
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
  // s is not empty here, since it starts at a character that is not a blank.
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t digits_from = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // With one decimal, "12.5" stops at i = 2 and 4 - 2 - 1 = 1 passes, while "12.55" leaves 2 and
  // fails. At least one digit must stand before the point, so "-.5" is refused.
  if (i == digits_from || i >= s.size() || s[i] != '.' || s.size() - i - 1 != decimals)
    return std::nullopt;
  // This also catches blanks after the number: they count as decimals above but are no digits, so
  // the field must end flush right.
  for (std::size_t k = i + 1; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  return whole_number(s);
}

// Strips blanks alone, not tabs. A text of nothing but blanks gives an empty view.
std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  // For "  ab " the first character is at 2 and the last at 3, so 3 - 2 + 1 = 2 characters remain.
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
  // Written as a negated comparison, as are the tests below, so that NaN fails it too.
  if (!(p.frequency_hz > 0))
    throw bad_input(line, "the frequency " + show(p.frequency_hz) + " Hz is not above 0");
  if (!(p.erb_number > 0))
    throw bad_input(line, "the ERB number " + show(p.erb_number) + " is not above 0");
  // The first point has no predecessor to be compared with. Equal values count as out of order, so
  // a repeated row is refused.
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
  // Points get in only after all the tests, so the last one is always a valid predecessor for the
  // next.
  s.points.push_back(p);
}

// Catches only a shortage; an excess is stopped earlier by too_many. The caller chooses the line,
// which is where the next row was expected.
void check_count(const chart_series &s, std::size_t line, std::string_view what) {
  if (s.points.size() < rows_per_pattern)
    throw bad_input(line, std::string(what) + " ends after " + std::to_string(s.points.size()) +
                              " rows; a pattern has " + std::to_string(rows_per_pattern));
}

// The line-based readers call this when the series is already full, before adding the row, so a
// series never grows beyond rows_per_pattern.
[[noreturn]] void too_many(std::size_t line) {
  throw bad_input(line, "more rows than the " + std::to_string(rows_per_pattern) + " of a pattern");
}

// ---- The table file: the two header lines, then rows "(1X,3F10.1)".

input_file read_table(lines &in) {
  // read_input has already compared this line; it is taken again to move the cursor on and keep
  // the line count right.
  in.take();
  if (in.at_end()) throw bad_input(2, "the file ends after the first header line of a table");
  if (in.take() != table_line_2) throw bad_input(2, "not the second header line of a table file");
  input_file file;
  file.kind = file_kind::table;
  chart_series s;
  while (!in.at_end()) {
    const std::string_view row = in.take();
    // Tested before the row is parsed, so a surplus line is reported as one row too many even when
    // it is malformed.
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    std::optional<double> v[3];
    // One blank and three fields of ten make 31 characters; field k starts at 1 + 10k, so the
    // level starts at 21. Any other length leaves all three values empty and falls into the
    // message below.
    if (row.size() == 31 && row[0] == ' ')
      for (std::size_t k = 0; k < 3; ++k) v[k] = fixed_field(row.substr(1 + 10 * k, 10), 1);
    if (!v[0] || !v[1] || !v[2])
      throw bad_input(in.number,
                      "not a table row (a blank, then frequency, ERB number and level in "
                      "ten columns each with one decimal): " +
                          quoted(row));
    add_point(s, {*v[0], *v[1], *v[2]}, in.number);
  }
  // The line after the last one read is where the missing row should have been.
  check_count(s, in.number + 1, "the table");
  file.patterns.push_back(std::move(s));
  return file;
}

// ---- The plot file: command lines up to DATA, rows "(5X,2F10.2)", PLOT.

bool names_frequency(std::string_view label) {
  // Upper case makes the search blind to case: "Frequency (Hz)" becomes "FREQUENCY (HZ)" and
  // matches either word.
  std::string upper;
  for (const char c : label)
    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper.find("FREQ") != std::string::npos || upper.find("HZ") != std::string::npos;
}

// The header must be read to its end before any row, because XCYCLE and XLABEL decide whether the
// first column is a frequency or an ERB number.
input_file read_plot(lines &in) {
  input_file file;
  file.kind = file_kind::plot;
  plot_header h;
  std::optional<double> cycle;
  // The ranges can be judged only once the whole header is known, in whatever order the commands
  // came, so their lines are kept for the messages.
  std::size_t x_min_line = 0, x_max_line = 0, y_max_line = 0;
  for (;;) {
    if (in.at_end())
      throw bad_input(in.number + 1, "the file ends in the command header, before the line DATA");
    const std::string_view line = in.take();
    if (line == "DATA") break;
    std::size_t i = 0;
    // A name is an upper-case letter followed by upper-case letters or digits; a digit in first
    // place leaves i at 0 and the line is refused below.
    while (i < line.size() && (std::isupper(static_cast<unsigned char>(line[i])) ||
                               (i > 0 && std::isdigit(static_cast<unsigned char>(line[i])))))
      ++i;
    const std::string_view name = line.substr(0, i);
    // Any such word filling the line is passed over, known or not.
    if (i > 0 && i == line.size()) continue; // a command without a value: NEWFRAME
    // Blanks before the equals sign are optional: for "XMIN=1" eq is 4, for "XMIN   = 1" it is 7.
    const auto eq = line.find_first_not_of(' ', i);
    if (i == 0 || eq == std::string_view::npos || line[eq] != '=')
      throw bad_input(in.number,
                      "not a plot command (NAME = value, or a command word) before the line "
                      "DATA: " +
                          quoted(line));
    const std::string_view value = trimmed(line.substr(eq + 1));
    // Stays null for commands that carry no number used here, so an unknown NAME = value is
    // accepted without reading its value. When a command is repeated, the last one counts.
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
    // The label is copied out of the view with only its outer blanks removed, so the header does
    // not depend on the file's bytes.
    if (name == "XLABEL") h.x_label = value;
    if (name == "YLABEL") h.y_label = value;
  }
  // XCYCLE has the first word: a value above 0 gives a logarithmic axis whatever the label says.
  // With XCYCLE at 0 or absent the label decides.
  h.x_axis = cycle && *cycle > 0          ? axis::log
             : names_frequency(h.x_label) ? axis::linear
                                          : axis::erb;
  // Zero and negative values have no logarithm, so they have no place on such an axis. An absent
  // XMIN passes, leaving the start to be chosen later.
  if (h.x_axis == axis::log && h.x_min && !(*h.x_min > 0))
    throw bad_input(x_min_line, "XMIN " + show(*h.x_min) + " cannot start a logarithmic axis");
  // The contradiction arises at the later of the two commands, hence the larger line number. Equal
  // ends are refused as well, as they would span nothing.
  if (h.x_min && h.x_max && !(*h.x_min < *h.x_max))
    throw bad_input(std::max(x_min_line, x_max_line),
                    "XMIN " + show(*h.x_min) + " is not below XMAX " + show(*h.x_max));
  if (h.y_min && h.y_max && !(*h.y_min < *h.y_max))
    throw bad_input(y_max_line, "YMIN " + show(*h.y_min) + " is not below YMAX " + show(*h.y_max));

  // Both the linear and the logarithmic axis have frequencies in Hz in the first column.
  const bool hz = h.x_axis != axis::erb;
  chart_series s;
  for (;;) {
    // The count is checked first, so a file cut among its rows is told how many it has, and only a
    // full pattern gets the message about PLOT.
    if (in.at_end()) {
      check_count(s, in.number + 1, "the plot data");
      throw bad_input(in.number + 1, "the file ends without the line PLOT");
    }
    const std::string_view row = in.take();
    // Compared before the row count; otherwise the PLOT that follows a full pattern would be taken
    // for a surplus row.
    if (row == "PLOT") break;
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    std::optional<double> x, level;
    // Five blanks and two fields of ten make 25 characters, with the fields starting at 5 and 15.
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
    // An ERB number off the scale (its frequency would not be finite) is
    // the file's fault, named at its line.
    pattern_point p{};
    try {
      // Either way the order is frequency, ERB number, level. The computed value goes through
      // add_point like the one read, so both must rise from row to row.
      p = hz ? pattern_point{*x, erb_number(*x), *level}
             : pattern_point{erb_frequency_hz(*x), *x, *level};
    } catch (const sonabrik::error &e) {
      // The caller in plot/main.cpp catches only bad_input around the reading, so the library's
      // error has to be changed into one that carries a line.
      throw bad_input(in.number, e.what());
    }
    add_point(s, p, in.number);
  }
  // No + 1 here: the line PLOT itself stands where the missing row should be.
  check_count(s, in.number, "the plot data");
  if (!in.at_end()) {
    // Counted by hand instead of with take(), which would complain of a missing line end if the
    // extra text had none.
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
  // Each turn of the outer loop reads one field starting at i. The line is already split off, so a
  // quoted field cannot run over a line end. An empty line gives one empty field, which then fails
  // the column count.
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string f;
    if (i < line.size() && line[i] == '"') {
      for (++i;; ++i) {
        if (i >= line.size()) throw bad_input(number, "a quoted field without its closing quote");
        if (line[i] == '"') {
          // Two quotes inside a quoted field stand for one: "a""b" is read as a"b.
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
      // After the closing quote only a comma or the end of the line may follow.
      if (i < line.size() && line[i] != ',')
        throw bad_input(number, "text after the closing quote of a field");
    } else {
      // A quote that does not open the field is an ordinary character here, so a"b keeps its
      // quote.
      const auto comma = line.find(',', i);
      f = line.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i);
      i = comma == std::string_view::npos ? line.size() : comma;
    }
    fields.push_back(std::move(f));
    // At a comma i is still inside the line, so the loop goes round again. After a comma at the
    // very end it finds an empty field: "a," gives two fields.
    if (i >= line.size()) return fields;
    ++i; // the comma
  }
}

// A TSV line: fields between tabs, as they are.
std::vector<std::string> tsv_fields(std::string_view line) {
  std::vector<std::string> fields;
  for (;;) {
    // At the last field tab is npos, and substr then takes all that remains. Quotes have no
    // special meaning, and an empty line gives one empty field.
    const auto tab = line.find('\t');
    fields.emplace_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// One reader for four headers. The last element of file.patterns is always the one being filled,
// and a change of stimulus closes it and opens the next.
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
      // The numbers are the last three columns: fields 1 to 3 in a batch, 0 to 2 otherwise.
      const auto x = whole_number(fields[columns - 3 + k]);
      if (!x)
        throw bad_input(in.number, std::string(names[k]) + ": " + quoted(fields[columns - 3 + k]) +
                                       not_a_number(fields[columns - 3 + k]));
      v[k] = *x;
    }
    const std::string name = batch ? fields[0] : std::string();
    // Outside a batch the name is empty on every row, so only the first row opens a pattern.
    if (file.patterns.empty() || file.patterns.back().name != name) {
      if (!file.patterns.empty()) {
        check_count(file.patterns.back(), in.number,
                    "the pattern " + quoted(file.patterns.back().name));
        // The rows of a stimulus must stand together. With the order A, B, A the third block is
        // refused here instead of being joined to the first.
        for (const auto &p : file.patterns)
          if (p.name == name)
            throw bad_input(in.number, "the stimulus " + quoted(name) +
                                           " again, after another stimulus's rows");
      }
      file.patterns.push_back({name, {}});
    }
    // Taken after the push_back above, which may move the elements and leave an earlier reference
    // dangling.
    auto &s = file.patterns.back();
    if (s.points.size() == rows_per_pattern) too_many(in.number);
    add_point(s, {v[0], v[1], v[2]}, in.number);
  }
  if (file.patterns.empty()) throw bad_input(in.number + 1, "no rows after the header");
  // No change of name follows the last pattern, so its count is checked here.
  check_count(file.patterns.back(), in.number + 1,
              batch ? "the pattern " + quoted(file.patterns.back().name) : "the file");
  return file;
}

// ---- The pattern JSON: an array of patterns, each an object with the
// arrays "frequency_hz", "erb_number" and "level_db" and the name
// "stimulus" (a text, or null outside a batch).  An object holding such an
// array as "patterns", or a single pattern object, is read as well; other
// members are passed over, so that what a pattern was made from may travel
// with it.

struct json_value {
  // Starts as null, which lets the parser return an untouched value for the word null.
  enum kind { null, boolean, number, text, array, object } k = null;
  std::size_t line = 1;
  double num = 0;
  std::string str;
  // An array's elements: while they are all numbers, as numbers with their
  // lines (a pattern's arrays are read a number at a time, not as values);
  // from the first that is not, every element as a value.
  std::vector<double> numbers;
  // Runs in step with numbers, so that a bad point can be reported at the line where it was
  // written.
  std::vector<std::size_t> number_lines;
  // When this is filled, numbers and number_lines are empty; the reader never leaves an array
  // split between the two forms.
  std::vector<json_value> items;
  // An object's members (two lists: a pair would need the type complete).
  std::vector<std::string> member_names;
  // Runs in step with member_names: the value at an index belongs to the name at that index.
  std::vector<json_value> member_values;
  // At most one of the two lists is filled, so the one in use gives the length.
  std::size_t size() const { return items.empty() ? numbers.size() : items.size(); }
  // Of members with the same name the first is found. The pointer leads into this value and lasts
  // as long as it does; null means there is no such member.
  const json_value *member(std::string_view name) const {
    for (std::size_t i = 0; i < member_names.size(); ++i)
      if (member_names[i] == name) return &member_values[i];
    return nullptr;
  }
};

// A recursive descent over the bytes with one cursor that only moves forward, so a reader serves
// for a single document. Each step leaves at_ just behind what it has read.
class json_reader {
public:
  explicit json_reader(std::string_view bytes) : s_(bytes) {}

  json_value document() {
    json_value v = value(0);
    blanks();
    if (at_ < s_.size()) fail("text after the end of the JSON document");
    return v;
  }

private:
  [[noreturn]] void fail(const std::string &what) const { throw bad_input(line_, what); }

  // The only place where line_ goes up. That is enough, because string() refuses a raw newline
  // inside a string.
  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) {
      if (s_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  // Moves the cursor only on a match. What follows the word is not looked at; in "nullx" the x is
  // refused by whoever reads on.
  bool literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // The depth grows by one with each array or object entered, which bounds the recursion and with
  // it the stack used.
  json_value value(int depth) {
    // Deeper than any pattern file nests.
    if (depth > 32) fail("JSON nested deeper than 32 levels");
    blanks();
    json_value v;
    // Set after the blanks are skipped, so it is the line on which the value itself begins.
    v.line = line_;
    if (at_ >= s_.size()) fail("the JSON document ends before a value");
    const char c = s_[at_];
    if (c == '{') {
      v.k = json_value::object;
      ++at_;
      blanks();
      // The empty object is handled apart because the loop insists on a name each time round; that
      // also refuses a comma right before the closing brace.
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, v;
      for (;;) {
        blanks();
        if (at_ >= s_.size() || s_[at_] != '"') fail("a JSON object's member without its name");
        std::string name = string();
        blanks();
        if (at_ >= s_.size() || s_[at_] != ':')
          fail("no ':' after the member name " + quoted(name));
        ++at_;
        v.member_values.push_back(value(depth + 1));
        v.member_names.push_back(std::move(name));
        blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, v;
        fail("neither ',' nor '}' after a member of a JSON object");
      }
    }
    if (c == '[') {
      v.k = json_value::array;
      ++at_;
      blanks();
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, v;
      for (;;) {
        json_value e = value(depth + 1);
        // Plain numbers keep the compact form only as long as no other kind has appeared in this
        // array.
        if (e.k == json_value::number && v.items.empty()) {
          v.numbers.push_back(e.num);
          v.number_lines.push_back(e.line);
        } else {
          // The first element that is not a number turns the earlier ones into values, in order:
          // [1, 2, "x"] ends with three items and no numbers. Later on, items is filled and
          // nothing is converted again.
          if (v.items.empty())
            for (std::size_t i = 0; i < v.numbers.size(); ++i) {
              json_value n;
              n.k = json_value::number;
              n.num = v.numbers[i];
              n.line = v.number_lines[i];
              v.items.push_back(std::move(n));
            }
          v.numbers.clear();
          v.number_lines.clear();
          v.items.push_back(std::move(e));
        }
        blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, v;
        fail("neither ',' nor ']' after an element of a JSON array");
      }
    }
    if (c == '"') {
      v.k = json_value::text;
      v.str = string();
      return v;
    }
    if (literal("null")) return v;
    // Only the kind is kept, not which of the two words it was, since nothing here reads it.
    if (literal("true") || literal("false")) {
      v.k = json_value::boolean;
      return v;
    }
    // A number: JSON's form, read as the C locale's.
    const std::size_t from = at_;
    // Gathers any run of characters a number may hold and leaves the judgement to whole_number, so
    // "1-2" is refused as one piece.
    while (at_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
      ++at_;
    const auto n = whole_number(s_.substr(from, at_ - from));
    // If not one character fitted, at_ still equals from, and the message quotes the single
    // character found there. JSON allows no leading plus.
    if (at_ == from || !n || s_[from] == '+')
      fail("not a JSON value: " + quoted(s_.substr(from, std::max<std::size_t>(at_ - from, 1))));
    v.k = json_value::number;
    v.num = *n;
    return v;
  }

  // A string, its escapes resolved (\u as UTF-8; a lone surrogate as
  // U+FFFD).
  std::string string() {
    // The callers have already seen the quote at the cursor.
    ++at_; // the opening quote
    std::string out;
    for (;;) {
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char c = s_[at_++];
      if (c == '"') return out;
      // The cast keeps UTF-8 bytes from 0x80 up from looking negative and being refused as control
      // characters.
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a JSON string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char e = s_[at_++];
      switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
          at_ += 2;
          const std::uint32_t low = hex4();
          cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                             : 0xFFFD;
        } else if (cp >= 0xD800 && cp < 0xE000) {
          cp = 0xFFFD;
        }
        sonabrik::append_utf8(out, cp);
        break;
      }
      default:
        fail("an unknown escape \\" + std::string(1, e) + " in a JSON string");
      }
    }
  }

  // Exactly four digits, so the result is at most 0xFFFF; "00e9" gives 14 * 16 + 9 = 233.
  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[at_])))
        fail("\\u without four hexadecimal digits in a JSON string");
      const char c = s_[at_++];
      v = v * 16 +
          static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                         ? c - '0'
                                         : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return v;
  }

  std::string_view s_;
  // at_ never passes the end of s_, which the substr calls rely on, as they throw beyond it.
  std::size_t at_ = 0, line_ = 1;
};

// The shape is checked in passes, first presence, then kind and length, then the elements, so that
// the last loop can index the arrays without further tests. The index counts from 0, the messages
// from 1.
chart_series json_pattern(const json_value &v, std::size_t index) {
  const std::string which = "pattern " + std::to_string(index + 1);
  if (v.k != json_value::object)
    throw bad_input(v.line, which + " is not a JSON object with the pattern's arrays");
  static const char *const names[] = {"frequency_hz", "erb_number", "level_db"};
  const json_value *arrays[3];
  for (int k = 0; k < 3; ++k) {
    arrays[k] = v.member(names[k]);
    if (!arrays[k]) throw bad_input(v.line, which + " has no \"" + names[k] + "\"");
  }
  for (int k = 0; k < 3; ++k) {
    if (arrays[k]->k != json_value::array)
      throw bad_input(arrays[k]->line, which + ": \"" + names[k] + "\" is not an array");
    // The length must match exactly, so this one test stands in for both check_count and too_many.
    if (arrays[k]->size() != rows_per_pattern)
      throw bad_input(arrays[k]->line,
                      which + ": \"" + names[k] + "\" holds " + std::to_string(arrays[k]->size()) +
                          " values; a pattern has " + std::to_string(rows_per_pattern));
  }
  chart_series s;
  // A missing stimulus and a null one both leave the name empty.
  if (const json_value *name = v.member("stimulus")) {
    if (name->k == json_value::text)
      s.name = name->str;
    else if (name->k != json_value::null)
      throw bad_input(name->line, which + ": \"stimulus\" is neither a text nor null");
  }
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = 0; i < arrays[k]->items.size(); ++i)
      if (arrays[k]->items[i].k != json_value::number)
        throw bad_input(arrays[k]->items[i].line, which + ": value " + std::to_string(i + 1) +
                                                      " of \"" + names[k] + "\" is not a number");
  for (std::size_t i = 0; i < rows_per_pattern; ++i) {
    double p[3];
    std::size_t line = 0;
    for (int k = 0; k < 3; ++k) {
      const json_value &a = *arrays[k];
      p[k] = a.items.empty() ? a.numbers[i] : a.items[i].num;
      // A row's three values may lie on three lines; the line of its frequency speaks for all of
      // them, even when the ERB number or the level is at fault.
      if (k == 0) line = a.items.empty() ? a.number_lines[i] : a.items[i].line;
    }
    add_point(s, {p[0], p[1], p[2]}, line);
  }
  return s;
}

input_file read_json(std::string_view bytes) {
  // Must stay alive to the end of the function: list and the names found below point into it.
  const json_value doc = json_reader(bytes).document();
  // Ends up pointing to the array of patterns, or null when the document is itself a single
  // pattern.
  const json_value *list = &doc;
  if (doc.k == json_value::object) {
    list = doc.member("patterns");
    // level_db alone marks a single pattern; json_pattern then demands the other arrays. As
    // "patterns" is looked up first, an object with both members is read as a list.
    if (!list && doc.member("level_db"))
      list = nullptr;
    else if (!list || list->k != json_value::array)
      throw bad_input(doc.line, "a JSON object with neither a pattern's arrays nor an array "
                                "\"patterns\"");
  }
  input_file file;
  file.kind = file_kind::json;
  if (!list) {
    file.patterns.push_back(json_pattern(doc, 0));
  } else {
    if (list->k != json_value::array)
      throw bad_input(list->line,
                      "the JSON document is neither an array of patterns nor an object");
    // An array of nothing but numbers also has no items, so numbers tells [] from [1, 2].
    if (list->items.empty())
      throw bad_input(list->line, list->numbers.empty()
                                      ? "no pattern in the JSON array"
                                      : "the JSON array holds numbers, not patterns");
    for (std::size_t i = 0; i < list->items.size(); ++i) {
      chart_series s = json_pattern(list->items[i], i);
      const json_value *name = list->items[i].member("stimulus");
      // One named pattern is enough to make the file a batch. The search for a repeated name runs
      // before the push_back, so a pattern does not meet itself.
      if (name && name->k == json_value::text) {
        file.batch = true;
        for (const auto &p : file.patterns)
          if (p.name == s.name)
            throw bad_input(name->line, "the stimulus " + quoted(s.name) + " again");
      }
      file.patterns.push_back(std::move(s));
    }
  }
  return file;
}

} // namespace

input_file read_input(std::string_view bytes) {
  // A byte-order mark before a CSV header, as some spreadsheets write.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (bytes.empty())
    throw bad_input(1, "an empty file, not a table file, plot file or pattern CSV, TSV or JSON");
  const std::string_view first = first_line(bytes);
  // Starts at the first line again although it has been looked at, so the readers count from 1.
  lines in{bytes};
  if (first == table_line_1) return read_table(in);
  if (first == csv_header || first == batch_header)
    return read_csv(in, first == batch_header, false);
  if (first == tsv_header || first == tsv_batch_header)
    return read_csv(in, first == tsv_batch_header, true);
  // JSON may begin after blank lines. The reader gets all the bytes, so those lines are counted
  // too.
  const auto start = bytes.find_first_not_of(" \t\r\n");
  if (start != std::string_view::npos && (bytes[start] == '[' || bytes[start] == '{'))
    return read_json(bytes);
  // The loosest test comes last: a plot file must open with a command and its value, as in "XMIN =
  // 0", where i stops at 4 and eq is 5.
  std::size_t i = 0;
  while (i < first.size() && std::isupper(static_cast<unsigned char>(first[i]))) ++i;
  const auto eq = first.find_first_not_of(' ', i);
  if (i > 0 && eq != std::string_view::npos && first[eq] == '=') return read_plot(in);
  throw bad_input(1, "not a table file, a plot file or a pattern CSV, TSV or JSON: the first "
                     "line is " +
                         quoted(first));
}

} // namespace sonabrik::plot
