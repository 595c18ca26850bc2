// sonabrik-plot: excitation patterns as a picture (SVG, PNG or PDF), from
// the table and plot files of sonabrik and the CSV, TSV and JSON of
// sonabrik-pattern, and a sound's excitation over time as a heat map.
//
// Every input is read and checked before anything is written; the picture
// goes to a temporary file beside the output that is renamed over it once
// complete, so an output file is either whole or absent.
#include "command/command.hpp"
#include "plot/inputs.hpp"
#include "plot/over_time.hpp"
#include "sonabrik/picture.hpp"
#include "sonabrik/svg.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Turns a command line into one picture: main calls run, which has parse_arguments fill an
// arguments record, reads the files in order and hands the result to write_output. Each file's
// bytes are tried first as excitation over time, which ends the run with a heat map, and otherwise
// as patterns, whose curves gather in one list for a single chart. Errors of the readers and of
// the library are rethrown as failure, which main prints and turns into the exit status. Nothing
// here is global but constants: the state lives in arguments and in run's locals.
constexpr const char *program = "sonabrik-plot";

// These become the process's exit status and are promised in the last lines of the help text, so
// the numbers must stay as they are.
enum status { success = 0, file_failure = 1, bad_usage = 2 };

// Every failure unwinds to main with its status and its one-line message.
struct failure {
  // A plain int, since write_output also copies the status of a command::failure into it.
  int status;
  std::string message;
};

// The defaults and limits named here are only text: nothing ties them to the parse functions that
// enforce them, so a change to one needs a change to the other.
const char help_text[] =
    "Usage: sonabrik-plot FILE... [-o OUT] [OPTION]...\n"
    "Draws excitation patterns as one chart: SVG, PNG or PDF.\n"
    "\n"
    "FILE is a table file or a plot file of sonabrik, or a CSV, TSV or JSON file\n"
    "of sonabrik-pattern (one curve per stimulus of a batch); - reads standard\n"
    "input.  Several files are overlaid, with their names in the legend (or\n"
    "those --label gives).\n"
    "A table of excitation over time (long or wide CSV or TSV, or JSON, of\n"
    "sonabrik-pattern) is drawn alone, as a heat map: time across, the ERB number\n"
    "or frequency up, the level in colour.\n"
    "\n"
    "  -o, --output OUT       write the picture there (default, or -: standard\n"
    "                         output)\n"
    "  --format svg|png|pdf   the picture's format (default: told by OUT's\n"
    "                         extension .svg, .png or .pdf, else svg)\n"
    "  --dpi N                a PNG's resolution (default 96: one pixel a chart\n"
    "                         pixel; 10 to 2400)\n"
    "  --width N, --height N  the chart's size in pixels (default 800 by 500;\n"
    "                         320 to 10000 across, 240 to 10000 down)\n"
    "  --axis erb|lin|log     horizontal axis (a heat map's vertical one): ERB\n"
    "                         number, linear or logarithmic frequency (default: a\n"
    "                         plot file's own axis, else erb)\n"
    "  --level-range LO:HI    the levels shown, in dB; either end may be left out\n"
    "  --frequency-range LO:HI  the frequencies shown, in Hz, on any axis\n"
    "  --erb-range LO:HI      the ERB numbers shown, on any axis\n"
    "  --time-range LO:HI     a heat map's times shown, in seconds\n"
    "  --legend auto|none|right|below|ends  where the curves are named (default\n"
    "                         auto: a legend right of the chart for more than\n"
    "                         one curve); ends: each name at its curve's end\n"
    "  --colours auto|set|ramp  the curves' colours: auto takes the set of six\n"
    "                         up to six curves and the ramp beyond, whose legend\n"
    "                         is a colour bar ticked with the names' numbers\n"
    "                         (\"0 dB\" ... \"100 dB\"), else the curves' order\n"
    "  --label NAME           a file's name in the legend: give one for each\n"
    "                         FILE, in their order (a batch's curves are then\n"
    "                         NAME: STIMULUS, or STIMULUS alone for an empty NAME)\n"
    "  --title TEXT           a title above the chart\n"
    "  -h, --help             this text\n"
    "  --version              the version\n"
    "\n"
    "A plot file's header sets the axis, the ranges (XMIN, XMAX, YMIN, YMAX) and\n"
    "the axis titles (XLABEL, YLABEL); the options override it; otherwise they\n"
    "are chosen from the data.  Points outside a range are clipped at the frame.\n"
    "Exit status: 0 success, 1 a file that cannot be read or written, 2 bad usage\n"
    "or a file that is not a pattern file, or is short or damaged.\n";

