// Excitation over time through the C interface against the C++ one: the
// same grid, times, silent frames and levels, bit for bit, for samples and
// for a file, with every option handed through; and the same messages.
#include "sonabrik/sonabrik.h"
#include "sonabrik/sonabrik.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using sonabrik::calibration;

// Used for the signals handed over as samples; the file calls take no rate. At 48 kHz the 36000
// frames of two_channels last 0.75 s.
constexpr double RATE = 48000.0;

// What the C interface gives, a row a frame.
struct c_result {
  int code = -1;
  sonabrik_over_time_grid grid{};
  // level_db is one contiguous block of frames times pattern_points values, frame k starting at k
  // * pattern_points; frequency_hz and erb_number hold one value a point, shared by all frames.
  std::vector<double> time_s, level_db, frequency_hz, erb_number;
  std::vector<int> silent;
  // warnings is filled only by the second call of through_c, so after a refusal it stays empty and
  // only message tells why.
  std::string warnings, message;
};

// Zero stands for "not given" in channel and duration_s: cpp_options then leaves the C++ option
// unset instead of passing the zero on.
struct c_settings {
  int calibration = SONABRIK_RMS_LEVEL;
  double level_db = 70.0;
  int channel = 0;
  double start_s = 0.0, duration_s = 0.0;
  double frame_s = SONABRIK_DEFAULT_FRAME_S, hop_s = SONABRIK_DEFAULT_HOP_S;
  int rms_band = SONABRIK_RMS_WHOLE, field = SONABRIK_FREE_FIELD;
  // Both must have the same length, since only eardrum_hz.size() is passed to the C call. Empty
  // means no table.
  std::vector<double> eardrum_hz, eardrum_db;
  unsigned jobs = 0;
};

// The layout first, then the frames into room for exactly them.
template <class CALL>
c_result through_c(CALL call) {
  c_result r;
  char message[512], warnings[2048];
  // Null arrays and a capacity of 0 ask for the layout alone. SONABRIK_NO_ROOM is therefore the
  // good answer here, with grid.frames telling the size needed; any other code ends the exchange
  // with its message.
  r.code = call(&r.grid, nullptr, nullptr, nullptr, 0, nullptr, nullptr, warnings, sizeof warnings,
                message, sizeof message);
  if (r.code != SONABRIK_NO_ROOM) {
    r.message = message;
    return r;
  }
  const std::size_t n = r.grid.frames;
  r.time_s.resize(n);
  r.silent.resize(n);
  r.level_db.resize(n * sonabrik::pattern_points);
  r.frequency_hz.resize(sonabrik::pattern_points);
  r.erb_number.resize(sonabrik::pattern_points);
  // The capacity is exactly n, so a second call that wanted even one frame more than the first
  // announced would not return SONABRIK_OK and would fail in expect_same. The grid is passed
  // again, so the one compared is that of this call.
  r.code =
      call(&r.grid, r.time_s.data(), r.silent.data(), r.level_db.data(), n, r.frequency_hz.data(),
           r.erb_number.data(), warnings, sizeof warnings, message, sizeof message);
  r.message = message;
  r.warnings = warnings;
  return r;
}

c_result c_samples(const std::vector<double> &x, int channels, const c_settings &s) {
  return through_c([&](sonabrik_over_time_grid *g, double *t, int *silent, double *l,
                       std::size_t capacity, double *hz, double *erb, char *w, std::size_t wn,
                       char *m, std::size_t mn) {
    // x holds the channels interleaved while the C call counts frames: 72000 values in 2 channels
    // are 36000 frames. The steps pattern_points and 1 put the levels in the same packed order as
    // the C++ result, which the comparison by memcmp relies on.
    return sonabrik_over_time_samples(
        x.data(), x.size() / static_cast<std::size_t>(channels), channels, RATE, s.calibration,
        s.level_db, s.channel, s.start_s, s.duration_s, s.frame_s, s.hop_s, s.rms_band, s.field,
        s.eardrum_hz.data(), s.eardrum_db.data(), s.eardrum_hz.size(), s.jobs, g, t, silent, l,
        capacity, sonabrik::pattern_points, 1, hz, erb, w, wn, m, mn);
  });
}

c_result c_file(const std::string &path, const c_settings &s) {
  return through_c([&](sonabrik_over_time_grid *g, double *t, int *silent, double *l,
                       std::size_t capacity, double *hz, double *erb, char *w, std::size_t wn,
                       char *m, std::size_t mn) {
    return sonabrik_over_time_file(
        path.c_str(), s.calibration, s.level_db, s.channel, s.start_s, s.duration_s, s.frame_s,
        s.hop_s, s.rms_band, s.field, s.eardrum_hz.data(), s.eardrum_db.data(), s.eardrum_hz.size(),
        s.jobs, g, t, silent, l, capacity, sonabrik::pattern_points, 1, hz, erb, w, wn, m, mn);
  });
}

