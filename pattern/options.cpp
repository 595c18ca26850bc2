// The command line: options, then the stimulus built from them.
#include "pattern/pattern.hpp"
#include "pattern/sources.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pattern {

namespace {

// Turns the command line into a request by passes over one list of the options given. The first
// pass checks names and the presence of values, the second reads the settings, and the last opens
// the stimulus files and builds the components in the order given. Rules between options are
// tested after the second pass, so they hold whatever the order on the command line. With
// --over-time the last pass is not reached: the request then carries the sound's name and settings
// instead of components. A refusal carries the text of the option at fault wherever one option is
// to blame.
constexpr std::string_view HELP = R"(Usage: sonabrik-pattern [OPTION]...
Compute the excitation pattern of a steady sound: level in dB at 372 points
of the ERB-number scale, from ERB number 1.8 (49 Hz) to 38.9.

Stimulus (each may be given several times; all components are pooled in the
order given and sorted by frequency):
  --tone F:L                   a sinusoid of F Hz at L dB SPL
  --harmonics FIRST:LAST:F0:L  harmonics FIRST, FIRST+F0, ... up to the one
                               nearest LAST, each at L dB SPL
  --white LO:HI:SL             a white band from LO to HI Hz at the spectrum
                               level SL dB
  --pink LO:HI:L[:REF]         a pink band from LO to HI Hz whose spectrum
                               level is L dB at REF Hz (default 1000)
  --third B:L                  third-octave band B (1 to 26, band 14 centred
                               at 1 kHz) at a total level of L dB
  --components FILE            components from a CSV (or tab-separated) file
                               whose header names the columns frequency_hz
                               and level_db, in any order; with a stimulus
                               column too a batch, one pattern per stimulus
                               name (the other stimulus options are added to
                               every stimulus); - reads standard input
  --bands FILE                 bands from a CSV file with the header
                               lo_hz,hi_hz,level_db: each band that total
                               level in equal slices of at most 10 Hz
  --thirds FILE                third-octave levels from a CSV file with the
                               header centre_hz,level_db (nominal centres
                               25, 31.5, 40, 50, ... 16000 Hz; a 20000 Hz
                               row is left out with a warning)
  --sound FILE                 the long-term spectrum of a sound file (WAV,
                               FLAC, AIFF, Ogg, ...) in 10 Hz slices; each
                               channel gives its own pattern, named FILE:N,
                               as do several --sound files; - is standard
                               input (a pipe is read to its end first)

Sound files (for every --sound; one calibration is required):
  --rms-level L                the analysed samples' RMS level (unweighted,
                               each channel's mean taken away) is L dB SPL
  --rms-channels loudest|pooled|each   which channel --rms-level states:
                               the loudest (default; the others keep their
                               differences), all pooled, or each alone
  --rms-band whole|analysed    of which part: the whole signal (default) or
                               its part from 20 to 18000 Hz
  --full-scale-level L         a full-scale sinusoid (peak 1.0) is L dB SPL
  --channel N                  analyse channel N only (from 1)
  --start S                    the stretch starts S seconds in (default 0)
  --duration S                 the stretch lasts S seconds (default: to the
                               end; at least 256 samples)
  --resolution HZ              the analysis's bin width at most HZ (0.1 to
                               10, default 1.5)

Excitation over time (one --sound alone, with its calibration, --rms-band,
--channel, --start, --duration, --field and --eardrum):
  --over-time                  the sound's pattern frame by frame: a pattern
                               a Hann frame inside the stretch, the level
                               stated once for the whole stretch; one
                               channel (--channel, default 1)
  --frame S                    the frame: the power of two of samples
                               nearest S seconds (default 0.04: 2048 samples
                               at 48 kHz)
  --hop S                      from one frame's start to the next (default
                               0.01)
  --layout long|wide           CSV and TSV: a row a point of a frame,
                               time_s,frequency_hz,erb_number,level_db
                               (long, default), or a row a frame,
                               time_s,silent,erb_1.8,...,erb_38.9 (wide);
                               json is one document, svg, png and pdf a heat
                               map (--axis its vertical axis)
  --time-range LO:HI           the heat map's times, in seconds

Transmission:
  --field free|diffuse|headphones   the sound field (default free)
  --eardrum FILE               an eardrum correction file (headphones only)