// What the command line said, before any file is read. The optional members keep "not given" apart
// from a value equal to the default: run takes a plot file's own axis or ranges only where the
// option is missing.
struct arguments {
  std::vector<std::string> files;
  std::string output; // empty or "-": standard output
  // The horizontal axis of a chart, but the vertical one of a heat map.
  std::optional<sonabrik::axis> x_axis;
  std::string title;
  std::optional<sonabrik::picture_format> format;
  std::optional<double> dpi;
  std::optional<sonabrik::chart_range> levels, frequencies, erbs, times;
  sonabrik::chart_options chart;   // size, legend and colours
  std::vector<std::string> labels; // --label, one for each file
  // Only the option's name is kept, the last one given, so that heatmap_picture can say which
  // option does not apply.
  std::string pattern_option;      // --legend or --colours, when given
  bool help = false, version = false;
};

// Ends in a throw, so callers need no return after it. The status is 2, and the message gains a
// pointer to --help.
[[noreturn]] void usage(const std::string &what) {
  throw failure{bad_usage, what + " (see " + program + " --help)"};
}

// The chart's options beyond the axis and the title; false for any other
// argument.
template <class Value>
bool chart_option(arguments &a, Value &value) {
  // Tries one option: false when the argument is not `name`, so the || chain below goes on to the
  // next; true once its value is stored, which stops the chain. A value the library refuses
  // becomes a usage failure led by the option's name.
  const auto given = [&](const char *name, auto &&set) {
    const auto v = value(name);
    if (!v) return false;
    try {
      set(*v);
    } catch (const sonabrik::error &e) {
      usage(std::string(name) + ": " + e.what());
    }
    return true;
  };
  return given("--format",
               [&](const std::string &v) {
                 // An unknown format comes back empty rather than as an exception, so the error is
                 // thrown here for `given` to catch: --format gif ends as --format: "gif" is not
                 // one of svg, png, pdf.
                 a.format = sonabrik::parse_picture_format(v);
                 if (!a.format) throw sonabrik::error("\"" + v + "\" is not one of svg, png, pdf");
               }) ||
         given("--dpi", [&](const std::string &v) { a.dpi = sonabrik::parse_dpi(v); }) ||
         given(
             "--width",
             [&](const std::string &v) { a.chart.width = sonabrik::parse_chart_side(v, true); }) ||
         given("--height",
               [&](const std::string &v) {
                 a.chart.height = sonabrik::parse_chart_side(v, false);
               }) ||
         given("--legend",
               [&](const std::string &v) {
                 a.chart.legend = sonabrik::parse_legend(v);
                 a.pattern_option = "--legend";
               }) ||
         given("--colours",
               [&](const std::string &v) {
                 a.chart.colours = sonabrik::parse_colours(v);
                 a.pattern_option = "--colours";
               }) ||
         given("--level-range",
               [&](const std::string &v) { a.levels = sonabrik::parse_chart_range(v); }) ||
         given("--frequency-range",
               [&](const std::string &v) { a.frequencies = sonabrik::parse_chart_range(v); }) ||
         given("--erb-range",
               [&](const std::string &v) { a.erbs = sonabrik::parse_chart_range(v); }) ||
         given("--time-range",
               [&](const std::string &v) { a.times = sonabrik::parse_chart_range(v); });
}

