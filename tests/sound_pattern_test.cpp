// sonabrik-pattern --sound, --bands and --thirds, run as a separate
// process on files the tests write: sounds against their tones, a sound
// with a tone added, channels as a batch, bands and third octaves against
// the options they stand for, and a table of bad inputs.
#include "sonabrik/sonabrik.hpp"
#include "tests/sound/write.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <tuple>

namespace {

// The levels of a CSV pattern of one stimulus (header, then 372 rows).
std::vector<double> levels(const std::string &csv) {
  // The loop steps from newline to newline, beginning at the one that ends the header, and takes
  // what follows the last comma of each row, so it works with or without a stimulus column. A last
  // row without a newline is still read, because `end` is then npos and stops the loop afterwards.
  std::vector<double> out;
  std::size_t at = csv.find('\n');
  while (at != std::string::npos && at + 1 < csv.size()) {
    const std::size_t end = csv.find('\n', at + 1);
    const std::string line = csv.substr(at + 1, end - at - 1);
    const std::size_t comma = line.rfind(',');
    double v = 0.0;
    // A field that does not start with a number leaves v at 0.0 and is still pushed, so the count
    // of levels stays the count of rows.
    std::from_chars(line.data() + comma + 1, line.data() + line.size(), v);
    out.push_back(v);
    at = end;
  }
  return out;
}

// The largest absolute difference in dB, taken where the reference is within `range` of its own
// peak. With a peak of 55 dB and a range of 60, points whose reference is below -5 dB are passed
// over, however far apart the two are there.
double largest_difference(const std::vector<double> &p, const std::vector<double> &reference,
                          double range) {
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
  // difference in size fails the test, and the loop below then keeps to the points both have.
  EXPECT_EQ(p.size(), reference.size());
  double peak = -INFINITY;
  for (const double l : reference) peak = std::max(peak, l);
  double worst = 0.0;
  for (std::size_t i = 0; i < std::min(p.size(), reference.size()); ++i)
    if (reference[i] >= peak - range) worst = std::max(worst, std::fabs(p[i] - reference[i]));
  return worst;
}

// The sound files that the tests share, all written by the constructor into one directory. The
// tests only read them or copy them, so the order in which the tests run does not matter.
struct sound_dir {
  temp_dir dir;
  sound_dir() {
    // 250 and 2500.7 Hz at 60 and 50 dB, when a full-scale sinusoid is
    // 75 dB: peaks 10^(-15/20) and 10^(-25/20); 3 s at 48 kHz.
    const std::vector<double> hz{250.0, 2500.7},
        amplitude{std::pow(10.0, -0.75), std::pow(10.0, -1.25)};
    // The peaks are 0.178 and 0.056, so the sum stays below 0.235: nothing is clipped when it is
    // written, and no sample reaches full scale by itself.
    const auto x = sum_of_sines(hz, amplitude, 48000.0, 3 * 48000);
    write_sound(dir.file("sines.wav"), sound_format::WAV_16, x, 1, 48000);
    write_sound(dir.file("sines.flac"), sound_format::FLAC_16, x, 1, 48000);
    // Two channels: the sines, and the sines 10 dB lower.
    std::vector<double> two;
    for (const double s : x) two.insert(two.end(), {s, s * std::pow(10.0, -0.5)});
    // Float samples keep the lower channel from being rounded to 16-bit steps.
    write_sound(dir.file("ears.wav"), sound_format::WAV_FLOAT, two, 2, 48000);
    write_sound(dir.file("low-rate.wav"), sound_format::WAV_16,
                sum_of_sines(hz, amplitude, 22050.0, 2 * 22050), 1, 22050);
    std::vector<double> clipped = x;
    // -1.0 is written as -32768, the end of the 16-bit range, without being clipped. This one
    // sample is what the warning about full scale has to find.
    clipped[4800] = -1.0;
    write_sound(dir.file("clipped.wav"), sound_format::WAV_16, clipped, 1, 48000);
    write_sound(dir.file("silence.wav"), sound_format::WAV_16, std::vector<double>(48000, 0.0), 1,
                48000);
    std::vector<double> with_nan = x;
    // Frame 96000 is at 2 s, the place the error has to name. The file must be a float one: NaN
    // has no integer value to be written as.
    with_nan[96000] = NAN;
    write_sound(dir.file("nan.wav"), sound_format::WAV_FLOAT, with_nan, 1, 48000);
    // The first four letters are those of a WAV file but no valid header follows, so the file
    // opens and only the decoding fails.
    write_bytes(dir.file("text.wav"), "RIFF but not really\n");
  }
  std::string file(std::string_view name) const { return dir.file(name); }
};

// The files are written at the first call and kept until the program ends. Each test asks
// has_sound_analysis() before it calls this, since a build without libsndfile writes no file.
const sound_dir &sounds() {
  static const sound_dir d;
  return d;
}

// Runs the program with the shared directory as its directory, so that the arguments, and the
// messages that quote them, have bare names such as sines.wav.
program_result run(const std::vector<std::string> &args) {
  return run_program(args, "", sounds().dir.path);
}

// The sound and the two tones it was made from go through the program separately, and the two
// patterns are compared. The reference comes from the options, so an error in the calibration or
// in the spectral analysis shows as a difference in level.
TEST(PatternSound, TheSoundsPatternIsThatOfItsTones) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const auto tones = run({"--tone", "250:60", "--tone", "2500.7:50"});
  ASSERT_EQ(tones.status, 0) << tones.err;
  // The RMS level of 60 and 50 dB together: 10 log10(10^6 + 10^5) = 60.41 dB.
  const std::string rms = sonabrik::shortest_text(10.0 * std::log10(1.1e6));
  // Two ways to state the same level: with a full-scale sinusoid at 75 dB the sines are at 60 and
  // 50 dB, and their power sum is the RMS level. The same messages and the same pattern are
  // therefore expected from both.
  for (const auto &calibration :
       std::vector<std::vector<std::string>>{{"--full-scale-level", "75"}, {"--rms-level", rms}}) {
    std::vector<std::string> args{"--sound", "sines.wav"};
    args.insert(args.end(), calibration.begin(), calibration.end());
    const auto wav = run(args);
    ASSERT_EQ(wav.status, 0) << wav.err;
    // The channel's level, which the sines' power sum is.
    EXPECT_EQ(wav.err, "sonabrik-pattern: sines.wav: channel 1: RMS level 60.41 dB SPL, 60.41 dB "
                       "SPL from 20 to 18000 Hz\n");
    // Compared to 60 dB below the peak of the tones' pattern.
    EXPECT_LE(largest_difference(levels(wav.out), levels(tones.out), 60.0), 0.05);
    // args[1] is the file name after --sound; the calibration behind it stays as it was.
    args[1] = "sines.flac";
    const auto flac = run(args);
    EXPECT_EQ(flac.out, wav.out); // the same samples, the same bytes
  }
}

