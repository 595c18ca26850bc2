// sonabrik-pattern --sound FILE --over-time, run as a separate process on
// files the tests write: its long and wide tables and its JSON read back
// against the library's excitation_over_time_file, a frame's row against
// the long-term analysis (--sound) of a file of that frame's samples, the
// heat map against the library's, the same bytes on any number of threads,
// and a table of refusals.
#include "sonabrik/picture.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"
#include "tests/sound/write.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string_view>

namespace {

// Runs the command on two generated sound files, reads its text back into vectors and holds the
// numbers bit for bit against what the library returns for the same settings. sounds() writes the
// files on first use and run() starts the program in their directory. read_long, read_wide, and
// read_json with frames_of_json all end in frames_read, which expect_frames compares with the
// library's result. The directory is shared by the tests, so a file one run leaves there is seen
// by the later ones.
constexpr int RATE = 48000;
// The stride of the flat level vectors below: point i of frame k is at k * POINTS + i.
constexpr std::size_t POINTS = sonabrik::pattern_points;

// Half a second, two channels.  Channel 1: 0.1 s of silence, 1 kHz to
// 0.3 s, then 2.5 kHz; channel 2: 300 Hz and 3 kHz, the first rising in
// level.  And one channel with a sample that is not a number at 0.4 s.
struct sound_files {
  // Holds the written files for as long as the static object in sounds() lives.
  temp_dir dir;
  // Channel c, counted from 1, of sample frame i is at 2 * i + c - 1. The doubles are kept so that
  // a test can cut one frame's samples out again.
  std::vector<double> two; // interleaved, as written
  sound_files() {
    const std::size_t n = RATE / 2;
    two.resize(2 * n);
    // Both changes in channel 1 fall on zero crossings, since the phase runs from the file's
    // start: 1 kHz has done 100 cycles at 0.1 s and 300 at 0.3 s, where 2.5 kHz has done 750.
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / RATE;
      const double w = 2.0 * std::numbers::pi * t;
      two[2 * i] = i < 4800    ? 0.0
                   : i < 14400 ? 0.3 * std::sin(w * 1000.0)
                               : 0.1 * std::sin(w * 2500.0);
      // The rising part reaches 0.4 * 0.5 = 0.2 at the end, so with the 0.05 of the second tone
      // the channel stays below 0.25.
      two[2 * i + 1] = 0.4 * t * std::sin(w * 300.0) + 0.05 * std::sin(w * 3000.0 + 0.4);
    }
    write_sound(file("two.wav"), sound_format::WAV_16, two, 2, RATE);
    std::vector<double> bad(n);
    for (std::size_t i = 0; i < n; ++i) bad[i] = 0.2 * std::sin(0.1 * static_cast<double>(i));
    // 19200 / 48000 is 0.4 s, the place the refusal message has to name. The file is written as
    // floating point because 16-bit integers cannot hold a NaN.
    bad[19200] = NAN;
    write_sound(file("nan.wav"), sound_format::WAV_FLOAT, bad, 1, RATE);
  }
  std::string file(std::string_view name) const { return dir.file(name); }
};

// A function-local static, so the files are written once, at the first call. The tests ask
// has_sound_analysis() before they get here, so a skipped test writes nothing.
const sound_files &sounds() {
  static const sound_files s;
  return s;
}

// Runs in the files' directory, so the arguments name them plainly, as "two.wav", and a relative
// -o file lands beside them. Calling sounds() here also makes sure that they exist.
program_result run(const std::vector<std::string> &args) {
  return run_program(args, "", sounds().dir.path);
}

// The whole text has to be one number: "0.04s" stops at the s and fails the expectation.
// from_chars ignores the locale and rounds correctly, so a double printed with enough digits comes
// back with the same bits, which the comparisons below depend on.
double number(std::string_view text) {
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
  return v;
}

// Empty pieces are kept: "a,,b" gives three and an empty text gives one. The pieces are views into
// text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

// The last line needs its newline too. Splitting "a\nb\n" gives "a", "b" and an empty piece after
// the final newline, and that piece is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  EXPECT_TRUE(!text.empty() && text.back() == '\n');
  auto lines = split(text, '\n');
  lines.pop_back();
  return lines;
}