Output:
  --format csv|tsv|json|table|svg|png|pdf
                               default csv, or the picture the output file's
                               extension .svg, .png or .pdf names; table is
                               the interactive program's table file (one
                               pattern only); svg, png and pdf are a picture
                               of every pattern on one chart
  -o, --output FILE            write FILE (through a temporary file renamed
                               into place) instead of standard output
  --jobs N                     compute a batch, or the frames of --over-time,
                               on N threads (default 1); the output does
                               not depend on N, nor on SONABRIK_THREADS,
                               the threads of one long stimulus (default:
                               the processors)
  -h, --help                   show this help and stop
  --version                    show the version and stop

The picture (svg, png, pdf; with --over-time a heat map: time across, the
level in colour, --legend and --colours left out):
  --axis erb|lin|log           horizontal axis (the heat map's vertical one):
                               ERB number (default), linear or logarithmic
                               frequency
  --title TEXT                 a title above the chart
  --width N, --height N        its size in pixels (default 800 by 500; 320
                               to 10000 across, 240 to 10000 down)
  --dpi N                      a PNG's resolution (default 96, one pixel a
                               chart pixel; 10 to 2400)
  --level-range LO:HI          the levels shown, in dB; either end may be
                               left out; points outside are clipped
  --frequency-range LO:HI      the frequencies shown, in Hz, on any axis
  --erb-range LO:HI            the ERB numbers shown, on any axis
  --legend auto|none|right|below|ends
                               where the patterns are named (default auto:
                               a legend right of the chart for more than
                               one pattern); ends: each name at its curve's
                               end
  --colours auto|set|ramp      the curves' colours: auto takes the set of
                               six up to six patterns and the ramp beyond,
                               whose legend is a colour bar ticked with the
                               stimuli's numbers ("0 dB" ... "100 dB"), else
                               their order

Numbers take a decimal point. Exit status: 0 success, 1 a file cannot be
read or written, 2 bad usage or bad input.
)";

// takes_value decides whether the following argument is consumed, and an option not marked
// repeatable is refused the second time. value_form is text for messages alone; nothing parses a
// value by it.
struct option_form {
  std::string_view name;
  bool takes_value;
  bool repeatable;
  std::string_view value_form;
};

// A row added here raises the array's size and needs a branch in parse_command_line too: a name
// that no branch there takes counts as a stimulus, and stimulus_part returns a part without
// components for a name it does not know.
constexpr std::array<option_form, 39> OPTIONS{{
    {"--tone", true, true, "F:L"},
    {"--harmonics", true, true, "FIRST:LAST:F0:L"},
    {"--white", true, true, "LO:HI:SL"},
    {"--pink", true, true, "LO:HI:L[:REF]"},
    {"--third", true, true, "B:L"},
    {"--components", true, true, "FILE"},
    {"--bands", true, true, "FILE"},
    {"--thirds", true, true, "FILE"},
    {"--sound", true, true, "FILE"},
    {"--rms-level", true, false, "L"},
    {"--full-scale-level", true, false, "L"},
    {"--rms-channels", true, false, "loudest|pooled|each"},
    {"--rms-band", true, false, "whole|analysed"},
    {"--channel", true, false, "N"},
    {"--start", true, false, "S"},
    {"--duration", true, false, "S"},
    {"--resolution", true, false, "HZ"},
    {"--over-time", false, false, ""},
    {"--frame", true, false, "S"},
    {"--hop", true, false, "S"},
    {"--layout", true, false, "long|wide"},
    {"--time-range", true, false, "LO:HI"},
    {"--field", true, false, "free|diffuse|headphones"},
    {"--eardrum", true, false, "FILE"},
    {"--format", true, false, "csv|tsv|json|table|svg|png|pdf"},
    {"--axis", true, false, "erb|lin|log"},
    {"--title", true, false, "TEXT"},
    {"--width", true, false, "N"},
    {"--height", true, false, "N"},
    {"--dpi", true, false, "N"},
    {"--level-range", true, false, "LO:HI"},
    {"--frequency-range", true, false, "LO:HI"},
    {"--erb-range", true, false, "LO:HI"},
    {"--legend", true, false, "auto|none|right|below|ends"},
    {"--colours", true, false, "auto|set|ramp"},
    {"--output", true, false, "FILE"},
    {"--jobs", true, false, "N"},
    {"--help", false, false, ""},
    {"--version", false, false, ""},
}};

// Names match in full, so an abbreviation such as --harm is not found. The pointer returned leads
// into OPTIONS, so two spellings of one option give the same pointer and can be compared by it.
const option_form *find_option(std::string_view name) {
  for (const auto &o : OPTIONS)
    if (o.name == name) return &o;
  return nullptr;
}

