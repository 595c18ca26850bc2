// sonabrik-pattern: excitation patterns from a stimulus description given
// on the command line or in a components file, without a dialogue.
#pragma once

#include "chart/choices.hpp"
#include "command/command.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <cstddef>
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
// The shortest text that reads back as the same double.
std::string shortest(double v);
// v with a fixed number of decimals.
std::string fixed(double v, int decimals);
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
};

// What a components file holds: one stimulus (a plain file) or a batch.
struct components_file {
  bool batch = false;
  part plain;                    // a plain file
  std::vector<stimulus> stimuli; // a batch, in order of first appearance
};

// Reads a components file; "-" is standard input.  Refuses bad input with
// STATUS_USAGE, a file that cannot be read with STATUS_FILE.
components_file read_components(const std::string &path);
// How a components file is named in messages.
std::string file_label(const std::string &path);

// ---- The command line (options.cpp).

enum class format { csv, tsv, json, table, svg };

struct request {
  // The stimulus options and plain components files, in the order given;
  // with a batch file, those before it and those after it.
  std::vector<part> before, after;
  std::optional<std::string> batch_file;
  std::vector<stimulus> batch;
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

} // namespace pattern