// What a run's output says, read back: frame after frame.
struct frames_read {
  // time_s has one entry a frame, frequency_hz and erb_number one a point, and level_db one for
  // every point of every frame, in one run. The wide table gives no frequencies, so there
  // frequency_hz stays empty.
  std::vector<double> time_s, frequency_hz, erb_number, level_db;
  std::vector<int> silent; // none in the long table
};

// time_s,frequency_hz,erb_number,level_db: 372 rows a frame.
frames_read read_long(std::string_view text, char sep) {
  frames_read f;
  const auto lines = lines_of(text);
  const std::string header =
      std::string("time_s") + sep + "frequency_hz" + sep + "erb_number" + sep + "level_db";
  EXPECT_EQ(lines.at(0), header);
  // The first line is the header, so what remains has to be a whole number of frames.
  EXPECT_EQ((lines.size() - 1) % POINTS, 0u);
  for (std::size_t row = 1; row < lines.size(); ++row) {
    const auto v = split(lines[row], sep);
    EXPECT_EQ(v.size(), 4u);
    // The point within the frame: rows 1 to 372 give 0 to 371, and row 373 starts the second frame
    // at 0 again.
    const std::size_t k = (row - 1) % POINTS;
    if (k == 0) f.time_s.push_back(number(v[0]));
    // The time has just been added if this is a frame's first row, so the check bites on the other
    // rows, which must repeat it. Lines are counted from 1 in the message, hence row + 1.
    EXPECT_EQ(number(v[0]), f.time_s.back()) << "line " << row + 1;
    // The first frame's rows fill the two axes, and the rows of later frames must repeat them
    // exactly.
    if (f.frequency_hz.size() < POINTS) {
      f.frequency_hz.push_back(number(v[1]));
      f.erb_number.push_back(number(v[2]));
    } else {
      EXPECT_EQ(number(v[1]), f.frequency_hz[k]) << "line " << row + 1;
      EXPECT_EQ(number(v[2]), f.erb_number[k]) << "line " << row + 1;
    }
    f.level_db.push_back(number(v[3]));
  }
  return f;
}

// The levels of one pattern's CSV, frequency_hz,erb_number,level_db.
std::vector<double> pattern_levels(std::string_view text) {
  const auto lines = lines_of(text);
  EXPECT_EQ(lines.at(0), "frequency_hz,erb_number,level_db");
  std::vector<double> out;
  // Starts at 1 to pass over the header. The level is the third column, and at() throws if a row
  // is shorter.
  for (std::size_t row = 1; row < lines.size(); ++row)
    out.push_back(number(split(lines[row], ',').at(2)));
  return out;
}

// time_s,silent,erb_1.8,...: a row a frame.
frames_read read_wide(std::string_view text, char sep) {
  frames_read f;
  const auto lines = lines_of(text);
  const auto header = split(lines.at(0), sep);
  EXPECT_EQ(header.size(), POINTS + 2);
  EXPECT_EQ(header.at(0), "time_s");
  EXPECT_EQ(header.at(1), "silent");
  // The points start at the third column. "erb_1.8" without its first four characters is read as
  // 1.8, and expect_frames later wants that number to have the library's exact bits.
  for (std::size_t k = 2; k < header.size(); ++k) {
    EXPECT_EQ(header[k].substr(0, 4), "erb_");
    f.erb_number.push_back(number(header[k].substr(4)));
  }
  for (std::size_t row = 1; row < lines.size(); ++row) {
    const auto v = split(lines[row], sep);
    EXPECT_EQ(v.size(), POINTS + 2);
    f.time_s.push_back(number(v[0]));
    EXPECT_TRUE(v[1] == "0" || v[1] == "1") << v[1];
    // Stored as 0 or 1, the form in which expect_frames compares it with the library's flags.
    f.silent.push_back(v[1] == "1");
    for (std::size_t k = 2; k < v.size(); ++k) f.level_db.push_back(number(v[k]));
  }
  return f;
}

