// Stimuli from sound files, band-level files and third-octave files.
//
//   --sound FILE   the long-term spectrum of the file's samples in 10 Hz
//                  slices, one component a slice (the library's analysis);
//                  each channel is an ear and gives its own pattern unless
//                  --channel chooses one
//   --bands FILE   lo_hz,hi_hz,level_db: each row a band of that total
//                  level in equal slices of at most 10 Hz (the library's
//                  level_band, built as the third-octave bands are)
//   --thirds FILE  centre_hz,level_db: nominal third-octave centres; 50 Hz
//                  to 16 kHz are the bands of --third, 25 to 40 Hz bands
//                  at their base-10 edges, and 20 kHz is left out with a
//                  warning
#include "pattern/sources.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <span>
#include <unistd.h>
#include <unordered_set>

namespace pattern {

namespace {

// Turns the files named on the command line into parts of a stimulus, or into a batch of patterns.
// take_sound_setting gathers calibration and analysis options in the shared sources, and
// add_source reads its file at once, so the settings for a sound must be taken before it. Band and
// third-octave files pass through read_file and csv_rows and become parts directly. Sounds collect
// in sources until finish_sources, which must run last, places a single one among the parts or
// hands several over as a batch. Refused input ends in fail, with a status for the file or for the
// usage.
[[noreturn]] void usage(const std::string &why) {
  fail(STATUS_USAGE, why + " (see sonabrik-pattern --help)");
}

std::string read_file(const std::string &path, const char *what) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(STATUS_FILE, shown(path) + ": cannot open the " + what + ": " + std::strerror(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    // A read may return fewer bytes than asked for, so only a count of 0 ends the file. A read
    // interrupted by a signal (EINTR) is simply tried again.
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // close may overwrite errno, so the reason for the failed read is kept first.
      const int e = errno;
      ::close(fd);
      fail(STATUS_FILE, shown(path) + ": cannot read the " + what + ": " + std::strerror(e));
    }
  }
  ::close(fd);
  return bytes;
}

// The rows of a CSV file with a fixed header: each row's fields and line.
struct csv_row {
  std::size_t line;
  // Views into the bytes given to csv_rows, not copies: the caller must keep those bytes alive and
  // unchanged while it uses the rows.
  std::vector<std::string_view> fields;
};

std::vector<csv_row> csv_rows(std::string_view bytes, std::string_view header,
                              const std::string &label) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3); // a byte-order mark
  std::vector<csv_row> rows;
  std::size_t line_no = 0;
  // The header fixes the width: "centre_hz,level_db" has one comma, so each row needs two fields.
  const std::size_t columns =
      static_cast<std::size_t>(std::count(header.begin(), header.end(), ',')) + 1;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without a final line feed, end is npos, and npos + 1 would wrap to 0, remove nothing and
    // loop for ever; the rest is removed by its size instead. A final line feed leaves bytes
    // empty, so it adds no blank row.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto refuse = [&](const std::string &why) {
      fail(STATUS_USAGE, label + ":" + std::to_string(line_no) + ": " + why);
    };
    if (line_no == 1) {
      if (line != header) refuse("the header " + quoted(line) + " is not " + std::string(header));
      continue;
    }
    // Tested before the split, which would otherwise turn a blank line into one empty field and
    // report a wrong field count.
    if (line.empty()) refuse("empty line where a row is expected");
    csv_row row{line_no, {}};
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = line.find(',', start);
      // For "100,200,60" the commas at 3 and 7 give "100", "200" and, with npos as the length, the
      // remainder "60". A trailing comma gives a last empty field, which counts towards the width.
      row.fields.push_back(line.substr(start, at == std::string_view::npos ? at : at - start));
      if (at == std::string_view::npos) break;
      start = at + 1;
    }
    if (row.fields.size() != columns)
      refuse(std::to_string(row.fields.size()) +
             (row.fields.size() == 1 ? " field where " : " fields where ") +
             std::to_string(columns) + " are expected: " + quoted(line));
    rows.push_back(std::move(row));
  }
  if (line_no == 0) fail(STATUS_USAGE, label + ":1: empty file, no header line");
  if (rows.empty()) fail(STATUS_USAGE, label + ":2: no row after the header");
  return rows;
}

double field_number(std::string_view field, const std::string &label, std::size_t line) {
  double v = 0.0;
  // read_number hands back a reason when it refuses the field, and nothing when v is set.
  if (auto why = read_number(field, v))
    fail(STATUS_USAGE, label + ":" + std::to_string(line) + ": " + *why);
  return v;
}