// The program's output must equal, byte for byte, what the library gives for the tone and the
// sound together. The components are joined before the pattern is computed, because the patterns
// of the two parts, in dB, cannot simply be added.
TEST(PatternSound, AToneAddedToASound) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const auto r = run({"--tone", "4000:70", "--sound", "sines.wav", "--full-scale-level", "75"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The library's form of --full-scale-level 75.
  const auto a = sonabrik::analyse_sound_file(
      sounds().file("sines.wav"), sonabrik::calibration{sonabrik::calibration::full_scale, 75.0});
  const std::vector<double> f{4000.0}, l{70.0};
  const auto p = sonabrik::excitation_pattern(
      sonabrik::concat(sonabrik::tones(f, l), a.analysed[0].components));
  EXPECT_EQ(r.out, sonabrik::pattern_header() + sonabrik::pattern_rows(p));
}

// Two files with two channels and one channel make a batch of three stimuli, in the order of the
// arguments.
TEST(PatternSound, EachChannelIsAnEarAndEachFileAPattern) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const std::vector<std::string> args{
      "--sound", "ears.wav",           "--sound", "sines.wav", "--tone",
      "4000:40", "--full-scale-level", "75"};
  const auto one = run(args);
  ASSERT_EQ(one.status, 0) << one.err;
  auto with_jobs = args;
  // Three jobs for three patterns: the rows must come out in the same order, with the same bytes,
  // as without the option.
  with_jobs.insert(with_jobs.end(), {"--jobs", "3"});
  EXPECT_EQ(run(with_jobs).out, one.out);
  // Three patterns, named by file and channel, each with the tone.
  std::vector<std::string> names;
  // Walks the rows after the header. A name is kept only when it differs from the one before, so
  // the many rows of a pattern count once, while patterns with mixed rows would give extra names
  // and fail the comparison.
  for (std::size_t at = one.out.find('\n'); at + 1 < one.out.size();
       at = one.out.find('\n', at + 1)) {
    const std::string name = one.out.substr(at + 1, one.out.find(',', at + 1) - at - 1);
    if (names.empty() || names.back() != name) names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"ears.wav:1", "ears.wav:2", "sines.wav:1"}));
  // Channel 2 alone is the second pattern, without the name.
  const auto second = run(
      {"--sound", "ears.wav", "--channel", "2", "--tone", "4000:40", "--full-scale-level", "75"});
  ASSERT_EQ(second.status, 0) << second.err;
  std::string named;
  // Puts the name before each row of the single pattern, which gives the block of rows that the
  // batch should hold.
  std::size_t at = second.out.find('\n') + 1;
  while (at < second.out.size()) {
    const std::size_t end = second.out.find('\n', at);
    named += "ears.wav:2," + second.out.substr(at, end - at + 1);
    at = end + 1;
  }
  // Found as one piece, so the rows must be adjacent, in order and equal to the last digit.
  EXPECT_NE(one.out.find(named), std::string::npos);
}

