// The conventions of the sound analysis, one case a row, each with the
// numbers docs/sound.md states for it: the mean taken away, the power
// outside 20 to 18000 Hz warned about (or the level stated for the band),
// sounds that are not steady, the channel an RMS level states, a silent
// channel, and stretches shorter than a frame.  The expected values are
// the stated levels themselves and the patterns of the same sinusoids
// given as tones.
#include "sonabrik/sonabrik.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using samples = std::vector<double>;

samples interleave(const samples &a, const samples &b) {
  samples x;
  for (std::size_t i = 0; i < a.size(); ++i) x.insert(x.end(), {a[i], b[i]});
  return x;
}

sonabrik::pattern tone(double hz, double db) {
  const std::vector<double> f{hz}, l{db};
  return sonabrik::excitation_pattern(sonabrik::tones(f, l));
}

sonabrik::sound_analysis analyse(const samples &x, int channels, double rate, double rms_db,
                                 sonabrik::sound_options o = {}) {
  return sonabrik::analyse_samples(x, channels, rate, {sonabrik::calibration::rms, rms_db}, o);
}

bool warns(const sonabrik::sound_analysis &a, const std::string &text) {
  for (const std::string &w : a.warnings)
    if (w.find(text) != std::string::npos) return true;
  return false;
}

// Syllable-like noise: white noise switched on and off at random, about
// four times a second, 1 s.
samples syllables(std::uint64_t seed) {
  std::mt19937_64 draw(seed);
  std::normal_distribution<double> noise(0.0, 0.1);
  std::uniform_int_distribution<int> length(2400, 9600);
  samples x(48000, 0.0);
  bool on = true;
  for (std::size_t i = 0; i < x.size();) {
    const auto n = static_cast<std::size_t>(length(draw));
    for (std::size_t k = i; k < std::min(x.size(), i + n); ++k) x[k] = on ? noise(draw) : 0.0;
    i += n;
    on = !on;
  }
  return x;
}

struct convention {
  const char *name;
  std::function<void()> check;
};