// Goes through the arguments once, then makes the checks that need all of them, such as the number
// of labels against the number of files. On return `format` always holds a value, which run and
// heatmap_picture rely on when they dereference it.
arguments parse_arguments(int argc, char **argv) {
  arguments a;
  bool files_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A lone "-" is standard input and an empty argument counts as a file name; testing for empty
    // comes before arg[0] is looked at. After "--" even a name such as -x.csv is a file.
    if (files_only || arg == "-" || arg.empty() || arg[0] != '-') {
      a.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      files_only = true;
      continue;
    }
    // The option's value: after '=' for a long option, the rest of a short
    // one, or the next argument.
    auto value = [&](std::string_view name) -> std::optional<std::string> {
      // Taking the next argument moves the loop's own index, so the value is not read again as a
      // file or an option. When the name does not match, nothing is changed, which lets the
      // branches below try one name after another.
      if (arg == name) {
        if (i + 1 >= argc) usage(std::string(name) + " needs a value");
        return std::string(argv[++i]);
      }
      // With --width=800 and the name --width, the text after the 8 characters of "--width=" is
      // returned: 800. An empty value, as in --title=, is returned as an empty string and not as a
      // missing one.
      if (name.size() > 2 && arg.starts_with(std::string(name) + "="))
        return arg.substr(name.size() + 1);
      // The joined short form: -oout.png gives out.png. The size test keeps long names out, since
      // they need the '='.
      if (name.size() == 2 && arg.size() > 2 && arg.starts_with(name)) return arg.substr(2);
      return std::nullopt;
    };
    if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "--version") {
      // Only noted here: the remaining arguments are still parsed, so a wrong option after it is
      // still reported.
      a.version = true;
    } else if (auto v = value("-o"); v || (v = value("--output"))) {
      // An empty output name is refused because an empty `output` means that none was given, which
      // the test for a second -o and write_output both depend on.
      if (v->empty()) usage("-o needs a file name");
      if (!a.output.empty()) usage("-o is given twice");
      a.output = *v;
    } else if (auto w = value("--axis")) {
      try {
        a.x_axis = sonabrik::parse_axis(*w);
      } catch (const sonabrik::error &e) {
        usage(e.what());
      }
    } else if (auto t = value("--title")) {
      a.title = *t;
    } else if (auto n = value("--label")) {
      a.labels.push_back(*n);
    } else if (!chart_option(a, value)) {
      usage("unknown option " + command::shown(arg));
    }
  }
  // Asking for the help or the version needs no file.
  if (!a.help && !a.version && a.files.empty()) usage("no file to draw");
  if (!a.help && !a.version && !a.labels.empty() && a.labels.size() != a.files.size())
    usage("--label: " + std::to_string(a.labels.size()) + " given for " +
          std::to_string(a.files.size()) + (a.files.size() == 1 ? " file" : " files") +
          "; give one for each file, in their order");
  // The order decides: --format wins, then the output's name, then SVG. The checks below need the
  // final format, so they come after it.
  if (!a.format && !a.output.empty()) a.format = sonabrik::picture_format_of_name(a.output);
  if (!a.format) a.format = sonabrik::picture_format::svg;
  if (a.dpi && *a.format != sonabrik::picture_format::png)
    usage("--dpi: a PNG's resolution, only for a PNG (--format png, or an output file named .png)");
  if (*a.format != sonabrik::picture_format::svg && !sonabrik::chart_images_available())
    usage("PNG and PDF were left out of this build (librsvg and cairo were not found when it "
          "was configured)");
  return a;
}

