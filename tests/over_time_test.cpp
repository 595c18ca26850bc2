// Excitation over time through the library: steady tones against their
// patterns, bursts in silence at their own times and places, a frame's
// pattern against the long-term analysis of its samples, the same bits on
// any number of threads, and the refusals of frames and hops.
#include "sonabrik/sonabrik.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using sonabrik::calibration;

// Hands computed samples straight to the library, with no files or separate process, and checks
// the frames that come back. Most inputs are built so that the right answer is known beforehand: a
// steady tone has its own pattern, a burst lies in known frames, and a constant leaves silence.
// Where bits are compared, both sides use the same calibration and the same samples. The last test
// uses the streaming call to see which frames are handed over before an exception stops the work.
constexpr double RATE = 48000.0;

// Joins the axes that the frames share with the levels of frame k, counted from 0, so that one
// frame can be compared like any other pattern.
sonabrik::pattern frame_pattern(const sonabrik::excitation_over_time &t, std::size_t k) {
  sonabrik::pattern p;
  for (std::size_t i = 0; i < sonabrik::pattern_points; ++i)
    p[i] = {t.frequency_hz[i], t.erb_number[i], t.levels(k)[i]};
  return p;
}

TEST(OverTime, SteadyTonesMatchTheirPatternsInEveryInnerFrame) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  for (const double hz : {100.0, 200.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0}) {
    SCOPED_TRACE(hz);
    // Half a second: 2048-sample frames, 10 ms apart.
    const std::vector<double> x = sine(hz, 0.5, RATE, 24000);
    // The RMS level sets the scale, so the sine's amplitude of 0.5 does not matter and the tone
    // counts as 70 dB, the level given to the expected pattern.
    const auto t =
        sonabrik::excitation_over_time_samples(x, 1, RATE, calibration{calibration::rms, 70.0});
    ASSERT_EQ(t.grid.frame_length, 2048u);
    ASSERT_EQ(t.grid.hop, 480u);
    ASSERT_EQ(t.grid.frames, (24000u - 2048u) / 480u + 1u);
    const double tone_hz[] = {hz};
    const double tone_db[] = {70.0};
    const sonabrik::pattern expected =
        sonabrik::excitation_pattern(sonabrik::tones(tone_hz, tone_db));
    // Leaves out the first and the last frame, so k runs from 1 to 44 of the 46. Writing k + 1 <
    // frames avoids the unsigned wrap of frames - 1 if there were none.
    for (std::size_t k = 1; k + 1 < t.grid.frames; ++k) {
      ASSERT_FALSE(t.silent[k]);
      EXPECT_LE(largest_difference(frame_pattern(t, k), expected, 40.0), 0.1) << "frame " << k;
    }
  }
}

TEST(OverTime, BurstsRiseOnlyInTheFramesThatHoldThem) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // One second of silence, a 100 ms burst of 2 kHz from 0.2 s and one of
  // 500 Hz from 0.6 s.
  std::vector<double> x(48000, 0.0);
  const std::vector<double> high = sine(2000.0, 0.3, RATE, 4800);
  const std::vector<double> low = sine(500.0, 0.3, RATE, 4800);
  // 9600 samples are 0.2 s and 28800 are 0.6 s; each burst is 4800 samples long.
  std::copy(high.begin(), high.end(), x.begin() + 9600);
  std::copy(low.begin(), low.end(), x.begin() + 28800);
  const auto t = sonabrik::excitation_over_time_samples(x, 1, RATE,
                                                        calibration{calibration::full_scale, 90.0});
  const std::size_t n = t.grid.frame_length, hop = t.grid.hop;
  const double erb_2k = sonabrik::erb_number(2000.0), erb_500 = sonabrik::erb_number(500.0);
  for (std::size_t k = 0; k < t.grid.frames; ++k) {
    SCOPED_TRACE(k);
    const std::size_t from = k * hop, to = from + n;
    // True if the frame, from up to but not including to, shares at least one sample with the
    // burst. Frame 15 ends at 9248 and misses the first burst; frame 16 ends at 9728 and holds 128
    // samples of it.
    const bool holds_high = from < 9600 + 4800 && to > 9600;
    const bool holds_low = from < 28800 + 4800 && to > 28800;
    EXPECT_EQ(t.silent[k] != 0, !holds_high && !holds_low);
    // The frame's time is its centre.
    EXPECT_DOUBLE_EQ(t.time_s[k],
                     (static_cast<double>(from) + static_cast<double>(n) / 2.0) / RATE);
    const auto levels = t.levels(k);
    // Finds the point with the highest level, the lowest such point if several are equal.
    std::size_t top = 0;
    for (std::size_t i = 0; i < levels.size(); ++i)
      if (levels[i] > levels[top]) top = i;
    if (t.silent[k]) {
      // A silent frame has the floor level of -100 dB at each of its points.
      for (const double l : levels) EXPECT_EQ(l, -100.0);
    } else if (holds_high != holds_low) {
      // Wholly inside a burst: the peak at the burst's own place.
      const std::size_t start = holds_high ? 9600 : 28800;
      // Holds for frames 20 to 25 and 60 to 65. Frames that cut a burst are checked for their
      // silent flag and time, not for the place of the peak.
      if (from >= start && to <= start + 4800) {
        EXPECT_NEAR(t.erb_number[top], holds_high ? erb_2k : erb_500, 0.5);
      }
    }
  }
}