// The picture's options beyond the axis and the title.
bool is_chart_option(std::string_view name) {
  // A name listed here must also be read in the block of parse_command_line that this test guards,
  // or its value is dropped without a word. The last pass skips the same names when it builds the
  // stimulus.
  for (const std::string_view o : {"--width", "--height", "--dpi", "--level-range",
                                   "--frequency-range", "--erb-range", "--legend", "--colours"})
    if (name == o) return true;
  return false;
}

// The stimulus options other than --sound.
bool is_other_stimulus(std::string_view name) {
  // With --over-time these are refused by name. A stimulus option added to the table but not here
  // would be accepted beside --over-time and then ignored, since that path returns before any part
  // is built.
  for (const std::string_view o : {"--tone", "--harmonics", "--white", "--pink", "--third",
                                   "--components", "--bands", "--thirds"})
    if (name == o) return true;
  return false;
}

// The options that make a sound's frames, which the JSON of --over-time
// records.
bool makes_frames(std::string_view name) {
  // --resolution and --rms-channels are absent because --over-time refuses them. --field,
  // --eardrum, --layout and the picture's options are accepted there but do not enter this list.
  for (const std::string_view o :
       {"--sound", "--rms-level", "--full-scale-level", "--rms-band", "--channel", "--start",
        "--duration", "--over-time", "--frame", "--hop"})
    if (name == o) return true;
  return false;
}

// One option as it stood on the command line. opt points to a row of OPTIONS and is not null,
// since unknown names are refused before a given is made. value is empty both for an option that
// takes none and for an explicit empty one, as in --title=.
struct given {
  const option_form *opt;
  std::string value;
  // Text for messages, with the value passed through shown(); as_given() leaves the value
  // untouched, so the two are not interchangeable.
  std::string where() const {
    return opt->takes_value ? std::string(opt->name) + " " + shown(value) : std::string(opt->name);
  }
  // As the JSON's options record it: the value as given.
  std::string as_given() const {
    return opt->takes_value ? std::string(opt->name) + " " + value : std::string(opt->name);
  }
};

// Serves --help and --version, which write through stdio and not through the sink that carries the
// patterns.
void write_stdout(std::string_view text) {
  if (command::standard_output_closed())
    fail(STATUS_FILE, "standard output: cannot write: it was closed when the run began");
  // A buffered fwrite can succeed although the device is full, the error showing only at the
  // flush, so both results are tested before the run may end with success.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
    fail(STATUS_FILE, std::string("standard output: cannot write: ") + std::strerror(errno));
}

// Being noreturn, it lets callers use a pointer or an optional straight after the test that calls
// it. Faults inside the value of a stimulus option go to fail() directly and lack the pointer to
// the help.
[[noreturn]] void usage(const std::string &why) {
  fail(STATUS_USAGE, why + " (see sonabrik-pattern --help)");
}

// Gives one field more than there are colons, empty ones included: "a::b" makes three, "a:" two
// and an empty value one. The fields are views into value, whose text must outlive them.
std::vector<std::string_view> split_colons(std::string_view value) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = value.find(':', start);
    // At the last field at is npos, which substr takes as "to the end"; npos - start would do for
    // the length as well, but the test keeps the case plain.
    fields.push_back(value.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return fields;
    start = at + 1;
  }
}

// The numbers of a stimulus option's value.
std::vector<double> numbers(const given &g, std::size_t min_count, std::size_t max_count) {
  const auto fields = split_colons(g.value);
  // Callers index the result without looking at its size, so the count is settled here. --tone
  // asks for exactly 2, so 1000:60:5 stops with "3 fields"; --pink allows 3 or 4 and its caller
  // tests which it got.
  if (fields.size() < min_count || fields.size() > max_count)
    fail(STATUS_USAGE, g.where() + ": " + std::to_string(fields.size()) +
                           (fields.size() == 1 ? " field" : " fields") + " where " +
                           std::string(g.opt->name) + " takes " + std::string(g.opt->value_form));
  std::vector<double> v(fields.size(), 0.0);
  // An empty field has been counted as a field and is refused here by read_number, so 100::60
  // fails on its second number instead of reading it as zero.
  for (std::size_t k = 0; k < fields.size(); ++k)
    if (auto why = read_number(fields[k], v[k])) fail(STATUS_USAGE, g.where() + ": " + *why);
  return v;
}