// Reads errno, so it must be called before anything else that may change it.
std::string system_error(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// Larger than any batch of patterns anyone draws on one chart.
constexpr std::size_t largest_input = std::size_t{256} << 20;

// A whole file, or standard input for "-".
std::string read_file(const std::string &path) {
  const bool standard_input = path == "-";
  const std::string label = standard_input ? "standard input" : command::shown(path);
  const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure{file_failure, system_error(label + ": cannot open")};
  struct stat st {};
  // Opening a directory for reading succeeds and only the read fails, so it is told apart here. If
  // fstat itself fails, the reading below goes on and reports its own error.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!standard_input) ::close(fd);
    throw failure{file_failure, label + ": is a directory"};
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    // A signal that arrives before any byte is read is no error: the read is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The message is built before close, which could overwrite errno.
      const std::string message = system_error(label + ": cannot read");
      if (!standard_input) ::close(fd);
      throw failure{file_failure, message};
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    // Tested after each piece of at most 65536 bytes, so an endless input is stopped soon after
    // the limit. The status is 2, as for a file that is not a pattern file, and not 1.
    if (bytes.size() > largest_input) {
      if (!standard_input) ::close(fd);
      throw failure{bad_usage, label + ": larger than 256 MiB, not a pattern file"};
    }
  }
  if (!standard_input) ::close(fd);
  return bytes;
}