TEST(OverTime, AFramesPatternIsTheLongTermAnalysisOfItsSamples) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // Two tones and a little noise-like wobble, two channels, channel 2
  // analysed from 0.05 s, frames of 1024, hop 300 samples.
  std::vector<double> x(2 * 20000);
  for (std::size_t i = 0; i < 20000; ++i) {
    const double s = static_cast<double>(i) / RATE;
    x[2 * i] = 0.1 * std::sin(2 * M_PI * 300.0 * s);
    // The second term sweeps upwards, so different frames hold different sounds, and the 0.01
    // gives them a constant part that both analyses must treat alike.
    x[2 * i + 1] = 0.2 * std::sin(2 * M_PI * 1234.5 * s) +
                   0.05 * std::sin(2 * M_PI * 7000.0 * s * (1.0 + s)) + 0.01;
  }
  sonabrik::over_time_options o;
  o.channel = 2;
  o.start_s = 0.05;
  // Stated as whole samples over the rate, so that the frame and the hop come out as exactly 1024
  // and 300 samples.
  o.frame_s = 1024.0 / RATE;
  o.hop_s = 300.0 / RATE;
  o.sound_field = sonabrik::field::diffuse;
  // A full-scale level does not depend on the samples analysed, so it means the same for one frame
  // as for the whole stretch.
  const calibration level{calibration::full_scale, 85.0};
  const auto t = sonabrik::excitation_over_time_samples(x, 2, RATE, level, o);
  ASSERT_EQ(t.grid.frame_length, 1024u);
  ASSERT_EQ(t.grid.hop, 300u);
  ASSERT_EQ(t.grid.channel, 2);
  // The start of 0.05 s in samples: 0.05 * 48000.
  const std::size_t first = 2400;
  for (const std::size_t k : {std::size_t{0}, std::size_t{7}, t.grid.frames - 1}) {
    SCOPED_TRACE(k);
    std::vector<double> mono(1024);
    // Frame 7 starts at sample frame 2400 + 7 * 300 = 4500. The + 1 takes channel 2.
    for (std::size_t i = 0; i < 1024; ++i) mono[i] = x[2 * (first + k * 300 + i) + 1];
    const auto a = sonabrik::analyse_samples(mono, 1, RATE, level);
    ASSERT_EQ(a.frame_length, 1024u);
    // The comparison rests on this: with a single frame in the long-term analysis, nothing else
    // enters its result.
    ASSERT_EQ(a.frames, 1u);
    const sonabrik::pattern p =
        sonabrik::excitation_pattern(a.analysed.at(0).components, sonabrik::field::diffuse);
    const auto levels = t.levels(k);
    for (std::size_t i = 0; i < sonabrik::pattern_points; ++i)
      ASSERT_EQ(std::memcmp(&levels[i], &p[i].level_db, sizeof(double)), 0) << "point " << i;
  }
}

TEST(OverTime, TheBitsDoNotDependOnTheThreads) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  std::vector<double> x(30000);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double s = static_cast<double>(i) / RATE;
    // A rising sweep, so that the frames differ and one put in another's place would show.
    x[i] = 0.3 * std::sin(2 * M_PI * (200.0 + 3000.0 * s) * s);
  }
  sonabrik::over_time_options one, many;
  one.jobs = 1;
  many.jobs = 8;
  const calibration level{calibration::rms, 65.0};
  const auto a = sonabrik::excitation_over_time_samples(x, 1, RATE, level, one);
  const auto b = sonabrik::excitation_over_time_samples(x, 1, RATE, level, many);
  // Equal sizes first, since memcmp below reads a's length from both.
  ASSERT_EQ(a.level_db.size(), b.level_db.size());
  EXPECT_EQ(std::memcmp(a.level_db.data(), b.level_db.data(), a.level_db.size() * sizeof(double)),
            0);
  EXPECT_EQ(a.silent, b.silent);
}

struct refusal_case {
  const char *name;
  // The seconds as a caller would give them, before any rounding to samples.
  double frame_s, hop_s;
  std::size_t samples;
  const char *message;
};

