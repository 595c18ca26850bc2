// Delimited text files read as a stream, a line at a time: a header line
// that names the columns, then one row a line.  Shared by every reader of
// sonabrik-pattern's tables (components, and any other table of columns).
//
// What is accepted: a byte-order mark; fields separated by commas, or by
// tabs when the header holds a tab; LF or CR LF line ends, the last line
// with or without one; spaces around a field; empty lines at the end.  In
// a comma-separated file a field may be quoted, as CSV quotes (RFC 4180):
// in double quotes, a quote inside doubled, so that it holds commas,
// quotes and blanks at either end as they are ("1 kHz, 60 dB", "say
// ""a""", " a"); blanks around the quotes are dropped, and a quote inside
// a field that does not begin with one is a character of the field.  A
// tab-separated file is not quoted: every character of a field is its own.
// The columns are found by their header names, in any order, and columns
// not asked for are ignored (such as the unnamed index column pandas
// writes).  What is refused (status 2, naming file, line and text): a line
// longer than max_line_bytes, a NUL byte, a quoted field not closed on its
// line (a field holds no line break) or followed by more than blanks
// before the next comma, a header without a column asked for or with one
// twice, an empty line before another row.  Whether a row has as many
// fields as the header is for the caller to check (header_fields()).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pattern {

class delimited_reader {
public:
  // The longest line taken, its end included.
  static constexpr std::size_t max_line_bytes = 65536;
  // No such column in the header.
  static constexpr std::size_t absent = static_cast<std::size_t>(-1);

  // Opens path ("-" is standard input, or the descriptor fd when fd >= 0);
  // a file that cannot be opened fails with status 1, naming `kind` (a
  // noun: "components file").  Nothing is read yet.
  delimited_reader(const std::string &path, std::string label, std::string kind, int fd = -1);
  ~delimited_reader();
  delimited_reader(const delimited_reader &) = delete;
  delimited_reader &operator=(const delimited_reader &) = delete;

  // Reads the header line and finds the columns: the column of each name
  // in `names` (absent when the header has none), in the order of `names`.
  // An empty input is refused at line 1.
  std::vector<std::size_t> header(const std::vector<std::string_view> &names);

  // The next row, split into its fields; false at the end of the input.
  // With `most` given, only the first `most` fields are split off (and the
  // rest of the row is not looked at).
  bool next_row(std::size_t most = absent);
  // Field `column` of the row, without the spaces around it.
  std::string_view field(std::size_t column) const;
  std::size_t field_count() const { return fields_.size(); }
  // The number of fields of the header.
  std::size_t header_fields() const { return columns_; }
  // The row (or the header) as read, without its line end.
  std::string_view line() const { return line_; }
  // The line number of the row last read.
  std::size_t line_number() const { return line_no_; }
  // The header line, as read.
  const std::string &header_line() const { return header_; }
  char separator() const { return separator_; }
  const std::string &label() const { return label_; }
  // Fails with status 2: "LABEL:LINE: why".
  [[noreturn]] void refuse(const std::string &why) const;
  [[noreturn]] void refuse_at(std::size_t line, const std::string &why) const;

  // Splits a line into its fields at `separator`, without the spaces
  // around each and, with commas, a quoted field without its quotes, as
  // rows are split.  A quoted field whose quotes are doubled inside is
  // unquoted into `unquoted`, whose room is made for the whole line first,
  // so the fields stay valid until the next split into it.  Returns why a
  // line cannot be split (a quoted field not closed, or followed by more
  // than blanks), or nothing.
  static std::optional<std::string> split(std::string_view line, char separator,
                                          std::vector<std::string_view> &fields,
                                          std::string &unquoted, std::size_t most = absent);

  // Every byte read so far goes to the descriptor given (-1: none), before
  // it is split into lines: a copy of a stream that cannot be read twice.
  void copy_to(int fd) { copy_fd_ = fd; }

private:
  // The next line into line_; false at the end of the input.
  bool next_line();
  bool fill();

  std::string label_;
  std::string kind_;
  int fd_ = -1;
  bool own_fd_ = false;
  int copy_fd_ = -1;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0; // the unread bytes of buffer_
  bool at_end_ = false;
  bool nul_ = false;  // the buffer holds a NUL byte
  std::string carry_; // a line cut by the end of the buffer
  std::string_view line_;
  std::size_t line_no_ = 0;
  std::size_t empty_line_ = 0; // the first of the empty lines just read
  std::string header_;
  char separator_ = ',';
  std::size_t columns_ = 0;
  std::vector<std::string_view> fields_;
  std::string unquoted_; // the row's quoted fields that held doubled quotes
};

} // namespace pattern