part bands_part(const std::string &path) {
  const std::string label = shown(path);
  // Must stay a named local for the whole loop, since the rows' fields point into it.
  const std::string bytes = read_file(path, "bands file");
  part p;
  p.where = label;
  for (const csv_row &row : csv_rows(bytes, "lo_hz,hi_hz,level_db", label)) {
    const std::string at = label + ":" + std::to_string(row.line);
    const double lo = field_number(row.fields[0], label, row.line);
    const double hi = field_number(row.fields[1], label, row.line);
    const double level = field_number(row.fields[2], label, row.line);
    sonabrik::component_list band;
    try {
      band = sonabrik::level_band(lo, hi, level);
    } catch (const sonabrik::error &e) {
      fail(STATUS_USAGE, at + ": " + e.what());
    }
    // Checked before joining, so the part never grows past the limit; a total of exactly
    // max_components is accepted.
    if (p.comps.size() + band.size() > sonabrik::max_components)
      fail(STATUS_USAGE, at + ": more than 2048 components in all");
    p.comps = sonabrik::concat(p.comps, band);
    p.lines.insert(p.lines.end(), band.size(), row.line);
  }
  return p;
}

// The nominal centres a file may give: 25 to 40 Hz below band 1, bands 1
// to 26 (50 Hz to 16 kHz) and 20 kHz above band 26.
constexpr std::size_t BELOW = 3;
// Three centres below band 1, the 26 bands and 20 kHz make 30 entries. The position in this table
// is also the index into levels and given_at, so the order matters.
constexpr std::array<double, BELOW + sonabrik::third_octave_bands + 1> NOMINAL_CENTRES{
    25,  31.5, 40,   50,   63,   80,   100,  125,  160,  200,  250,  315,   400,   500,   630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000};
// The bands below band 1 are those of a sound level meter, base-10: the band
// centred at 10^(n/10) Hz runs from 10^((2n - 1)/20) to 10^((2n + 1)/20) Hz,
// n = 14 for 25 Hz.
constexpr int FIRST_BELOW_N = 14;
// They are left out below -99.99999 dB, as third_octaves leaves out its bands.
constexpr double LEFT_OUT_BELOW = static_cast<double>(-99.99999f);

part thirds_part(const std::string &path) {
  const std::string label = shown(path);
  const std::string bytes = read_file(path, "third-octave file");
  std::array<double, NOMINAL_CENTRES.size()> levels;
  // The fill lies below LEFT_OUT_BELOW, so a band the file doesn't mention is skipped just as one
  // given at a very low level is.
  levels.fill(-100.0); // left out
  std::array<std::size_t, NOMINAL_CENTRES.size()> given_at{};
  for (const csv_row &row : csv_rows(bytes, "centre_hz,level_db", label)) {
    const std::string at = label + ":" + std::to_string(row.line);
    const double centre = field_number(row.fields[0], label, row.line);
    const double level = field_number(row.fields[1], label, row.line);
    std::size_t k = 0;
    while (k < NOMINAL_CENTRES.size() && NOMINAL_CENTRES[k] != centre) ++k;
    if (k == NOMINAL_CENTRES.size())
      fail(STATUS_USAGE, at + ": " + quoted(row.fields[0]) +
                             " Hz is not a nominal third-octave centre (25, 31.5, 40, 50, 63, "
                             "... 10000, 12500, 16000, 20000 Hz)");
    if (given_at[k] != 0)
      fail(STATUS_USAGE, at + ": the band centred at " + shortest_text(centre) +
                             " Hz is given twice (first on line " + std::to_string(given_at[k]) +
                             ")");
    given_at[k] = row.line;
    levels[k] = level;
    // The last entry, 20 kHz, is only warned about. Its level is stored, but neither the loop over
    // the low bands nor the span for third_octaves reaches it.
    if (k == NOMINAL_CENTRES.size() - 1)
      say_warning(at + ": warning: the band centred at 20000 Hz (" + shortest_text(level) +
                  " dB) extends beyond 18000 Hz and is left out");
  }
  part p;
  p.where = label;
  // The bands are built after all rows are read, so an error from here names the file but no line.
  try {
    for (std::size_t k = 0; k < BELOW; ++k) {
      if (levels[k] < LEFT_OUT_BELOW) continue;
      const double n = FIRST_BELOW_N + static_cast<int>(k);
      // For k = 0, n is 14 and the band runs from 10^(27/20), about 22.4 Hz, to 10^(29/20), about
      // 28.2 Hz. The next band starts at that same edge, so the low bands adjoin without gap or
      // overlap.
      p.comps = sonabrik::concat(p.comps,
                                 sonabrik::level_band(std::pow(10.0, (2 * n - 1) / 20),
                                                      std::pow(10.0, (2 * n + 1) / 20), levels[k]));
    }
    // Skips the three low entries and passes the 26 levels at indices 3 to 28, which leaves out 20
    // kHz at index 29.
    p.comps = sonabrik::concat(p.comps, sonabrik::third_octaves(std::span(levels).subspan(
                                            BELOW, sonabrik::third_octave_bands)));
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE, label + ": " + e.what());
  }
  return p;
}