// Each row has one thing wrong, so the message cannot come from another check. In short_frame the
// frame is 48 samples and the hop 24, which would fit; in hop_under_a_sample the hop is 0.048 of a
// sample.
const refusal_case REFUSALS[] = {
    {"zero_frame", 0.0, 0.01, 48000, "the samples: the frame length 0 s is not a time above 0"},
    {"negative_frame", -0.04, 0.01, 48000,
     "the samples: the frame length -0.04 s is not a time above 0"},
    {"zero_hop", 0.04, 0.0, 48000, "the samples: the hop 0 s is not a time above 0"},
    {"negative_hop", 0.04, -1.0, 48000, "the samples: the hop -1 s is not a time above 0"},
    {"short_frame", 0.001, 0.0005, 48000,
     "the samples: a frame of 0.001 s at 48000 Hz is shorter than the shortest analysed, 256 "
     "samples (0.00533333 s)"},
    {"hop_beyond_frame", 0.04, 0.05, 48000,
     "the samples: a hop of 0.05 s (2400 samples) is longer than the frame, 2048 samples "
     "(0.0426667 s): the samples between the frames would not be analysed"},
    {"hop_under_a_sample", 0.04, 0.000001, 48000,
     "the samples: a hop of 1e-06 s at 48000 Hz is less than one sample"},
    {"frame_beyond_sound", 0.04, 0.01, 2000,
     "the samples: the stretch of 0.0416667 s (2000 samples) is shorter than one frame, 2048 "
     "samples (0.0426667 s)"},
};

TEST(OverTime, FramesAndHopsThatCannotWorkAreRefused) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  for (const refusal_case &c : REFUSALS) {
    SCOPED_TRACE(c.name);
    const std::vector<double> x = sine(1000.0, 0.5, RATE, c.samples);
    sonabrik::over_time_options o;
    o.frame_s = c.frame_s;
    o.hop_s = c.hop_s;
    // The handler for file_error stands first, so that an error of that type fails the test and
    // its text is not compared.
    try {
      (void)sonabrik::excitation_over_time_samples(x, 1, RATE, calibration{calibration::rms, 60.0},
                                                   o);
      // Reached only if the call returns without throwing.
      ADD_FAILURE() << "accepted";
    } catch (const sonabrik::file_error &e) {
      ADD_FAILURE() << "a file error: " << e.what();
    } catch (const sonabrik::error &e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(OverTime, ASilentStretchIsSilentFramesWithTheFullScaleLevel) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const std::vector<double> x(10000, 0.25); // a constant: its mean taken away, nothing is left
  const auto t = sonabrik::excitation_over_time_samples(x, 1, RATE,
                                                        calibration{calibration::full_scale, 90.0});
  ASSERT_GT(t.grid.frames, 0u);
  // Every frame has to be flagged, and every level be at the floor, not just the first.
  for (const unsigned char s : t.silent) EXPECT_EQ(s, 1);
  for (const double l : t.level_db) EXPECT_EQ(l, -100.0);
  // An RMS level cannot be stated for it.
  EXPECT_THROW(
      (void)sonabrik::excitation_over_time_samples(x, 1, RATE, calibration{calibration::rms, 60.0}),
      sonabrik::error);
}

} // namespace

namespace {

// Related to no other exception type, so the tests below can tell that it comes out of the library
// unchanged.
struct stop_here {};

TEST(Interrupts, ACheckThatThrowsStopsTheAnalyses) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // Ten seconds: the long-term analysis reads it in blocks of 65536, the
  // frames over time one after another.
  const std::vector<double> x = sine(1000.0, 0.5, RATE, 480000);
  int calls = 0;
  // Counts its calls through the reference to calls and throws at the third.
  const auto stop_at_third = [&] {
    if (++calls == 3) throw stop_here{};
  };
  sonabrik::sound_options so;
  so.check = stop_at_third;
  EXPECT_THROW((void)sonabrik::analyse_samples(x, 1, RATE, calibration{calibration::rms, 60.0}, so),
               stop_here);
  // Still 3 after the throw, so the check was not called again while the analysis was being left.
  EXPECT_EQ(calls, 3);

  // Both counters start from 0 for the second half, whose check shares calls with the first.
  calls = 0;
  std::size_t given = 0;
  sonabrik::over_time_options o;
  o.jobs = 4;
  // Lets 49 calls pass and throws at the 50th, while four jobs are at work.
  o.check = [&] {
    if (++calls == 50) throw stop_here{};
  };
  EXPECT_THROW((void)sonabrik::stream_over_time_samples(
                   x, 1, RATE, calibration{calibration::full_scale, 90.0}, o,
                   [](const sonabrik::over_time_grid &) {},
                   [&](std::size_t k, bool, const sonabrik::pattern &) {
                     // Frames must arrive in order, 0, 1, 2 and so on, whichever thread finishes
                     // first. given is a plain integer, so the test counts on the callback being
                     // called one at a time.
                     EXPECT_EQ(k, given);
                     ++given;
                   }),
               stop_here);
  // The frames before the one whose reading stopped are given, no more.
  EXPECT_EQ(given, 49u);
}

} // namespace