// The C++ settings the C ones stand for, written out for each.
calibration cpp_level(const c_settings &s) {
  return {s.calibration == SONABRIK_RMS_LEVEL ? calibration::rms : calibration::full_scale,
          s.level_db};
}

sonabrik::over_time_options cpp_options(const c_settings &s) {
  sonabrik::over_time_options o;
  // Channel 3 of a signal with fewer channels is still handed on, so that the library itself
  // refuses it.
  if (s.channel > 0) o.channel = s.channel;
  o.start_s = s.start_s;
  // Tested against zero and not for being positive, so a negative duration would reach the library
  // too.
  if (s.duration_s != 0.0) o.duration_s = s.duration_s;
  o.frame_s = s.frame_s;
  o.hop_s = s.hop_s;
  o.rms_band = s.rms_band == SONABRIK_RMS_WHOLE ? sonabrik::rms_band_rule::whole
                                                : sonabrik::rms_band_rule::analysed;
  o.sound_field = s.field == SONABRIK_FREE_FIELD      ? sonabrik::field::free
                  : s.field == SONABRIK_DIFFUSE_FIELD ? sonabrik::field::diffuse
                                                      : sonabrik::field::headphones;
  // Filled in directly, without the checks of make_eardrum_table.
  if (!s.eardrum_hz.empty()) o.eardrum = sonabrik::eardrum_table{s.eardrum_hz, s.eardrum_db};
  o.jobs = s.jobs;
  return o;
}

// Stricter than ==: 0.0 and -0.0 differ, while two NaNs of the same bits agree. The sizes are
// compared first because memcmp reads a.size() values from both.
bool same_bits(const std::vector<double> &a, const std::vector<double> &b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

bool same_bits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same(const c_result &c, const sonabrik::excitation_over_time &t) {
  // Fatal, because after a failed call the vectors may be empty and the comparisons below would
  // only add noise to the message.
  ASSERT_EQ(c.code, SONABRIK_OK) << c.message;
  const sonabrik::over_time_grid &g = t.grid;
  EXPECT_EQ(c.grid.sample_rate_hz, g.sample_rate_hz);
  EXPECT_EQ(c.grid.channels, g.channels);
  EXPECT_EQ(c.grid.channel, g.channel);
  EXPECT_EQ(c.grid.frame_length, g.frame_length);
  EXPECT_EQ(c.grid.hop, g.hop);
  EXPECT_EQ(c.grid.frames, g.frames);
  EXPECT_TRUE(same_bits(c.grid.start_s, g.start_s));
  EXPECT_TRUE(same_bits(c.grid.duration_s, g.duration_s));
  // The C grid has no optional values: a NaN there stands for a level the C++ grid leaves out.
  // Both must agree on its absence before the values are compared.
  EXPECT_EQ(std::isnan(c.grid.rms_level_db), !g.rms_level_db.has_value());
  if (g.rms_level_db) {
    EXPECT_TRUE(same_bits(c.grid.rms_level_db, *g.rms_level_db));
    EXPECT_TRUE(same_bits(c.grid.band_level_db, *g.band_level_db));
  }
  EXPECT_TRUE(same_bits(c.time_s, t.time_s));
  ASSERT_EQ(c.silent.size(), t.silent.size());
  for (std::size_t k = 0; k < c.silent.size(); ++k) EXPECT_EQ(c.silent[k], t.silent[k]) << k;
  EXPECT_TRUE(same_bits(c.level_db, t.level_db));
  EXPECT_TRUE(same_bits(c.frequency_hz, t.frequency_hz));
  // The C++ result holds the ERB numbers as the grid's decimals, the C
  // interface as sonabrik_pattern gives them.
  ASSERT_EQ(c.erb_number.size(), t.erb_number.size());
  for (std::size_t i = 0; i < c.erb_number.size(); ++i)
    EXPECT_EQ(sonabrik::erb_decimal(c.erb_number[i]), t.erb_number[i]) << i;
  // The C interface gives all warnings in one string, each ended by a newline, and an empty string
  // for none.
  std::string lines;
  for (const std::string &w : t.warnings) lines += w + '\n';
  EXPECT_EQ(c.warnings, lines);
}

// Two channels: a tone gliding up in the first; in the second a tone that
// stops half way, then silence.
std::vector<double> two_channels() {
  // Interleaved, channel 1 at 2 * i and channel 2 at 2 * i + 1. The zeros are what makes the
  // second half of channel 2 silent.
  std::vector<double> x(2 * 36000, 0.0);
  for (std::size_t i = 0; i < 36000; ++i) {
    const double s = static_cast<double>(i) / RATE;
    // The phase grows with 300 s + 2000 s², so the frequency at time s is its derivative, 300 +
    // 4000 s: from 300 Hz at the start to 3300 Hz at 0.75 s.
    x[2 * i] = 0.3 * std::sin(2 * M_PI * (300.0 + 2000.0 * s) * s);
    if (i < 18000) x[2 * i + 1] = 0.1 * std::sin(2 * M_PI * 2500.0 * s);
  }
  return x;
}

struct samples_case {
  const char *name;
  c_settings settings;
};

TEST(CInterfaceOverTime, SamplesGiveTheLibrarysFramesBitForBit) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const std::vector<double> x = two_channels();
  c_settings rms;
  c_settings second = rms;
  second.channel = 2;
  second.calibration = SONABRIK_FULL_SCALE_LEVEL;
  second.level_db = 95.0;
  // The stretch runs from 0.1 to 0.6 s, across the end of the tone in channel 2 at 18000 / 48000 =
  // 0.375 s, so it covers both sound and silence.
  second.start_s = 0.1;
  second.duration_s = 0.5;
  second.frame_s = 0.02;
  // 0.0051 s is 244.8 samples at 48 kHz, not a whole number, so both interfaces must arrive at the
  // same hop in samples.
  second.hop_s = 0.0051;
  second.field = SONABRIK_DIFFUSE_FIELD;
  second.jobs = 3;
  c_settings headphones = rms;
  headphones.rms_band = SONABRIK_RMS_ANALYSED;
  headphones.field = SONABRIK_HEADPHONES;
  headphones.eardrum_hz = {100.0, 1000.0, 4000.0, 10000.0};
  headphones.eardrum_db = {1.0, -2.0, 3.5, 0.5};
  headphones.jobs = 1;
  for (const samples_case &c : {samples_case{"rms, channel 1 of 2", rms},
                                samples_case{"channel 2, full scale, a stretch", second},
                                samples_case{"headphones and a table", headphones}}) {
    SCOPED_TRACE(c.name);
    const auto t = sonabrik::excitation_over_time_samples(x, 2, RATE, cpp_level(c.settings),
                                                          cpp_options(c.settings));
    expect_same(c_samples(x, 2, c.settings), t);
  }
}

