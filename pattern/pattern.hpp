// sonabrik-pattern: excitation patterns from a stimulus description given
// on the command line or in a components file, without a dialogue.
#pragma once

#include "command/command.hpp"
#include "pattern/delimited.hpp"
#include "sonabrik/picture.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pattern {

inline constexpr std::string_view PROGRAM = "sonabrik-pattern";

// Exit statuses.
using command::STATUS_FILE;
using command::STATUS_OK;
using command::STATUS_USAGE;

// Ends the run: main writes "sonabrik-pattern: " + message as one line on
// standard error and returns status.
using failure = command::failure;
[[noreturn]] inline void fail(int status, std::string message) {
  throw failure{status, std::move(message)};
}

// ---- Texts in messages and numbers (numbers.cpp).

// `text` in single quotes, escaped and cut so that a message stays one
// line; a file name or option text as a message shows it.
using command::quoted;
using command::shown;
// The shortest text that reads back as the same double; v with a fixed
// number of decimals.
using sonabrik::fixed_text;
using sonabrik::shortest_text;
// Reads a whole field as a finite double: digits with an optional point and
// exponent and an optional leading minus, nothing before or after.  On
// failure returns the reason, naming the field ("'60,5' is not a number").
std::optional<std::string> read_number(std::string_view field, double &value);
// The same for a whole integer from lo to hi.
std::optional<std::string> read_integer(std::string_view field, long lo, long hi, long &value);

// ---- Stimuli.

// Components from one source: an option, or rows of a components file.
struct part {
  std::string where;              // "--tone 1000:60", or the file's name
  std::vector<std::size_t> lines; // a file's rows: the line of each component
  sonabrik::component_list comps;
  // Where component k came from, as a message names it.
  std::string at(std::size_t k) const {
    return lines.empty() ? where : where + ":" + std::to_string(lines[k]);
  }
};

// One stimulus of a batch file.
struct stimulus {
  std::string name;
  std::size_t first_line = 0;
  part body;
  // The rows of a batch file not read yet, each ended by LF; their lines
  // are body.lines.
  std::string unread;
};

// What a components file holds: one stimulus (a plain file) or a batch.
struct components_file {
  bool batch = false;
  part plain;                    // a plain file
  std::vector<stimulus> stimuli; // a batch, in order of first appearance
};

// Reads a whole components file; "-" is standard input, or the descriptor
// fd when fd >= 0.  Refuses bad input with STATUS_USAGE, a file that cannot
// be read with STATUS_FILE.
components_file read_components(const std::string &path, int fd = -1);
// How a components file is named in messages.
std::string file_label(const std::string &path);

// The longest stimulus name taken.
inline constexpr std::size_t max_name_bytes = 1024;

// One row of a components file, its numbers and name checked.  The name is
// valid until the next row is read.
struct component_row {
  std::string_view name; // empty in a plain file
  double hz = 0.0;
  double db = 0.0;
  std::size_t line = 0;
};

// Where the columns of a components file are, and the checks of a row.
struct row_layout {
  std::string label; // the file, as messages name it
  char separator = ',';
  std::size_t fields = 0;                      // the header's
  std::size_t name = delimited_reader::absent; // absent in a plain file
  std::size_t hz = 0, db = 0;
  // Checks the number of fields and reads the frequency and the level of
  // the row `text` (line `line`, split into `f`); fails with status 2.
  void read(const std::vector<std::string_view> &f, std::string_view text, std::size_t line,
            component_row &row) const;
};

// A components file read one row at a time.
class components_reader {
public:
  // Opens the file and reads its header.
  explicit components_reader(const std::string &path, int fd = -1);
  bool batch() const { return layout_.name != delimited_reader::absent; }
  // The next row, checked; false at the end.
  bool next(component_row &row);
  // The next row with its name and line alone (the row is line()); its
  // numbers are left for row_layout::read.
  bool next_unread(component_row &row);
  std::string_view line() const { return rows_.line(); }
  const row_layout &layout() const { return layout_; }
  const std::string &label() const { return rows_.label(); }
  // Fails with status 2 at the row last read.
  [[noreturn]] void refuse(const std::string &why) const;
  // Reads the header of a components file: the columns of stimulus (absent
  // in a plain file), frequency_hz and level_db.
  static std::vector<std::size_t> columns(delimited_reader &rows);

private:
  delimited_reader rows_;
  row_layout layout_;
};

struct components_source;