// A sound's file name names its patterns in a batch; the delimited
// formats take no comma, quote or control character in a name.
void check_name(const std::string &path, const std::string &where) {
  for (const char c : path) {
    // Where char is signed, the bytes of a non-ASCII UTF-8 character are negative and would pass
    // for control characters in the comparison below.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f || c == ',' || c == '"')
      usage(where + ": the file name holds a comma, a quote or a control character and cannot "
                    "name a pattern of a batch");
  }
  if (!command::is_utf8(path))
    usage(where + ": the file name is not UTF-8 text and cannot name a pattern of a batch");
}

// Gives one stimulus per analysed channel and adds each channel's level line to s.levels for
// finish_sources to print. s.level must be set, as it is dereferenced here; add_source sees to
// that before the first sound.
std::vector<stimulus> sound_stimuli(sources &s, const std::string &path, const std::string &where) {
  sonabrik::sound_analysis a;
  // Handlers are tried in order, so file_error stays ahead of the general error to keep its own
  // status, STATUS_FILE.
  try {
    a = sonabrik::analyse_sound_file(path, *s.level, s.options);
  } catch (const sonabrik::file_error &e) {
    fail(STATUS_FILE, relabelled(e.what(), path));
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE, relabelled(e.what(), path));
  }
  for (const std::string &w : a.warnings) say_warning(relabelled(w, path));
  std::vector<stimulus> out;
  for (sonabrik::sound_channel &c : a.analysed) {
    // Each channel's resulting level, in all and in the analysed band.
    s.levels.push_back(level_line(path, c.channel, c.rms_level_db, c.band_level_db));
    const std::string n = std::to_string(c.channel);
    stimulus st;
    // The channel number follows the last colon; finish_sources relies on this when it cuts the
    // path out of the name again.
    st.name = path + ":" + n;
    st.body.where = where + ", channel " + n;
    st.body.comps = std::move(c.components);
    out.push_back(std::move(st));
  }
  return out;
}

} // namespace

void say_warning(const std::string &line) {
  const std::string text = std::string(PROGRAM) + ": " + line + "\n";
  std::fputs(text.c_str(), stderr);
}

// Replaces the path only where the message begins with it; other messages come back unchanged.
std::string relabelled(const std::string &message, const std::string &path) {
  if (message.compare(0, path.size(), path) == 0) return shown(path) + message.substr(path.size());
  return message;
}

std::string level_line(const std::string &path, int channel, double rms_level_db,
                       double band_level_db) {
  char levels[128];
  // snprintf cuts the text to fit the buffer, however many digits a level needs.
  std::snprintf(levels, sizeof levels, ": RMS level %.2f dB SPL, %.2f dB SPL from 20 to 18000 Hz",
                rms_level_db, band_level_db);
  return file_label(path) + ": channel " + std::to_string(channel) + levels;
}

// Keep in step with take_sound_setting: an option listed here without a branch there would have
// its value read as a number and then dropped.
bool is_sound_setting(std::string_view option) {
  return option == "--rms-level" || option == "--full-scale-level" || option == "--channel" ||
         option == "--start" || option == "--duration" || option == "--resolution" ||
         option == "--rms-channels" || option == "--rms-band";
}

void take_sound_setting(sources &s, std::string_view option, const std::string &value,
                        const std::string &where) {
  // Recorded for every setting, so that finish_sources can name the first one if no sound was
  // given.
  s.settings_where.push_back(where);
  // The options whose values are an integer or a word return early, because what follows reads the
  // value as a number.
  if (option == "--channel") {
    long n = 0;
    if (auto why = read_integer(value, 1, 1000000, n)) usage(where + ": the channel " + *why);
    s.options.channel = static_cast<int>(n);
    return;
  }
  if (option == "--rms-channels") {
    const auto rule = sonabrik::rms_channels_rule_of(value);
    if (!rule) usage(where + ": which channel an RMS level states is one of loudest, pooled, each");
    s.options.rms_channels = *rule;
    return;
  }
  if (option == "--rms-band") {
    const auto band = sonabrik::rms_band_rule_of(value);
    if (!band) usage(where + ": the band an RMS level states is whole or analysed");
    s.options.rms_band = *band;
    return;
  }
  double v = 0.0;
  if (auto why = read_number(value, v)) usage(where + ": " + *why);
  if (option == "--rms-level" || option == "--full-scale-level") {
    // Either calibration excludes the other and also a repeat of itself. The other settings have
    // no such test, so a later value replaces an earlier one.
    if (s.level)
      usage(where + ": a second calibration (the first is " + s.level_where +
            "); give one of --rms-level and --full-scale-level");
    s.level = sonabrik::calibration{option == "--rms-level" ? sonabrik::calibration::rms
                                                            : sonabrik::calibration::full_scale,
                                    v};
    s.level_where = where;
  } else if (option == "--start") {
    if (v < 0.0) usage(where + ": the start must be 0 s or later");
    s.options.start_s = v;
  } else if (option == "--duration") {
    // Written as a negation so that NaN, for which every comparison is false, is refused too; the
    // resolution test does the same.
    if (!(v > 0.0)) usage(where + ": the duration must be above 0 s");
    s.options.duration_s = v;
  } else if (option == "--resolution") {
    if (!(v >= 0.1 && v <= 10.0)) usage(where + ": the resolution must be from 0.1 to 10 Hz");
    s.options.resolution_hz = v;
  }
}