TEST(CInterfaceOverTime, AFileGivesTheLibrarysFramesBitForBit) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const std::string vowel = std::string(SONABRIK_SOURCE_DIR) + "/examples/sound/vowel.wav";
  c_settings s;
  s.calibration = SONABRIK_FULL_SCALE_LEVEL;
  s.level_db = 90.0;
  s.start_s = 0.3;
  s.hop_s = 0.02;
  const auto t = sonabrik::excitation_over_time_file(vowel, cpp_level(s), cpp_options(s));
  expect_same(c_file(vowel, s), t);
  // The start of 0.3 s is kept from the first run; the calibration, level, frame and hop change.
  s.calibration = SONABRIK_RMS_LEVEL;
  s.level_db = 65.0;
  s.frame_s = 0.01;
  s.hop_s = 0.005;
  expect_same(c_file(vowel, s),
              sonabrik::excitation_over_time_file(vowel, cpp_level(s), cpp_options(s)));
}

TEST(CInterfaceOverTime, RefusalsCarryTheLibrarysMessages) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  const std::vector<double> x = sine(1000.0, 0.5, RATE, 24000);
  const std::string vowel = std::string(SONABRIK_SOURCE_DIR) + "/examples/sound/vowel.wav";
  // Each row spoils one setting and keeps the others usable, so the message can be traced to that
  // setting.
  struct refusal {
    const char *name;
    double frame_s, hop_s, start_s;
    int channel;
  };
  for (const refusal &r : {refusal{"frame", -0.04, 0.01, 0.0, 0}, refusal{"hop", 0.04, 0.0, 0.0, 0},
                           refusal{"hop beyond the frame", 0.01, 0.02, 0.0, 0},
                           refusal{"start beyond the end", 0.04, 0.01, 9.0, 0},
                           refusal{"channel", 0.04, 0.01, 0.0, 3}}) {
    SCOPED_TRACE(r.name);
    c_settings s;
    s.frame_s = r.frame_s;
    s.hop_s = r.hop_s;
    s.start_s = r.start_s;
    s.channel = r.channel;
    for (const bool file : {false, true}) {
      std::string expected;
      try {
        if (file)
          (void)sonabrik::excitation_over_time_file(vowel, cpp_level(s), cpp_options(s));
        else
          (void)sonabrik::excitation_over_time_samples(x, 1, RATE, cpp_level(s), cpp_options(s));
        // Reached only if nothing was thrown. It records the failure without ending the loop, so
        // the remaining cases still run.
        ADD_FAILURE() << "the library accepted it";
      } catch (const sonabrik::error &e) {
        expected = e.what();
      }
      // A refusal already comes from the layout call, so through_c returns before any array is
      // sized.
      const c_result c = file ? c_file(vowel, s) : c_samples(x, 1, s);
      EXPECT_EQ(c.code, SONABRIK_BAD_INPUT);
      EXPECT_EQ(c.message, expected);
      EXPECT_EQ(c.grid.frames, 0u);
    }
  }
}

} // namespace