const std::vector<convention> CONVENTIONS = {
    // 1 kHz at peak 0.25 on a DC shift of 0.25, at an RMS level of 60 dB:
    // the tone is at 60 dB, not 55.23.
    {"dc_offset_is_taken_away",
     [] {
       auto x = sine(1000.0, 0.25, 48000.0, 3 * 48000);
       for (double &v : x) v += 0.25;
       const auto a = analyse(x, 1, 48000.0, 60.0);
       EXPECT_NEAR(power_sum_db(a.analysed[0].components.level_db), 60.0, 0.01);
       EXPECT_LE(largest_difference(sonabrik::excitation_pattern(a.analysed[0].components),
                                    tone(1000.0, 60.0), 60.0),
                 0.01);
     }},
    // 96 kHz, 1 kHz and 30 kHz at the same amplitude: the RMS level is
    // the whole signal's, so the 1 kHz tone is 3.01 dB below it, and that
    // is warned about; stated for the analysed band, it is at 60 dB.
    {"power_outside_the_slices_is_warned_about",
     [] {
       const double rate = 96000.0;
       const auto a1 = sine(1000.0, 0.2, rate, 2 * 96000),
                  a30 = sine(30000.0, 0.2, rate, a1.size());
       samples x(a1.size());
       for (std::size_t i = 0; i < x.size(); ++i) x[i] = a1[i] + a30[i];
       const auto whole = analyse(x, 1, rate, 60.0);
       EXPECT_NEAR(power_sum_db(whole.analysed[0].components.level_db),
                   60.0 - 10.0 * std::log10(2.0), 0.01);
       EXPECT_TRUE(warns(whole, "channel 1: 3.01 dB of its power lies outside 20 to 18000 Hz"))
           << (whole.warnings.empty() ? "no warning" : whole.warnings[0]);
       sonabrik::sound_options band;
       band.rms_band = sonabrik::rms_band_rule::analysed;
       const auto analysed = analyse(x, 1, rate, 60.0, band);
       EXPECT_NEAR(power_sum_db(analysed.analysed[0].components.level_db), 60.0, 0.01);
       EXPECT_FALSE(warns(analysed, "lies outside"));
       // A 19 kHz tone alone: almost all of it outside.
       const auto high = analyse(sine(19000.0, 0.2, 48000.0, 96000), 1, 48000.0, 60.0);
       EXPECT_TRUE(warns(high, "of its power lies outside 20 to 18000 Hz"));
     }},
    // 1.5 s of 1 kHz and 1.5 s of silence, either way round: the
    // components carry the stretch's power, 60 dB, and the two patterns'
    // peaks agree (60.50 against 59.43 dB when the frames weighed the
    // samples unevenly).
    {"every_sample_weighs_the_same",
     [] {
       auto x = sine(1000.0, 0.1, 48000.0, 144000);
       for (std::size_t i = 72000; i < x.size(); ++i) x[i] = 0.0;
       const samples reversed(x.rbegin(), x.rend());
       const auto a = analyse(x, 1, 48000.0, 60.0), b = analyse(reversed, 1, 48000.0, 60.0);
       EXPECT_NEAR(power_sum_db(a.analysed[0].components.level_db), 60.0, 0.01);
       EXPECT_NEAR(power_sum_db(b.analysed[0].components.level_db), 60.0, 0.01);
       const double pa = peak(sonabrik::excitation_pattern(a.analysed[0].components));
       const double pb = peak(sonabrik::excitation_pattern(b.analysed[0].components));
       EXPECT_NEAR(pa, pb, 0.05);
       EXPECT_NEAR(pa, peak(tone(1000.0, 60.0)), 0.05);
     }},
    // Syllable-like noise, 1 s, several draws: the components carry the
    // stated level within 0.01 dB (they were 8.4 dB below to 2.9 dB above
    // it); the noise's power below 20 Hz is what they may lack.
    {"a_sound_that_is_not_steady_carries_its_level",
     [] {
       for (std::uint64_t seed = 1; seed <= 5; ++seed) {
         sonabrik::sound_options band;
         band.rms_band = sonabrik::rms_band_rule::analysed;
         const auto a = analyse(syllables(seed), 1, 48000.0, 65.0, band);
         EXPECT_NEAR(power_sum_db(a.analysed[0].components.level_db), 65.0, 0.01) << seed;
       }
     }},
    // A 1 kHz tone in channel 1 and 1-bit dither in channel 2: the tone
    // has the stated 60 dB (not 63.01); pooled, it is 3.01 dB above;
    // each alone, the dither is at 60 dB too.
    {"the_loudest_channel_has_the_stated_level",
     [] {
       std::mt19937_64 draw(7);
       std::uniform_int_distribution<int> bit(-1, 1);
       samples dither(3 * 48000);
       for (double &v : dither) v = bit(draw) / 32768.0;
       const auto x = interleave(sine(1000.0, 0.5, 48000.0, dither.size()), dither);
       const auto loudest = analyse(x, 2, 48000.0, 60.0);
       ASSERT_EQ(loudest.analysed.size(), 2u);
       EXPECT_NEAR(loudest.analysed[0].rms_level_db, 60.0, 1e-9);
       EXPECT_NEAR(power_sum_db(loudest.analysed[0].components.level_db), 60.0, 0.01);
       // The same tone in channel 2: the same level there.
       const auto swapped =
           analyse(interleave(dither, sine(1000.0, 0.5, 48000.0, dither.size())), 2, 48000.0, 60.0);
       EXPECT_NEAR(swapped.analysed[1].rms_level_db, 60.0, 1e-9);
       sonabrik::sound_options o;
       o.rms_channels = sonabrik::rms_channels_rule::pooled;
       EXPECT_NEAR(analyse(x, 2, 48000.0, 60.0, o).analysed[0].rms_level_db, 63.01, 0.01);
       o.rms_channels = sonabrik::rms_channels_rule::each;
       EXPECT_NEAR(analyse(x, 2, 48000.0, 60.0, o).analysed[1].rms_level_db, 60.0, 1e-9);
     }},
    // A channel of zeros beside a tone: a warning, and the tone's pattern.
    {"a_silent_channel_has_no_pattern",
     [] {
       const auto t = sine(1000.0, 0.5, 48000.0, 2 * 48000);
       const auto a = analyse(interleave(t, samples(t.size(), 0.0)), 2, 48000.0, 60.0);
       ASSERT_EQ(a.analysed.size(), 1u);
       EXPECT_EQ(a.analysed[0].channel, 1);
       EXPECT_TRUE(warns(a, "the samples: warning: channel 2 is silent from 0 s for 2 s: no "
                            "pattern for it"));
     }},
    // 100 ms of 1 kHz at an RMS level of 70 dB: the pattern of the tone
    // within 0.1 dB at every point within 40 dB of its peak.  And the same
    // at 20 ms for 1 and 4 kHz, 50 ms for 250 Hz.
    {"a_short_stretch_is_analysed_with_frames_that_fit_it",
     [] {
       struct burst {
         double hz, seconds;
       };
       for (const burst b :
            {burst{1000.0, 0.1}, burst{1000.0, 0.02}, burst{4000.0, 0.02}, burst{250.0, 0.05}}) {
         const auto n = static_cast<std::size_t>(std::lround(b.seconds * 48000.0));
         const auto a = analyse(sine(b.hz, 0.3, 48000.0, n), 1, 48000.0, 70.0);
         EXPECT_LE(largest_difference(sonabrik::excitation_pattern(a.analysed[0].components),
                                      tone(b.hz, 70.0), 40.0),
                   0.1)
             << b.hz << " Hz, " << b.seconds << " s";
       }
     }},
    // 256 samples are analysed; 255 are refused, saying what to do.
    {"the_shortest_stretch_is_256_samples",
     [] {
       EXPECT_NO_THROW(analyse(sine(4000.0, 0.3, 48000.0, 256), 1, 48000.0, 70.0));
       try {
         analyse(sine(4000.0, 0.3, 48000.0, 255), 1, 48000.0, 70.0);
         ADD_FAILURE() << "255 samples accepted";
       } catch (const sonabrik::error &e) {
         EXPECT_NE(std::string(e.what()).find("shorter than the shortest analysed, 256 samples"),
                   std::string::npos)
             << e.what();
         EXPECT_NE(std::string(e.what()).find("pad the sound with silence"), std::string::npos);
       }
     }},
};

void PrintTo(const convention &c, std::ostream *os) {
  *os << c.name;
}

class SoundConvention : public testing::TestWithParam<convention> {};

TEST_P(SoundConvention, Holds) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundConvention, testing::ValuesIn(CONVENTIONS),
                         [](const testing::TestParamInfo<convention> &i) {
                           return std::string(i.param.name);
                         });

} // namespace