// A small JSON reader: objects (their members in order), arrays, numbers,
// plain strings, true, false and null; anything else fails the test.
struct json {
  // Starts as null, so a default json is a null value and the parser need not set the kind when it
  // reads one.
  enum { object, array, number, text, boolean, null } kind = null;
  // Of value, yes and str just the one that fits the kind is set. The others keep their defaults,
  // so a string's value reads as 0.
  double value = 0.0;
  bool yes = false;
  std::string str;
  // Filled in step with items. An array leaves it empty.
  std::vector<std::string> keys; // an object's members: keys[k] names items[k]
  std::vector<json> items;
  // Looks through the members in order. A missing name fails the test but returns a shared null
  // value, so a chain such as frame["silent"].yes can go on. The reference is into this object and
  // ends with it.
  const json &operator[](std::string_view name) const {
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (keys[k] == name) return items[k];
    ADD_FAILURE() << "no member " << name;
    static const json none;
    return none;
  }
  // Takes value from every item without looking at its kind; callers compare the size and the bits
  // afterwards.
  std::vector<double> numbers() const {
    std::vector<double> out;
    for (const json &v : items) out.push_back(v.value);
    return out;
  }
};

// A recursive descent parser: at is the next character to read, and each step leaves it just
// behind what it has taken.
struct json_parser {
  std::string_view s;
  std::size_t at = 0;
  // Blanks and newlines are the only white space passed over.
  void space() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\n')) ++at;
  }
  // Moves past c only if it comes next after white space. Otherwise just the white space is
  // consumed, so a caller can try one character after another.
  bool take(char c) {
    space();
    if (at < s.size() && s[at] == c) return ++at, true;
    return false;
  }
  // Reads from the opening quote to the next quote with no decoding, and a backslash fails the
  // test. The step after the loop passes the closing quote.
  std::string string_value() {
    EXPECT_TRUE(take('"'));
    std::string out;
    while (at < s.size() && s[at] != '"') {
      EXPECT_NE(s[at], '\\') << "an escape where none is expected";
      out += s[at++];
    }
    ++at;
    return out;
  }
  // The first character decides the kind. Objects and arrays call this function again for their
  // items, so nesting needs no stack of its own.
  json value() {
    json v;
    space();
    if (take('{')) {
      v.kind = json::object;
      // The closing brace is tried first, so that {} is an empty object and not a missing key.
      if (!take('}')) {
        do {
          std::string key = string_value();
          EXPECT_TRUE(take(':'));
          v.keys.push_back(std::move(key));
          v.items.push_back(value());
        } while (take(','));
        EXPECT_TRUE(take('}')) << "at " << at;
      }
    } else if (take('[')) {
      v.kind = json::array;
      if (!take(']')) {
        do v.items.push_back(value());
        while (take(','));
        EXPECT_TRUE(take(']')) << "at " << at;
      }
    } else if (at < s.size() && s[at] == '"') {
      v.kind = json::text;
      v.str = string_value();
    } else if (s.substr(at, 4) == "true" || s.substr(at, 5) == "false") {
      v.kind = json::boolean;
      v.yes = s[at] == 't';
      at += v.yes ? 4 : 5;
    } else if (s.substr(at, 4) == "null") {
      // The kind is left alone, as it is null from the start.
      at += 4;
    } else {
      // A number ends before a comma, a closing bracket or brace, or white space: in "0.5]" the
      // text 0.5 goes to number() and the bracket is left for the array.
      const std::size_t end = s.find_first_of(",]}\n ", at);
      v.kind = json::number;
      v.value = number(s.substr(at, end - at));
      at = end;
    }
    return v;
  }
};

// The text must hold one value, with nothing but white space after it. Strings are copied while
// parsing, so the result does not depend on text staying alive.
json read_json(std::string_view text) {
  json_parser p{text};
  json v = p.value();
  p.space();
  EXPECT_EQ(p.at, text.size()) << "text after the document";
  return v;
}

frames_read frames_of_json(const json &doc) {
  frames_read f;
  f.frequency_hz = doc["frequency_hz"].numbers();
  f.erb_number = doc["erb_number"].numbers();
  // Each frame must have exactly these three members in this order, and its levels are joined to
  // the flat vector as in the tables.
  for (const json &frame : doc["frames"].items) {
    EXPECT_EQ(frame.keys, (std::vector<std::string>{"time_s", "silent", "level_db"}));
    f.time_s.push_back(frame["time_s"].value);
    EXPECT_EQ(frame["silent"].kind, json::boolean);
    f.silent.push_back(frame["silent"].yes);
    const auto levels = frame["level_db"].numbers();
    EXPECT_EQ(levels.size(), POINTS);
    f.level_db.insert(f.level_db.end(), levels.begin(), levels.end());
  }
  return f;
}