// One write may take only part of the bytes, so it goes on from `done` until all are out. On
// false, some of them may already have been written.
bool write_all(int fd, const std::string &bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The picture to standard output, a device, or a file replaced whole
// (command/command.hpp); never over one of the inputs.
void write_output(const std::string &path, const std::vector<std::string> &inputs,
                  const std::string &svg) {
  try {
    // An empty path becomes no path at all; "-" is passed on as it stands.
    command::output_file out(path.empty() ? std::nullopt : std::optional<std::string>(path),
                             inputs);
    out.write(svg);
    out.commit();
  } catch (const command::failure &f) {
    // Translated because main catches only this file's own failure type; status and message are
    // kept.
    throw failure{f.status, f.message};
  }
}

// The heat map of excitation over time, drawn alone: the vertical axis,
// the ranges, the title and the size from the options.
std::string heatmap_picture(const arguments &args, const sonabrik::heatmap_data &data) {
  // These options would have no effect on a heat map, so they are refused rather than ignored.
  if (!args.pattern_option.empty())
    usage(args.pattern_option + " is for charts of patterns; a heat map has its colour bar");
  if (!args.labels.empty())
    usage("--label names the curves of a chart of patterns; a heat map has none");
  sonabrik::heatmap_options h;
  h.y_axis = args.x_axis.value_or(sonabrik::axis::erb);
  h.title = args.title;
  h.width = args.chart.width, h.height = args.chart.height;
  try {
    sonabrik::set_heatmap_ranges(h, args.levels, args.frequencies, args.erbs, args.times);
    return sonabrik::picture_bytes(*args.format, data, h, args.dpi.value_or(sonabrik::default_dpi));
  } catch (const sonabrik::error &e) {
    throw failure{bad_usage, e.what()};
  }
}

int run(int argc, char **argv) {
  const arguments args = parse_arguments(argc, argv);
  // Help and version text go straight to descriptor 1 by write_all and not through write_output,
  // so a closed standard output is checked for here.
  if ((args.help || args.version) && command::standard_output_closed())
    throw failure{file_failure, "standard output: cannot write: it was closed when the run began"};
  if (args.help) {
    if (!write_all(1, help_text)) throw failure{file_failure, system_error("standard output")};
    return success;
  }
  if (args.version) {
    const std::string v =
        std::string(program) + " (sonabrik) " + std::string(sonabrik::version()) + "\n";
    if (!write_all(1, v)) throw failure{file_failure, system_error("standard output")};
    return success;
  }

  std::vector<sonabrik::chart_series> series;
  std::optional<sonabrik::plot::plot_header> header; // of the first plot file
  for (std::size_t k = 0; k < args.files.size(); ++k) {
    const std::string &path = args.files[k];
    const std::string shown = path == "-" ? "standard input" : path;
    sonabrik::plot::input_file in;
    std::optional<sonabrik::plot::over_time_file> over_time;
    try {
      const std::string bytes = read_file(path);
      // Must be tried first: it returns nothing for bytes that are not one of its tables, and only
      // then does read_input get them. A table it recognises but finds damaged throws instead, and
      // is not tried as patterns.
      over_time = sonabrik::plot::read_over_time(bytes);
      if (!over_time) in = sonabrik::plot::read_input(bytes);
    } catch (const sonabrik::plot::bad_input &e) {
      // The message leads with place and line, as in "standard input:3: ...". Failures of
      // read_file are of another type and pass through with their own status.
      throw failure{bad_usage, (path == "-" ? shown : command::shown(path)) + ":" +
                                   std::to_string(e.line) + ": " + e.what()};
    }
    if (over_time) {
      // Found only when this file's turn comes, but it holds wherever the file stands among
      // several.
      if (args.files.size() > 1)
        throw failure{bad_usage, (path == "-" ? shown : command::shown(path)) +
                                     ": excitation over time is drawn alone, as a heat map: "
                                     "give it without other files"};
      write_output(args.output, args.files, heatmap_picture(args, over_time->data));
      return success;
    }
    // With several plot files the first header counts and the later ones are passed over.
    if (in.header && !header) header = in.header;
    // A pattern takes the file's name (or its label); a batch's stimuli
    // are named after it when there are several files (or a label).
    const bool labelled = !args.labels.empty();
    // The index is in range because parse_arguments requires as many labels as files.
    const std::string name = labelled ? args.labels[k] : shown;
    const bool prefixed = labelled ? !name.empty() : args.files.size() > 1;
    for (auto &p : in.patterns) {
      // For a batch's stimulus "0 dB": a.csv alone gives "0 dB", a.csv among several files gives
      // "a.csv: 0 dB", the label X gives "X: 0 dB" and an empty label gives "0 dB". A file that is
      // no batch takes the name alone.
      p.name = !in.batch ? name : prefixed ? name + ": " + p.name : p.name;
      series.push_back(std::move(p));
    }
  }

  // Can be told only now, once every file has turned out to hold patterns.
  if (args.times)
    usage("--time-range is for a heat map of excitation over time; these files hold patterns");
  sonabrik::chart_options options = args.chart;
  options.x_axis = args.x_axis ? *args.x_axis : header ? header->x_axis : sonabrik::axis::erb;
  options.title = args.title;
  if (header) {
    // The header's horizontal limits and title are in the units of its own axis, so they are
    // dropped when --axis chooses another. The level's, below, hold on any axis.
    if (header->x_axis == options.x_axis) {
      options.x_min = header->x_min;
      options.x_max = header->x_max;
      options.x_label = header->x_label;
    }
    options.y_min = header->y_min;
    options.y_max = header->y_max;
    options.y_label = header->y_label;
  }
  // Holds the picture's bytes in the chosen format, PNG and PDF included, whatever its name says.
  std::string svg;
  try {
    // Both ends are cleared, so an option replaces the header's range whole: with --level-range
    // 20: the header's YMAX does not linger as the upper end. This has to precede
    // set_chart_ranges, or it would wipe out the ends set from the options.
    if (args.frequencies || args.erbs) options.x_min.reset(), options.x_max.reset();
    if (args.levels) options.y_min.reset(), options.y_max.reset();
    sonabrik::set_chart_ranges(options, args.levels, args.frequencies, args.erbs);
    svg = sonabrik::picture_bytes(*args.format, series, options,
                                  args.dpi.value_or(sonabrik::default_dpi));
  } catch (const sonabrik::error &e) {
    throw failure{bad_usage, e.what()};
  }
  write_output(args.output, args.files, svg);
  return success;
}

} // namespace

int main(int argc, char **argv) {
  // Comes before any file is opened, since open hands out the lowest free descriptor: with 0, 1 or
  // 2 closed, an input could land on one of them.
  if (!command::guard_standard_streams()) return file_failure;
  command::install_signal_handlers();
  try {
    return run(argc, argv);
  } catch (const failure &f) {
    // The message may hold file names and pieces of the input, so it goes through one_line to keep
    // the report to a single line.
    std::fprintf(stderr, "%s: %s\n", program, command::one_line(f.message).c_str());
    return f.status;
  } catch (const std::bad_alloc &) {
    // Prints fixed text only, so no string has to be built when memory has run out.
    std::fprintf(stderr, "%s: out of memory\n", program);
    return file_failure;
  }
}