// The stimuli of a batch file, in order, read as they are needed: at no
// time more than one stimulus is held, unless some stimulus's rows lie
// among another's, which a first pass over the names tells (then every
// stimulus is read at once, as the order of first appearance needs).
class batch_stream {
public:
  ~batch_stream();
  batch_stream(const batch_stream &) = delete;
  batch_stream &operator=(const batch_stream &) = delete;
  // The number of stimuli.
  std::size_t count() const { return count_; }
  // The next stimulus; false after the last.  Its rows may be left unread
  // (stimulus::unread), for complete() on any thread.
  bool next(stimulus &s);
  // Reads the rows a stimulus was left with; fails with status 2 at the
  // first bad one.
  void complete(stimulus &s) const;
  // A batch already in memory, in order (the channels of sound files).
  static std::shared_ptr<batch_stream> of(std::vector<stimulus> stimuli);

private:
  batch_stream() = default;
  friend components_source open_components(const std::string &path);
  std::string label_;
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
  bool scattered_ = false;
  int spool_ = -1; // the copy of input that cannot be read twice
  int own_ = -1;
  std::vector<stimulus> held_;
  std::optional<components_reader> reader_;
  component_row row_;
  bool pending_ = false; // row_ is the first of the next stimulus
};

// A components file: a plain file's components, or a batch.
struct components_source {
  part plain;
  std::unique_ptr<batch_stream> batch; // null for a plain file
};
// Opens a components file ("-" is standard input) and tells which it is;
// a plain file is read whole.
components_source open_components(const std::string &path);

// ---- The command line (options.cpp).

enum class format { csv, tsv, json, table, svg };

// A sound's patterns frame by frame (--over-time): one sound, its
// calibration and the library's options for the frames, the options as
// given, the delimited tables' layout and the heat map's options.
struct over_time_request {
  std::string sound; // the file, as given
  sonabrik::calibration level{};
  sonabrik::over_time_options options;
  // The options that made the frames, in order, each with its value
  // ("--sound a.wav", "--rms-level 60", "--over-time"): the JSON's options.
  std::vector<std::string> given;
  bool wide = false; // CSV and TSV: a row a frame instead of a row a point
  sonabrik::heatmap_options heatmap;
};

struct request {
  // The stimulus options and plain components files, in the order given;
  // with a batch file, those before it and those after it.
  std::vector<part> before, after;
  std::optional<std::string> batch_file;
  std::shared_ptr<batch_stream> batch;
  sonabrik::field field = sonabrik::field::free;
  std::optional<sonabrik::eardrum_table> eardrum;
  std::optional<std::string> eardrum_file; // its name, as given
  // Every stimulus option as given ("--tone 1000:60", "--components
  // b.csv"), in order: where the JSON says each pattern came from.
  std::vector<std::string> stimulus_options;
  format fmt = format::csv;
  std::optional<std::string> output; // none: standard output
  unsigned jobs = 1;
  // The picture (format svg): its options, and whether it is written as
  // SVG, PNG (at dpi) or PDF.
  sonabrik::chart_options chart;
  sonabrik::picture_format picture = sonabrik::picture_format::svg;
  double dpi = sonabrik::default_dpi;
  // With --over-time, the run is the sound's frames alone (over_time.cpp).
  std::optional<over_time_request> over_time;
};

// The run's request; nullopt after --help or --version, which are written
// to standard output here.
std::optional<request> parse_command_line(int argc, char **argv);

// ---- Output formats (render.cpp).

// What comes before the first pattern and after the last.
std::string render_head(format fmt, bool batch);
std::string render_tail(format fmt);
// One pattern of the run r in r.fmt, named in a batch (name non-null);
// `first` is false for every pattern after the first.  In JSON each pattern
// says where it came from: the library's version, the sound field, the
// eardrum file's name and the stimulus options.
std::string render_pattern(const request &r, const sonabrik::pattern &p, const std::string *name,
                           bool first);

// ---- The output file.

// Where the output goes (command/command.hpp): standard output, a device
// written directly, or a file replaced whole by commit().
using output_sink = command::output_file;
using command::guard_standard_streams;
using command::install_signal_handlers;

// The output, in order.  To standard output the first bytes are held back
// up to a bound, so that a run refused early leaves it empty, as a file
// output is left untouched.
class ordered_output {
public:
  explicit ordered_output(const std::optional<std::string> &path) : out_(path), holding_(!path) {}
  void write(std::string_view bytes) {
    if (!holding_) {
      out_.write(bytes);
      return;
    }
    held_.append(bytes);
    if (held_.size() >= HOLD_BYTES) release();
  }
  void commit() {
    release();
    out_.commit();
  }

private:
  static constexpr std::size_t HOLD_BYTES = std::size_t{4} << 20;
  void release() {
    // In slices, as the patterns' texts come: the sink's buffer stays small.
    constexpr std::size_t SLICE = 1 << 16;
    for (std::size_t at = 0; at < held_.size(); at += SLICE)
      out_.write(std::string_view(held_).substr(at, SLICE));
    std::string().swap(held_);
    holding_ = false;
  }
  output_sink out_;
  bool holding_;
  std::string held_;
};

// ---- Excitation over time (over_time.cpp).

// Streams the frames of r.over_time to the output as the library gives
// them (a picture once the last is given), the sound's warnings and, with
// the RMS calibration, its level to standard error.
void run_over_time(const request &r);

} // namespace pattern