// Stricter than ==: 0.0 and -0.0 differ, and a NaN equals one with the same bits. The sizes are
// compared first, so memcmp cannot read beyond the shorter vector.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Takes what any of the three readers gives, and skips the parts that a format does not carry. A
// failed ASSERT leaves this function only; the calling test goes on.
void expect_frames(const frames_read &f, const sonabrik::excitation_over_time &t) {
  EXPECT_TRUE(same_bits(f.time_s, t.time_s));
  EXPECT_TRUE(same_bits(f.erb_number, t.erb_number));
  if (!f.frequency_hz.empty()) {
    EXPECT_TRUE(same_bits(f.frequency_hz, t.frequency_hz));
  }
  if (!f.silent.empty()) {
    // The flags are widened to int so that the two vectors have one type.
    EXPECT_EQ(f.silent, std::vector<int>(t.silent.begin(), t.silent.end()));
  }
  // Equal sizes are needed before the loop, which indexes both vectors. A difference at i = 400 is
  // reported as frame 1, point 28.
  ASSERT_EQ(f.level_db.size(), t.level_db.size());
  for (std::size_t i = 0; i < f.level_db.size(); ++i)
    ASSERT_EQ(std::memcmp(&f.level_db[i], &t.level_db[i], sizeof(double)), 0)
        << "frame " << i / POINTS << ", point " << i % POINTS;
}

// The command's options and the library's for the same frames.
struct run_case {
  const char *name;
  // Always an option followed by its value, because the check of the JSON's options walks this
  // list in steps of two.
  std::vector<std::string> args;
  sonabrik::calibration level;
  sonabrik::over_time_options options;
  // Checked against the library's grid before the program is run, so a wrong case shows up as
  // such.
  std::size_t frame_length, hop; // what the frame and the hop round to
};

std::vector<run_case> run_cases() {
  using sonabrik::calibration;
  // The options set here have to say the same as the arguments in the matching case below; change
  // them together.
  sonabrik::over_time_options shorter;
  shorter.channel = 2;
  shorter.start_s = 0.05;
  shorter.duration_s = 0.4;
  shorter.frame_s = 0.02;
  shorter.hop_s = 0.005;
  shorter.sound_field = sonabrik::field::diffuse;
  // No hop is set here or in the case's arguments, so both sides use the default of 0.01 s, which
  // is 480 samples.
  sonabrik::over_time_options analysed;
  analysed.channel = 1;
  analysed.frame_s = 0.0107;
  analysed.rms_band = sonabrik::rms_band_rule::analysed;
  analysed.sound_field = sonabrik::field::headphones;
  return {
      // 0.04 s is 1920 samples, nearest 2048; 0.01 s is 480.
      {"defaults", {"--rms-level", "60"}, {calibration::rms, 60.0}, {}, 2048, 480},
      // 960 samples: 1024; 513.6: 512.
      {"full_scale_channel_2",
       {"--full-scale-level", "90", "--channel", "2", "--start", "0.05", "--duration", "0.4",
        "--frame", "0.02", "--hop", "0.005", "--field", "diffuse"},
       {calibration::full_scale, 90.0},
       shorter,
       1024,
       240},
      {"analysed_band_headphones",
       {"--rms-level", "70", "--rms-band", "analysed", "--channel", "1", "--field", "headphones",
        "--frame", "0.0107"},
       {calibration::rms, 70.0},
       analysed,
       512,
       480},
  };
}