// Every component from 20 to 18000 Hz.
void check_range(const given &g, const sonabrik::component_list &c, std::string_view what) {
  // Both limits are themselves allowed: 20 and 18000 Hz pass.
  for (const double hz : c.frequency_hz)
    if (hz < sonabrik::lowest_frequency_hz || hz > sonabrik::highest_frequency_hz)
      fail(STATUS_USAGE, g.where() + ": " + std::string(what) + " at " + shortest_text(hz) +
                             " Hz is outside 20 to 18000 Hz");
}

// Runs f and turns a sonabrik::error into a usage failure that names the option. The plain auto
// return type hands the result back by value, so a lambda may return a member of a temporary, as
// those for --harmonics and --pink do.
template <class F>
auto library(const given &g, F &&f) {
  try {
    return f();
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE, g.where() + ": " + e.what());
  }
}

// Each branch reads the option's numbers, has the library make the components and puts them into
// the part. Where a band or a series of harmonics comes out empty the option is refused at once.
// --third may leave its part empty, and pattern_of() refuses the stimulus only if all its parts
// together hold nothing.
part stimulus_part(const given &g) {
  const std::string_view name = g.opt->name;
  part p;
  p.where = g.where();
  if (name == "--tone") {
    const auto v = numbers(g, 2, 2);
    // The test comes before the component is made, and the message quotes the frequency as typed;
    // check_range would print the number read from it.
    if (v[0] < sonabrik::lowest_frequency_hz || v[0] > sonabrik::highest_frequency_hz)
      fail(STATUS_USAGE, g.where() + ": the frequency " + quoted(split_colons(g.value)[0]) +
                             " Hz is outside 20 to 18000 Hz");
    // The two spans of length one point into v, which stays alive through the call because
    // library() runs the lambda at once.
    p.comps = library(g, [&] { return sonabrik::tones(std::span(&v[0], 1), std::span(&v[1], 1)); });
  } else if (name == "--harmonics") {
    const auto v = numbers(g, 4, 4);
    p.comps = library(g, [&] { return sonabrik::harmonics(v[0], v[1], v[2], v[3]).components; });
    if (p.comps.empty())
      fail(STATUS_USAGE, g.where() + ": no harmonic from " + shortest_text(v[0]) + " to " +
                             shortest_text(v[1]) + " Hz in steps of " + shortest_text(v[2]) +
                             " Hz");
    // The components are tested rather than FIRST and LAST, because the last harmonic is the one
    // nearest LAST and may lie above it. By that rule 100:18000:7000:60 gives 100, 7100, 14100 and
    // 21100 Hz, and is refused although both ends given are in range.
    check_range(g, p.comps, "the harmonic");
  } else if (name == "--white") {
    const auto v = numbers(g, 3, 3);
    const auto w = library(g, [&] { return sonabrik::white_band(v[0], v[1], v[2]); });
    if (w.components.empty())
      fail(STATUS_USAGE,
           g.where() + ": the band is narrower than its spacing of 1 Hz: no component");
    // A warning does not stop the run or change its exit status: the components are used as they
    // are. The line is put together first and handed to stderr in one call.
    if (w.power_warning) {
      const std::string line =
          std::string(PROGRAM) + ": " + g.where() + ": warning: required total power " +
          fixed_text(w.required_power_db, 2) + " dB, actual " + fixed_text(w.actual_power_db, 2) +
          " dB; try making the spacing an integer divisor of the bandwidth\n";
      std::fputs(line.c_str(), stderr);
    }
    p.comps = w.components;
  } else if (name == "--pink") {
    const auto v = numbers(g, 3, 4);
    // The reference defaults to 1000 Hz, so 100:5000:40 and 100:5000:40:1000 describe the same
    // band.
    const double ref = v.size() == 4 ? v[3] : 1000.0;
    p.comps = library(g, [&] { return sonabrik::pink_band(v[0], v[1], v[2], ref).components; });
    if (p.comps.empty())
      fail(STATUS_USAGE,
           g.where() + ": the band is narrower than its spacing of 1 Hz: no component");
  } else if (name == "--third") {
    // The fields are read one at a time, not through numbers(), because the band must be a whole
    // number: 14:60 is taken, while 14.0:60 is refused since the integer reader stops at the
    // point.
    const auto fields = split_colons(g.value);
    if (fields.size() != 2)
      fail(STATUS_USAGE, g.where() + ": " + std::to_string(fields.size()) +
                             (fields.size() == 1 ? " field" : " fields") +
                             " where --third takes B:L");
    long band = 0;
    double level = 0.0;
    if (auto why = read_integer(fields[0], 1, sonabrik::third_octave_bands, band))
      fail(STATUS_USAGE, g.where() + ": the band " + *why);
    if (auto why = read_number(fields[1], level)) fail(STATUS_USAGE, g.where() + ": " + *why);
    // A band at -100 dB or below is left out, as in the dialogue.
    p.comps = library(g, [&] { return sonabrik::third_octave(static_cast<int>(band), level); });
  }
  return p;
}

} // namespace