// A sound of one channel is no stimulus of its own here: its components join those of each
// stimulus in the batch file, and the output keeps the names a and b.
TEST(PatternSound, OneSoundChannelIsAddedToEveryStimulusOfABatch) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  write_bytes(dir.file("batch.csv"), "stimulus,frequency_hz,level_db\na,500,50\nb,4000,45\n");
  // A full path, because this test runs the program in its own directory, where batch.csv is.
  const std::string sines = sounds().file("sines.wav");
  const auto r = run_program({"--components", "batch.csv", "--sound", sines, "--rms-level", "60"},
                             "", dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  // The 60 dB are the sound's alone; the tones of the batch keep their own levels and are added
  // afterwards.
  const auto a =
      sonabrik::analyse_sound_file(sines, sonabrik::calibration{sonabrik::calibration::rms, 60.0});
  // The true asks for the header with the stimulus column, and the name handed to pattern_rows
  // fills that column.
  std::string expected = sonabrik::pattern_header(',', true);
  for (const auto &[name, hz, db] : {std::tuple{"a", 500.0, 50.0}, std::tuple{"b", 4000.0, 45.0}}) {
    const std::vector<double> f{hz}, l{db};
    // pattern_rows takes the address of a string, and the tuple holds only a character pointer.
    const std::string n = name;
    expected += sonabrik::pattern_rows(sonabrik::excitation_pattern(sonabrik::concat(
                                           sonabrik::tones(f, l), a.analysed[0].components)),
                                       ',', &n);
  }
  EXPECT_EQ(r.out, expected);
  // Two sound channels and a batch file are two batches.
  const auto two = run_program(
      {"--components", "batch.csv", "--sound", sounds().file("ears.wav"), "--rms-level", "60"}, "",
      dir.path);
  // Neither batch is preferred or combined with the other: the run is refused.
  EXPECT_EQ(two.status, 2);
  EXPECT_NE(two.err.find("one run takes one batch"), std::string::npos) << two.err;
}