// Calls the library once for a case and compares that one result with three runs of the program:
// long CSV, wide TSV and JSON.
TEST(PatternOverTime, TheTablesAndTheJsonHoldTheLibrarysFrames) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  for (const run_case &c : run_cases()) {
    SCOPED_TRACE(c.name);
    const auto t =
        sonabrik::excitation_over_time_file(sounds().file("two.wav"), c.level, c.options);
    ASSERT_EQ(t.grid.frame_length, c.frame_length);
    ASSERT_EQ(t.grid.hop, c.hop);
    std::vector<std::string> args{"--sound", "two.wav"};
    // --over-time goes last, and the expected list of options in the JSON below is built in the
    // same order.
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back("--over-time");

    const auto csv = run(args);
    ASSERT_EQ(csv.status, 0) << csv.err;
    expect_frames(read_long(csv.out, ','), t);
    // The library's warnings, and with an RMS level the level, on
    // standard error.
    std::string err;
    // (The library names the file by the path it was given.)
    const std::string path = sounds().file("two.wav");
    // The program was given just "two.wav", so the full path at the start of a warning is cut off
    // and the short name put in its place. The ASSERT makes sure that the path is there to be cut.
    for (const std::string &w : t.warnings) {
      ASSERT_EQ(w.substr(0, path.size()), path);
      err += "sonabrik-pattern: two.wav" + w.substr(path.size()) + "\n";
    }
    // The two levels are optional values and are read only for an RMS calibration.
    if (c.level.kind == sonabrik::calibration::rms) {
      char line[160];
      std::snprintf(line, sizeof line,
                    "sonabrik-pattern: two.wav: channel %d: RMS level %.2f dB SPL, %.2f dB SPL "
                    "from 20 to 18000 Hz\n",
                    t.grid.channel, *t.grid.rms_level_db, *t.grid.band_level_db);
      err += line;
    }
    // The whole of standard error is compared, so one line too many fails as well.
    EXPECT_EQ(csv.err, err);

    // A copy, so that these options do not carry over to the JSON run.
    auto wide_args = args;
    wide_args.insert(wide_args.end(), {"--layout", "wide", "--format", "tsv"});
    const auto wide = run(wide_args);
    ASSERT_EQ(wide.status, 0) << wide.err;
    expect_frames(read_wide(wide.out, '\t'), t);

    auto json_args = args;
    json_args.insert(json_args.end(), {"--format", "json"});
    const auto js = run(json_args);
    ASSERT_EQ(js.status, 0) << js.err;
    const json doc = read_json(js.out);
    // The list fixes the members and their order, so a new member has to be added here too.
    EXPECT_EQ(doc.keys, (std::vector<std::string>{
                            "kind", "sonabrik_version", "sound", "channel", "sample_rate_hz",
                            "field", "eardrum_file", "options", "frame_length", "frame_s", "hop",
                            "hop_s", "frequency_hz", "erb_number", "frames"}));
    EXPECT_EQ(doc["kind"].str, "excitation_over_time");
    EXPECT_EQ(doc["sonabrik_version"].str, sonabrik::version());
    EXPECT_EQ(doc["sound"].str, "two.wav");
    EXPECT_EQ(doc["channel"].value, t.grid.channel);
    EXPECT_EQ(doc["sample_rate_hz"].value, RATE);
    EXPECT_EQ(doc["field"].str, sonabrik::field_name(c.options.sound_field));
    EXPECT_EQ(doc["eardrum_file"].kind, json::null);
    std::vector<std::string> options;
    for (const json &o : doc["options"].items) options.push_back(o.str);
    // Every option that made the frames, in order, with its value.
    std::vector<std::string> expected{"--sound two.wav"};
    // Takes an option and its value at a time. --field is left out because the field has a member
    // of its own. For the first case the list is "--sound two.wav", "--rms-level 60",
    // "--over-time".
    for (std::size_t k = 0; k < c.args.size(); k += 2)
      if (c.args[k] != "--field") expected.push_back(c.args[k] + " " + c.args[k + 1]);
    expected.push_back("--over-time");
    EXPECT_EQ(options, expected);
    EXPECT_EQ(doc["frame_length"].value, static_cast<double>(c.frame_length));
    // An exact comparison of doubles: the printed number must read back as the very quotient, here
    // 2048 / 48000 for the defaults.
    EXPECT_EQ(doc["frame_s"].value, static_cast<double>(c.frame_length) / RATE);
    EXPECT_EQ(doc["hop"].value, static_cast<double>(c.hop));
    EXPECT_EQ(doc["hop_s"].value, static_cast<double>(c.hop) / RATE);
    expect_frames(frames_of_json(doc), t);
  }
}