// Returns nothing once --help or --version has been served, and main then ends with success
// without running anything. Conflicts that can be seen from the options alone are refused before
// any components file is opened; those that depend on a file's content, such as a second batch,
// have to wait for the last pass.
std::optional<request> parse_command_line(int argc, char **argv) {
  // The options as given, checked for their names and values' presence.
  std::vector<given> args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const option_form *opt = nullptr;
    std::optional<std::string> value;
    if (arg.substr(0, 2) == "--") {
      const std::size_t eq = arg.find('=');
      // Without an "=" eq is npos and substr yields the whole argument. Only the first "="
      // divides, so --title=a=b gives the title a=b.
      opt = find_option(arg.substr(0, eq));
      if (opt == nullptr) usage(quoted(arg.substr(0, eq)) + " is not an option");
      if (eq != std::string_view::npos) {
        if (!opt->takes_value) usage(std::string(opt->name) + " takes no value");
        // An empty text after the "=" still counts as a value, so --title= gives an empty title
        // and does not swallow the next argument.
        value = std::string(arg.substr(eq + 1));
      }
    } else if (arg.substr(0, 2) == "-o") {
      // Both -o FILE and -oFILE work. An "=" is not special here: -o=x names the file "=x". The
      // lookup needs no test, as the name is a row of the table.
      opt = find_option("--output");
      if (arg.size() > 2) value = std::string(arg.substr(2));
    } else if (arg == "-h") {
      opt = find_option("--help");
    } else {
      usage(quoted(arg) + " is not an option");
    }
    // Served as soon as it is reached: a fault in an earlier argument is reported first, and later
    // arguments are not looked at.
    if (opt->name == "--help") {
      write_stdout(HELP);
      return std::nullopt;
    }
    if (opt->name == "--version") {
      write_stdout(std::string(PROGRAM) + " (sonabrik) " + std::string(sonabrik::version()) + "\n");
      return std::nullopt;
    }
    if (!value && opt->takes_value) {
      if (i + 1 >= argc)
        usage(std::string(opt->name) + " needs a value " + std::string(opt->value_form));
      // The next argument is taken whatever it looks like, which lets --rms-level -20 work; it
      // also means that --title --help makes "--help" the title.
      value = argv[++i];
    }
    // Comparing the pointers catches two spellings of one option, so -o a --output b is refused as
    // --output given twice.
    if (!opt->repeatable)
      for (const given &g : args)
        if (g.opt == opt) usage(std::string(opt->name) + " is given twice");
    args.push_back(given{opt, value.value_or(std::string())});
  }

  request r;
  sources from_files;
  std::optional<std::string> eardrum_file;
  bool any_stimulus = false;
  bool standard_input = false;
  // The options held as text here can be judged only when the format and --over-time are known,
  // and those may come later on the command line. chart_option ends up naming the last such
  // option, over_time_setting the first.
  std::optional<std::string> chart_option; // a picture's option, as given
  std::optional<std::string> dpi_option;
  bool format_given = false;
  std::optional<sonabrik::chart_range> levels, frequencies, erbs, times;
  // --over-time and its settings.
  bool over_time = false;
  std::optional<std::string> over_time_setting, layout_option;
  bool wide = false;
  std::optional<double> frame_s, hop_s;
  // Settings are read without regard to their place among the stimuli. Stimulus options are only
  // noted here; their values are read in the last pass.
  for (const given &g : args) {
    const std::string_view name = g.opt->name;
    if (name == "--over-time") {
      over_time = true;
    } else if (name == "--frame" || name == "--hop") {
      double v = 0.0;
      if (auto why = read_number(g.value, v)) usage(g.where() + ": " + *why);
      (name == "--frame" ? frame_s : hop_s) = v;
      if (!over_time_setting) over_time_setting = g.where();
    } else if (name == "--layout") {
      if (g.value == "long" || g.value == "wide")
        wide = g.value == "wide";
      else
        usage(g.where() + ": " + quoted(g.value) + " is not one of long, wide");
      layout_option = g.where();
      if (!over_time_setting) over_time_setting = g.where();
    } else if (name == "--time-range") {
      try {
        times = sonabrik::parse_chart_range(g.value);
      } catch (const sonabrik::error &e) {
        usage(g.where() + ": " + e.what());
      }
      // --time-range is both a picture's option and a setting of --over-time, so it is recorded as
      // both and refused when either condition fails.
      chart_option = g.where();
      if (!over_time_setting) over_time_setting = g.where();
    } else if (name == "--field") {
      if (g.value == "free" || g.value == "diffuse" || g.value == "headphones")
        r.field = sonabrik::parse_field(g.value);
      else
        usage(g.where() + ": " + quoted(g.value) + " is not one of free, diffuse, headphones");
    } else if (name == "--format") {
      // format::svg stands for all three picture formats, with r.picture telling which. Tests of
      // r.fmt against format::svg, here and in run(), therefore mean "any picture", not SVG alone.
      if (g.value == "csv")
        r.fmt = format::csv;
      else if (g.value == "tsv")
        r.fmt = format::tsv;
      else if (g.value == "json")
        r.fmt = format::json;
      else if (g.value == "table")
        r.fmt = format::table;
      else if (const auto picture = sonabrik::parse_picture_format(g.value))
        r.fmt = format::svg, r.picture = *picture;
      else
        usage(g.where() + ": " + quoted(g.value) +
              " is not one of csv, tsv, json, table, svg, png, pdf");
      format_given = true;
    } else if (name == "--axis") {
      if (g.value == "erb" || g.value == "lin" || g.value == "log")
        r.chart.x_axis = sonabrik::parse_axis(g.value);
      else
        usage(g.where() + ": " + quoted(g.value) + " is not one of erb, lin, log");
      chart_option = g.where();
    } else if (name == "--title") {
      r.chart.title = g.value;
      chart_option = g.where();
    } else if (is_chart_option(name)) {
      try {
        if (name == "--width") r.chart.width = sonabrik::parse_chart_side(g.value, true);
        if (name == "--height") r.chart.height = sonabrik::parse_chart_side(g.value, false);
        if (name == "--dpi") r.dpi = sonabrik::parse_dpi(g.value), dpi_option = g.where();
        if (name == "--level-range") levels = sonabrik::parse_chart_range(g.value);
        if (name == "--frequency-range") frequencies = sonabrik::parse_chart_range(g.value);
        if (name == "--erb-range") erbs = sonabrik::parse_chart_range(g.value);
        if (name == "--legend") r.chart.legend = sonabrik::parse_legend(g.value);
        if (name == "--colours") r.chart.colours = sonabrik::parse_colours(g.value);
      } catch (const sonabrik::error &e) {
        usage(g.where() + ": " + e.what());
      }
      chart_option = g.where();
    } else if (name == "--jobs") {
      long n = 0;
      // The range 1 to 256 is enforced before the cast, so the conversion to unsigned loses
      // nothing.
      if (auto why = read_integer(g.value, 1, 256, n)) usage(g.where() + ": " + *why);
      r.jobs = static_cast<unsigned>(n);
    } else if (name == "--output") {
      if (g.value.empty()) usage("--output: an empty file name");
      // "-" leaves r.output empty, which stands for standard output. Later steps that depend on a
      // file name, such as the format taken from the extension, are then skipped.
      if (g.value != "-") r.output = g.value;
    } else if (name == "--eardrum") {
      if (g.value.empty()) usage("--eardrum: an empty file name");
      // Only the name is kept for now: whether a correction is allowed depends on --field, which
      // may follow.
      eardrum_file = g.value;
    } else if (is_sound_setting(name)) {
      // All sound settings are gathered before the last pass hands over the first --sound, so a
      // calibration written after the sound on the command line still applies to it.
      take_sound_setting(from_files, name, g.value, g.where());
    } else {
      any_stimulus = true;
      r.stimulus_options.push_back(std::string(g.opt->name) + " " + g.value);
      // Standard input can be consumed once, so --components - and --sound - exclude each other,
      // as do two of either.
      if ((name == "--components" || name == "--sound") && g.value == "-") {
        if (standard_input) usage(std::string(name) + " -: standard input is read only once");
        standard_input = true;
      }
    }
  }
  // An explicit --format wins over the extension: -o a.png --format csv writes CSV into a.png.
  // This must come before the checks below, which take r.fmt as final.
  if (!format_given && r.output)
    if (const auto picture = sonabrik::picture_format_of_name(*r.output))
      r.fmt = format::svg, r.picture = *picture;
  if (!over_time && over_time_setting)
    usage(*over_time_setting + ": a setting of --over-time, only with it");
  // A sound's frames: one sound alone, the settings that apply to its
  // frames.
  std::optional<over_time_request> frames;
  // Options with no meaning for frames are refused here and not ignored. The loop also finds the
  // single sound, by a pointer into args, which must not grow from here on.
  if (over_time) {
    const given *sound = nullptr;
    for (const given &g : args) {
      const std::string_view name = g.opt->name;
      if (is_other_stimulus(name))
        usage(g.where() + ": --over-time analyses one sound alone; no other stimulus is added to "
                          "its frames");
      if (name == "--resolution")
        usage(g.where() + ": the resolution of the long-term analysis; over time the frame's "
                          "length sets it (--frame)");
      if (name == "--rms-channels")
        usage(g.where() + ": which of several channels an RMS level states; --over-time "
                          "analyses one channel (--channel, default 1)");
      if (name == "--legend" || name == "--colours")
        usage(g.where() + ": an option of the chart of patterns; the heat map of --over-time "
                          "has neither legend nor curve colours");
      if (name == "--sound") {
        if (sound != nullptr)
          usage(g.where() + ": a second sound (the first is " + sound->where() +
                "); --over-time analyses one");
        sound = &g;
      }
    }
    if (sound == nullptr) usage("--over-time: no sound: give --sound FILE");
    if (r.fmt == format::table)
      usage("--format table: the interactive program's table holds one pattern, and "
            "--over-time gives one a frame (use csv, tsv, json or a picture)");
    if (layout_option && r.fmt != format::csv && r.fmt != format::tsv)
      usage(*layout_option + ": the layout of the CSV and TSV tables, only with --format csv or "
                             "tsv");
    // Frame and hop are copied only when given, so that the library's own defaults stand
    // otherwise.
    frames.emplace();
    frames->sound = sound->value;
    frames->wide = wide;
    for (const given &g : args)
      if (makes_frames(g.opt->name)) frames->given.push_back(g.as_given());
    if (frame_s) frames->options.frame_s = *frame_s;
    if (hop_s) frames->options.hop_s = *hop_s;
  }
  // Since the extension has been taken into account, --title T -o x.png passes without --format,
  // while --title T alone is refused because the default is CSV.
  if (chart_option && r.fmt != format::svg)
    usage(*chart_option + ": a picture's option, only with --format svg, png or pdf");
  // --dpi has set chart_option too, so a run that gets here with it does make a picture, and
  // r.picture holds the kind that was asked for.
  if (dpi_option && r.picture != sonabrik::picture_format::png)
    usage(*dpi_option +
          ": a PNG's resolution, only for a PNG (--format png, or an output file named .png)");
  if (r.fmt == format::svg && r.picture != sonabrik::picture_format::svg &&
      !sonabrik::chart_images_available())
    usage("PNG and PDF were left out of this build (librsvg and cairo were not found when it "
          "was configured)");
  // The ranges are applied only now because the same options serve two targets, and
  // set_heatmap_ranges and set_chart_ranges are given the whole set at once.
  try {
    if (frames) {
      sonabrik::heatmap_options &h = frames->heatmap;
      // The axis chosen with --axis, horizontal in a chart, becomes the vertical one of the heat
      // map, where time runs across.
      h.y_axis = r.chart.x_axis;
      h.title = r.chart.title;
      h.width = r.chart.width;
      h.height = r.chart.height;
      sonabrik::set_heatmap_ranges(h, levels, frequencies, erbs, times);
    } else {
      sonabrik::set_chart_ranges(r.chart, levels, frequencies, erbs);
    }
  } catch (const sonabrik::error &e) {
    usage(std::string("the picture's ranges: ") + e.what());
  }
  if (eardrum_file && r.field != sonabrik::field::headphones)
    usage("--eardrum " + shown(*eardrum_file) +
          ": an eardrum correction is used only with --field headphones");
  if (!any_stimulus)
    usage("no stimulus: give --tone, --harmonics, --white, --pink, --third, --components, "
          "--bands, --thirds or --sound");

  r.eardrum_file = eardrum_file;
  if (eardrum_file) {
    // The kind of exception decides the exit status: file_error ends with STATUS_FILE, any other
    // sonabrik::error with STATUS_USAGE.
    try {
      r.eardrum = sonabrik::read_eardrum_file(*eardrum_file);
    } catch (const sonabrik::file_error &e) {
      fail(STATUS_FILE, e.what());
    } catch (const sonabrik::error &e) {
      fail(STATUS_USAGE, e.what());
    }
  }

  // Completes the request for --over-time and returns early. before, after and batch stay empty,
  // and run() tells this kind of request by r.over_time being set.
  if (frames) {
    const std::string where = "--sound " + shown(frames->sound);
    if (frames->sound.empty()) usage("--sound: an empty file name");
    if (!sonabrik::has_sound_analysis())
      fail(STATUS_USAGE, where + ": this build of sonabrik-pattern has no sound analysis (it was "
                                 "built without libsndfile or Eigen)");
    // Without a stated level the sound's samples have no relation to dB SPL. usage() does not
    // return, so the level can be dereferenced below.
    if (!from_files.level)
      usage(where + ": no calibration: give --rms-level L (the RMS level of the analysed "
                    "samples, dB SPL) or --full-scale-level L (the level of a full-scale "
                    "sinusoid, dB SPL)");
    frames->level = *from_files.level;
    sonabrik::over_time_options &o = frames->options;
    // --resolution and --rms-channels, which the long-term analysis has, are not copied: both were
    // refused above.
    o.channel = from_files.options.channel;
    o.start_s = from_files.options.start_s;
    o.duration_s = from_files.options.duration_s;
    o.rms_band = from_files.options.rms_band;
    o.sound_field = r.field;
    o.eardrum = r.eardrum;
    o.jobs = r.jobs;
    if (r.output) {
      // The output never replaces the sound or the eardrum file.
      std::vector<std::string> inputs{frames->sound};
      if (eardrum_file) inputs.push_back(*eardrum_file);
      command::refuse_input_as_output(*r.output, inputs);
    }
    r.over_time = std::move(frames);
    return r;
  }

  // Builds the stimulus in the order given. The names skipped are settings already read;
  // --over-time and its own settings need no mention, as a run that has them has returned or been
  // refused by now.
  for (const given &g : args) {
    const std::string_view name = g.opt->name;
    if (name == "--field" || name == "--format" || name == "--jobs" || name == "--output" ||
        name == "--eardrum" || name == "--axis" || name == "--title" || is_sound_setting(name) ||
        is_chart_option(name))
      continue;
    // The batch file divides the parts: with a tone, a batch file and a second tone, the first
    // goes to before and the second to after, and parts_of() pools every stimulus as first tone,
    // its own rows, second tone. Without a batch file everything goes to before. The choice is
    // made anew for each option because batch_file may be set during the loop.
    auto &into = r.batch_file ? r.after : r.before;
    if (is_source(name)) {
      add_source(from_files, name, g.value, g.where(), into);
      continue;
    }
    if (name != "--components") {
      into.push_back(stimulus_part(g));
      continue;
    }
    // Whether a components file is a batch shows only once it is opened. A plain one may come any
    // number of times and joins the other parts; a second batch is refused after opening, when
    // both can be named.
    components_source file = open_components(g.value);
    if (!file.batch) {
      into.push_back(std::move(file.plain));
      continue;
    }
    if (r.batch_file)
      usage(g.where() + ": a second batch file (the first is " + file_label(*r.batch_file) +
            "); one run takes one");
    // Set together with r.batch: the name steers later parts into after and serves in messages,
    // while run() looks at r.batch.
    r.batch_file = g.value;
    r.batch = std::move(file.batch);
  }
  finish_sources(from_files, r);
  if (r.output) {
    // The output never replaces a file the run reads.
    std::vector<std::string> inputs;
    // All files named as input are compared with the output while it is still unopened, since
    // nothing is written until run() gets the request.
    for (const given &g : args)
      if (g.opt->name == "--components" || g.opt->name == "--eardrum" || g.opt->name == "--sound" ||
          g.opt->name == "--bands" || g.opt->name == "--thirds")
        inputs.push_back(g.value);
    command::refuse_input_as_output(*r.output, inputs);
  }
  // The number of stimuli is known only now that the batch is open. A batch that holds a single
  // stimulus still fits the table format.
  if (r.fmt == format::table && r.batch && r.batch->count() > 1)
    usage("--format table: " + file_label(*r.batch_file) + " holds " +
          std::to_string(r.batch->count()) +
          " stimuli and the table format takes one pattern (use csv, tsv or json)");
  return r;
}

} // namespace pattern