// A warning does not fail the run: the status stays 0. The whole of stderr is compared, so the
// warning must come before the line with the level, and no other line may appear.
TEST(PatternSound, Warnings) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // Half of 22050 Hz is the 11025 Hz of the message. Both sines lie below it, so the level from 20
  // to 18000 Hz is still the whole 60 dB.
  const auto low = run({"--sound", "low-rate.wav", "--rms-level", "60"});
  EXPECT_EQ(low.status, 0);
  EXPECT_EQ(low.err, "sonabrik-pattern: low-rate.wav: warning: the sample rate is 22050 Hz, below "
                     "36 kHz: nothing above 11025 Hz is represented\n"
                     "sonabrik-pattern: low-rate.wav: channel 1: RMS level 60.00 dB SPL, 60.00 dB "
                     "SPL from 20 to 18000 Hz\n");
  const auto clip = run({"--sound", "clipped.wav", "--rms-level", "60"});
  // The sample at -1.0 is the 4801st, at 0.1 s.
  EXPECT_EQ(clip.status, 0);
  EXPECT_EQ(clip.err, "sonabrik-pattern: clipped.wav: warning: channel 1: 1 sample at full scale, "
                      "the first at 0.1 s: the recording may clip\n"
                      "sonabrik-pattern: clipped.wav: channel 1: RMS level 60.00 dB SPL, 60.00 dB "
                      "SPL from 20 to 18000 Hz\n");
}

// Both forms must give the same bytes, not merely close levels. The level per Hz is the band's
// level less 10 log10 of its width, and the widths here are 1000 Hz so that this is a whole 30 dB.
TEST(PatternBands, ABandOfWhole10HzSlicesIsTheWhiteBandAtItsSpectrumLevel) {
  temp_dir dir;
  // 60 dB in 1000 Hz is 60 - 10 log10(1000) = 30 dB per Hz; 45 dB in 1000
  // Hz is 15 dB per Hz.  (Other bands: bands_pattern_test.cpp.)
  struct row {
    std::string csv, white;
  };
  const std::vector<row> rows = {
      {"100,1100,60", "100:1100:30"},
      {"17000,18000,45", "17000:18000:15"},
  };
  for (const row &r : rows) {
    // Each row overwrites the same file, which is read before the next row replaces it.
    write_bytes(dir.file("bands.csv"), "lo_hz,hi_hz,level_db\n" + r.csv + "\n");
    const auto bands = run_program({"--bands", "bands.csv"}, "", dir.path);
    const auto white = run_program({"--white", r.white}, "", dir.path);
    ASSERT_EQ(bands.status, 0) << bands.err;
    EXPECT_EQ(bands.out, white.out) << r.csv;
  }
  // Two bands are two white bands.
  write_bytes(dir.file("bands.csv"), "lo_hz,hi_hz,level_db\r\n100,1100,60\r\n2000,3000,40\r\n");
  // The file has CRLF line ends, which must not become part of the header or of the last field.
  // The second band's 40 dB over 1000 Hz is 10 dB per Hz.
  const auto two = run_program({"--bands", "bands.csv"}, "", dir.path);
  const auto whites =
      run_program({"--white", "100:1100:30", "--white", "2000:3000:10"}, "", dir.path);
  ASSERT_EQ(two.status, 0) << two.err;
  EXPECT_EQ(two.out, whites.out);
}

// The file's rows are not in order of frequency while the options are, so equal output also shows
// that the order of the rows has no effect. The band numbers go up by one per third octave: from
// 63 to 1000 Hz is four octaves, 12 bands, hence 2 and 14.
TEST(PatternThirds, TheLevelsAreTheMatchingThirdOctaveBands) {
  temp_dir dir;
  // 63 Hz is band 2, 1000 Hz band 14, 16000 Hz band 26.
  write_bytes(dir.file("thirds.csv"), "centre_hz,level_db\n1000,60\n63,45.5\n16000,30\n");
  const auto thirds = run_program({"--thirds", "thirds.csv"}, "", dir.path);
  const auto third =
      run_program({"--third", "2:45.5", "--third", "14:60", "--third", "26:30"}, "", dir.path);
  ASSERT_EQ(thirds.status, 0) << thirds.err;
  EXPECT_EQ(thirds.out, third.out);
}