TEST(PatternOverTime, AFramesRowIsTheLongTermAnalysisOfItsSamples) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // A full-scale level ties samples to dB whatever the file holds. An RMS level refers to the
  // samples analysed, so it would scale one frame and the whole file differently.
  const auto over = run({"--sound", "two.wav", "--channel", "2", "--full-scale-level", "85",
                         "--field", "diffuse", "--over-time", "--layout", "wide"});
  ASSERT_EQ(over.status, 0) << over.err;
  const frames_read f = read_wide(over.out, ',');
  const std::size_t frames = f.time_s.size();
  // (24000 - 2048) / 480 is 45 in whole numbers, so there are 46 frames. The last one starts at
  // 21600, and the 352 samples after it belong to none.
  ASSERT_EQ(frames, (RATE / 2 - 2048) / 480 + 1);
  // A directory of its own keeps frame.wav away from the shared files.
  temp_dir dir;
  for (const std::size_t k : {std::size_t{0}, std::size_t{17}, frames - 1}) {
    SCOPED_TRACE(k);
    // The frame's samples: 2048 around its time, its centre.
    const double first = std::round(f.time_s[k] * RATE) - 1024.0;
    ASSERT_EQ(first, static_cast<double>(480 * k));
    std::vector<double> mono(2048);
    // The + 1 picks channel 2 out of the interleaved samples, the channel the first run analysed.
    for (std::size_t i = 0; i < mono.size(); ++i)
      mono[i] = sounds().two[2 * (static_cast<std::size_t>(first) + i) + 1];
    write_sound(dir.file("frame.wav"), sound_format::WAV_16, mono, 1, RATE);
    const auto one = run_program(
        {"--sound", "frame.wav", "--full-scale-level", "85", "--field", "diffuse"}, "", dir.path);
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<double> p = pattern_levels(one.out);
    ASSERT_EQ(p.size(), POINTS);
    for (std::size_t i = 0; i < POINTS; ++i)
      ASSERT_EQ(std::memcmp(&p[i], &f.level_db[k * POINTS + i], sizeof(double)), 0)
          << "point " << i;
  }
}

TEST(PatternOverTime, TheHeatMapIsTheLibrarysPictureOfTheFrames) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const auto t = sonabrik::excitation_over_time_file(sounds().file("two.wav"),
                                                     {sonabrik::calibration::rms, 65.0});
  const auto svg = run({"--sound", "two.wav", "--rms-level", "65", "--over-time", "--axis", "log",
                        "--title", "Two", "--level-range", "0:80", "--time-range", "0:0.5",
                        "--width", "640", "--format", "svg"});
  ASSERT_EQ(svg.status, 0) << svg.err;
  // The members go in by position: times, ERB numbers, frequencies, then levels.
  sonabrik::heatmap_data d{t.time_s, t.erb_number, t.frequency_hz, t.level_db};
  // These settings repeat the ones on the command line above, where 0:80 is the level range and
  // 0:0.5 the time range.
  sonabrik::heatmap_options o;
  o.y_axis = sonabrik::axis::log;
  o.title = "Two";
  o.level_min = 0.0, o.level_max = 80.0;
  o.time_min = 0.0, o.time_max = 0.5;
  o.width = 640;
  EXPECT_EQ(svg.out, sonabrik::svg_heatmap(d, o));
  if (sonabrik::chart_images_available()) {
    // No axis, title or range is given here, so the picture is the one svg_heatmap draws with its
    // default options. The name two.png is all that asks for a PNG.
    const auto png = run(
        {"--sound", "two.wav", "--rms-level", "65", "--over-time", "--dpi", "48", "-o", "two.png"});
    ASSERT_EQ(png.status, 0) << png.err;
    EXPECT_TRUE(file_bytes(sounds().file("two.png")) ==
                sonabrik::png_image(sonabrik::svg_heatmap(d), 48));
  }
}

TEST(PatternOverTime, TheBytesDoNotDependOnTheJobs) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  for (const char *fmt : {"csv", "json"}) {
    SCOPED_TRACE(fmt);
    // A hop of 0.002 s is 96 samples, which gives 21952 / 96 + 1 = 229 frames, far more than the
    // eight threads.
    const std::vector<std::string> args{"--sound", "two.wav", "--rms-level", "60", "--over-time",
                                        "--hop",   "0.002",   "--format",    fmt};
    auto one = args, eight = args;
    one.insert(one.end(), {"--jobs", "1"});
    eight.insert(eight.end(), {"--jobs", "8"});
    const auto a = run(one);
    const auto b = run(eight);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_GT(a.out.size(), 1000000u); // many frames for the threads to share
    // (Compared whole: a diff of texts this long is not worth printing.)
    EXPECT_TRUE(a.out == b.out) << "the outputs differ";
    EXPECT_EQ(a.err, b.err);
  }
}