bool is_source(std::string_view option) {
  return option == "--sound" || option == "--bands" || option == "--thirds";
}

void add_source(sources &s, std::string_view option, const std::string &value,
                const std::string &where, std::vector<part> &into) {
  if (value.empty()) usage(std::string(option) + ": an empty file name");
  if (option == "--bands") {
    into.push_back(bands_part(value));
    return;
  }
  if (option == "--thirds") {
    into.push_back(thirds_part(value));
    return;
  }
  // A null sounds_into means no sound has been met yet, so these checks run and the position is
  // recorded for the first sound only.
  if (s.sounds_into == nullptr) {
    if (!sonabrik::has_sound_analysis())
      fail(STATUS_USAGE, where + ": this build of sonabrik-pattern has no sound analysis (it was "
                                 "built without libsndfile or Eigen)");
    if (!s.level)
      usage(where + ": no calibration: give --rms-level L (the RMS level of the analysed "
                    "samples, dB SPL) or --full-scale-level L (the level of a full-scale "
                    "sinusoid, dB SPL)");
    // finish_sources writes through this pointer, so the caller's vector must live until then. The
    // position is kept as an index because later parts may make the vector reallocate, which would
    // invalidate an iterator.
    s.sounds_into = &into;
    s.sounds_at = into.size();
    s.first_sound = where;
    s.first_sound_path = value;
  }
  for (stimulus &st : sound_stimuli(s, value, where)) s.sounds.push_back(std::move(st));
}

void finish_sources(sources &s, request &r) {
  if (s.sounds_into == nullptr && !s.settings_where.empty())
    usage(s.settings_where.front() + ": a sound file's setting, only with --sound");
  if (s.sounds.empty()) return;
  std::vector<part> &into = *s.sounds_into;
  // A single sound goes back to where its option stood: with parts A and B before it and C after,
  // sounds_at is 2 and the result is A, B, sound, C. Its name is not used.
  if (s.sounds.size() == 1) {
    for (const std::string &line : s.levels) say_warning(line);
    into.insert(into.begin() + static_cast<std::ptrdiff_t>(s.sounds_at),
                std::move(s.sounds.front().body));
    return;
  }
  // Several patterns: a batch of the sounds, named by file and channel.
  if (r.batch_file)
    usage(s.first_sound + ": the sounds give " + std::to_string(s.sounds.size()) +
          " patterns, and " + file_label(*r.batch_file) +
          " is a batch file already; one run takes one batch (choose one channel with --channel)");
  if (r.fmt == format::table)
    usage("--format table: the sounds give " + std::to_string(s.sounds.size()) +
          " patterns and the table format takes one (choose one channel with --channel, or use "
          "csv, tsv or json)");
  // The views borrow the names held in s.sounds, which must not change while the set is in use.
  std::unordered_set<std::string_view> names;
  for (const stimulus &st : s.sounds) {
    // Cuts at the last colon, so a path with colons of its own survives: "a:b.wav:2" gives
    // "a:b.wav".
    check_name(st.name.substr(0, st.name.rfind(':')), st.body.where);
    if (!names.insert(st.name).second)
      usage(st.body.where + ": the pattern " + shown(st.name) + " is given twice");
  }
  // Printed only once the checks above have passed, so a refused batch shows no levels.
  for (const std::string &line : s.levels) say_warning(line);
  // The options after the first sound are added after it, as the options
  // after a batch file are.
  r.after.insert(r.after.begin(),
                 std::make_move_iterator(into.begin() + static_cast<std::ptrdiff_t>(s.sounds_at)),
                 std::make_move_iterator(into.end()));
  // The parts from sounds_at on have been moved from and are dropped here. With A and B before the
  // first sound and C after it, into keeps A and B, and C now leads r.after.
  into.erase(into.begin() + static_cast<std::ptrdiff_t>(s.sounds_at), into.end());
  // Only the first sound's path stands for the batch, even when its patterns come from several
  // files.
  r.batch_file = s.first_sound_path;
  r.batch = batch_stream::of(std::move(s.sounds));
}

} // namespace pattern