// Each row of the table is one run that must be refused, with its exit status and the exact text
// on stderr. The CSV files have one error each, so that the message can come from that error
// alone.
TEST(PatternSources, BadInput) {
  const bool sound = sonabrik::has_sound_analysis();
  temp_dir dir;
  write_bytes(dir.file("bad-header.csv"), "lo,hi,level\n100,200,50\n");
  write_bytes(dir.file("two-fields.csv"), "lo_hz,hi_hz,level_db\n100,200\n");
  write_bytes(dir.file("low-band.csv"), "lo_hz,hi_hz,level_db\n10,200,50\n");
  write_bytes(dir.file("not-number.csv"), "lo_hz,hi_hz,level_db\n100,200,loud\n");
  write_bytes(dir.file("header-only.csv"), "lo_hz,hi_hz,level_db\n");
  write_bytes(dir.file("odd-centre.csv"), "centre_hz,level_db\n1000,60\n1100,50\n");
  write_bytes(dir.file("twice.csv"), "centre_hz,level_db\n1000,60\n1000,50\n");
  // Copied beside the CSV files, so that one directory serves all rows and the messages show bare
  // names.
  if (sound)
    for (const char *f : {"sines.wav", "ears.wav", "silence.wav", "nan.wav", "text.wav"})
      std::filesystem::copy_file(sounds().file(f), dir.file(f));
  // A directory can be found but not read as a file, which has a message other than that for a
  // missing file.
  std::filesystem::create_directory(dir.file("folder.wav"));
  // needs_sound marks the rows left out in a build without the analysis; message is all of stderr,
  // not a part of it.
  struct row {
    bool needs_sound;
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::string P = "sonabrik-pattern: ";
  // Ends the messages of this table that are about an option or its value. Those about what a file
  // holds name the file instead, with the line for a CSV file.
  const std::string SEE = " (see sonabrik-pattern --help)\n";
  // Status 1 is for a file that cannot be opened or read, 2 for wrong options or contents. Some
  // rows sit on a limit: a start at 3 s in a sound of 3 s is refused, since no sample follows it,
  // and 0.005 s at 48000 Hz is 240 samples, below the 256 needed (256 / 48000 = 0.00533333 s).
  const std::vector<row> rows = {
      {false,
       {"--bands", "missing.csv"},
       1,
       P + "missing.csv: cannot open the bands file: No such file or directory\n"},
      {false,
       {"--bands", "bad-header.csv"},
       2,
       P + "bad-header.csv:1: the header 'lo,hi,level' is not lo_hz,hi_hz,level_db\n"},
      {false,
       {"--bands", "two-fields.csv"},
       2,
       P + "two-fields.csv:2: 2 fields where 3 are expected: '100,200'\n"},
      {false,
       {"--bands", "low-band.csv"},
       2,
       P + "low-band.csv:2: band from 10 Hz: the lowest allowed is 20 Hz\n"},
      {false, {"--bands", "not-number.csv"}, 2, P + "not-number.csv:2: 'loud' is not a number\n"},
      {false,
       {"--bands", "header-only.csv"},
       2,
       P + "header-only.csv:2: no row after the header\n"},
      {false,
       {"--thirds", "odd-centre.csv"},
       2,
       P + "odd-centre.csv:3: '1100' Hz is not a nominal third-octave centre (25, 31.5, 40, 50, "
           "63, ... 10000, 12500, 16000, 20000 Hz)\n"},
      {false,
       {"--thirds", "twice.csv"},
       2,
       P + "twice.csv:3: the band centred at 1000 Hz is given twice (first on line 2)\n"},
      {false,
       {"--tone", "1000:60", "--channel", "1"},
       2,
       P + "--channel 1: a sound file's setting, only with --sound" + SEE},
      {true,
       {"--sound", "sines.wav"},
       2,
       P +
           "--sound sines.wav: no calibration: give --rms-level L (the RMS level of the analysed "
           "samples, dB SPL) or --full-scale-level L (the level of a full-scale sinusoid, dB "
           "SPL)" +
           SEE},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--full-scale-level", "75"},
       2,
       P +
           "--full-scale-level 75: a second calibration (the first is --rms-level 60); give one "
           "of --rms-level and --full-scale-level" +
           SEE},
      {true,
       {"--sound", "missing.wav", "--rms-level", "60"},
       1,
       P + "missing.wav: cannot open the sound file: No such file or directory\n"},
      {true,
       {"--sound", "folder.wav", "--rms-level", "60"},
       1,
       P + "folder.wav: cannot read the sound file: Is a directory\n"},
      {true,
       {"--sound", "silence.wav", "--rms-level", "60"},
       2,
       P + "silence.wav: channel 1 is silent from 0 s for 1 s: no component\n"},
      {true,
       {"--sound", "nan.wav", "--rms-level", "60"},
       2,
       P + "nan.wav: channel 1, at 2 s (sample frame 96000): a sample is not a finite number "
           "(nan)\n"},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--start", "3"},
       2,
       P + "sines.wav: the start at 3 s is not before the end of the sound at 3 s\n"},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--start", "1", "--duration", "2.5"},
       2,
       P + "sines.wav: the stretch of 2.5 s from 1 s ends after the end of the sound at 3 s\n"},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--duration", "0.005"},
       2,
       P + "sines.wav: the stretch of 0.005 s (240 samples) is shorter than the shortest analysed, "
           "256 samples (0.00533333 s at 48000 Hz); choose a longer stretch, or pad the sound "
           "with silence to that length and state its level with the full-scale calibration\n"},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--rms-channels", "left"},
       2,
       P +
           "--rms-channels left: which channel an RMS level states is one of loudest, pooled, "
           "each" +
           SEE},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--rms-band", "a"},
       2,
       P + "--rms-band a: the band an RMS level states is whole or analysed" + SEE},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--channel", "2"},
       2,
       P + "sines.wav: channel 2 asked for, but the sound has 1 channel\n"},
      {true,
       {"--sound", "sines.wav", "--rms-level", "loud"},
       2,
       P + "--rms-level loud: 'loud' is not a number" + SEE},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--resolution", "20"},
       2,
       P + "--resolution 20: the resolution must be from 0.1 to 10 Hz" + SEE},
      {true,
       {"--sound", "sines.wav", "--rms-level", "60", "--duration", "0"},
       2,
       P + "--duration 0: the duration must be above 0 s" + SEE},
      {true,
       {"--sound", "ears.wav", "--rms-level", "60", "--format", "table"},
       2,
       P +
           "--format table: the sounds give 2 patterns and the table format takes one (choose one "
           "channel with --channel, or use csv, tsv or json)" +
           SEE},
  };
  for (const row &r : rows) {
    if (r.needs_sound && !sound) continue;
    auto args = r.args;
    // Every row asks for an output file, so that the check below can show that a refused run
    // leaves none behind.
    args.insert(args.end(), {"-o", "out.csv"});
    const auto result = run_program(args, "", dir.path);
    EXPECT_EQ(result.status, r.status) << r.args[1];
    // Equality also rules out further lines, such as a channel's level printed before the error.
    EXPECT_EQ(result.err, r.message);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(file_exists(dir.file("out.csv"))) << r.args[1];
  }
  // A build without the analysis says so.
  if (!sound) {
    // No a.wav exists in the directory, so the message also shows that the build is checked before
    // the file is opened.
    const auto r = run_program({"--sound", "a.wav", "--rms-level", "60"}, "", dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, P + "--sound a.wav: this build of sonabrik-pattern has no sound analysis (it "
                         "was built without libsndfile or Eigen)\n");
  }
  // A file that is not a sound: libsndfile's reason follows.
  if (sound) {
    const auto r = run_program({"--sound", "text.wav", "--rms-level", "60"}, "", dir.path);
    EXPECT_EQ(r.status, 1);
    const std::string start = P + "text.wav: cannot decode the sound file: ";
    // Only the beginning is compared, because the wording after it is libsndfile's own.
    EXPECT_EQ(r.err.substr(0, start.size()), start);
    // The 1 is for the newline at the end: a message with nothing but that after the prefix would
    // fail.
    EXPECT_GT(r.err.size(), start.size() + 1); // and why
  }
  // The rows that need the analysis were left out: a skip, not a pass.
  if (!sound) GTEST_SKIP() << "the sound files' rows need the sound analysis";
}

} // namespace