struct refusal_case {
  // The whole command line but for -o, which the test adds.
  std::vector<std::string> args;
  // 2 for settings or samples that are refused; the missing file is the one case with 1.
  int status;
  std::string message; // after "sonabrik-pattern: "
};

TEST(PatternOverTime, Refusals) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // Ends the messages that begin with an option. Those that begin with the file's name go without
  // it.
  const std::string SEE = " (see sonabrik-pattern --help)";
  const std::vector<std::string> S{"--sound", "two.wav", "--rms-level", "60", "--over-time"};
  // Adds to a copy of a command line that works, so the added options are what is refused. A
  // second --sound comes after the first and does not replace it.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> a = S;
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::vector<refusal_case> cases = {
      {with({"--frame", "0"}), 2, "two.wav: the frame length 0 s is not a time above 0"},
      {with({"--frame", "-1"}), 2, "two.wav: the frame length -1 s is not a time above 0"},
      {with({"--hop", "0"}), 2, "two.wav: the hop 0 s is not a time above 0"},
      {with({"--hop", "0.05"}), 2,
       "two.wav: a hop of 0.05 s (2400 samples) is longer than the frame, 2048 samples "
       "(0.0426667 s): the samples between the frames would not be analysed"},
      // 1 s is 48000 samples, nearest 65536: longer than the file.
      {with({"--frame", "1"}), 2,
       "two.wav: the stretch of 0.5 s (24000 samples) is shorter than one frame, 65536 samples "
       "(1.36533 s)"},
      {with({"--frame", "0.04s"}), 2, "--frame 0.04s: '0.04s' is not a number" + SEE},
      {{"--rms-level", "60", "--over-time"}, 2, "--over-time: no sound: give --sound FILE" + SEE},
      {with({"--sound", "nan.wav"}), 2,
       "--sound nan.wav: a second sound (the first is --sound two.wav); --over-time analyses "
       "one" +
           SEE},
      {{"--sound", "two.wav", "--rms-level", "60", "--frame", "0.02"},
       2,
       "--frame 0.02: a setting of --over-time, only with it" + SEE},
      {{"--tone", "1000:60", "--layout", "wide"},
       2,
       "--layout wide: a setting of --over-time, only with it" + SEE},
      {with({"--tone", "1000:60"}), 2,
       "--tone 1000:60: --over-time analyses one sound alone; no other stimulus is added to its "
       "frames" +
           SEE},
      {with({"--resolution", "1"}), 2,
       "--resolution 1: the resolution of the long-term analysis; over time the frame's length "
       "sets it (--frame)" +
           SEE},
      {with({"--format", "table"}), 2,
       "--format table: the interactive program's table holds one pattern, and --over-time "
       "gives one a frame (use csv, tsv, json or a picture)" +
           SEE},
      {with({"--layout", "wide", "--format", "json"}), 2,
       "--layout wide: the layout of the CSV and TSV tables, only with --format csv or tsv" + SEE},
      {{"--sound", "two.wav", "--over-time"},
       2,
       "--sound two.wav: no calibration: give --rms-level L (the RMS level of the analysed "
       "samples, dB SPL) or --full-scale-level L (the level of a full-scale sinusoid, dB SPL)" +
           SEE},
      {{"--sound", "missing.wav", "--rms-level", "60", "--over-time"},
       1,
       "missing.wav: cannot open the sound file: No such file or directory"},
      // Found after the first frames were given: still nothing written.
      {{"--sound", "nan.wav", "--full-scale-level", "90", "--over-time"},
       2,
       "nan.wav: channel 1, at 0.4 s (sample frame 19200): a sample is not a finite number "
       "(nan)"},
  };
  for (const refusal_case &c : cases) {
    // Each case runs twice, once towards a file and once towards standard output, since neither
    // may receive anything.
    for (const char *out : {"out.csv", "-"}) {
      std::string shown;
      for (const std::string &a : c.args) shown += a + " ";
      SCOPED_TRACE(shown + "-o " + out);
      auto args = c.args;
      args.insert(args.end(), {"-o", out});
      const auto r = run(args);
      // EXPECT lets the remaining cases run after one has failed.
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, "sonabrik-pattern: " + c.message + "\n");
      EXPECT_EQ(r.out, "");
      // The directory is shared, so an out.csv left by one case would make the later ones fail
      // here as well.
      EXPECT_FALSE(file_exists(sounds().file("out.csv")));
    }
  }
}

} // namespace
