// The spectrum and the analysis on samples in memory: the frame length,
// the power and placement of a slice, the spectrum against its rule
// written out, the independence from the block size, the threads and the
// other channels, the calibrations, the rule that drops weak slices, and
// every refusal and warning.
#include "sound/analysis.hpp"
#include "sound/longterm.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

sound::result analysed(const std::vector<double> &x, std::size_t channels, double rate,
                       sound::settings how) {
  sound::memory_source s(x, channels, rate);
  return sound::analyse(s, how);
}

std::string refusal(const std::vector<double> &x, std::size_t channels, double rate,
                    const sound::settings &how) {
  try {
    analysed(x, channels, rate, how);
  } catch (const sound::failure &f) {
    EXPECT_FALSE(f.file);
    return f.what();
  }
  return "(no failure)";
}

TEST(Spectrum, FrameIsTheShortestPowerOfTwoWithinTheResolution) {
  // 48000 / 32768 = 1.46 Hz, while 48000 / 16384 = 2.93 Hz is too coarse.
  EXPECT_EQ(sound::frame_length(48000.0, 1.5), 32768u);
  // 44100 / 32768 = 1.35 Hz; 44100 / 16384 = 2.69 Hz.
  EXPECT_EQ(sound::frame_length(44100.0, 1.5), 32768u);
  // 48000 / 8192 = 5.86 Hz <= 10; 48000 / 4096 = 11.7 Hz.
  EXPECT_EQ(sound::frame_length(48000.0, 10.0), 8192u);
  // Exactly the resolution: 16000 / 16 = 1000.
  EXPECT_EQ(sound::frame_length(16000.0, 1000.0), 16u);
  // 400 kHz at 0.05 Hz needs 2^23 samples, beyond the longest frame.
  EXPECT_EQ(sound::frame_length(400000.0, 0.05), 0u);
}

TEST(Spectrum, TheFramesLieInsideTheStretchAtMostHalfAFrameApart) {
  // A stretch shorter than the frame: the longest power of two that fits.
  EXPECT_EQ(sound::frame_for(100000, 32768), 32768u);
  EXPECT_EQ(sound::frame_for(4800, 32768), 4096u);
  EXPECT_EQ(sound::frame_for(4096, 32768), 4096u);
  EXPECT_EQ(sound::frame_for(256, 32768), 256u);
  EXPECT_EQ(sound::frame_for(255, 32768), 0u);
  struct row {
    std::uint64_t count;
    std::size_t frame;
    std::vector<std::uint64_t> starts;
  };
  // The first frame starts at 0, the last ends at the stretch's end, the
  // starts between f (count - frame) / (frames - 1), rounded: for 100000
  // samples, ceil(67232 / 16384) + 1 = 6 frames, 13446.4 samples apart.
  const std::vector<row> rows = {
      {32768, 32768, {0}},
      {32768 * 3, 32768, {0, 16384, 32768, 49152, 65536}},
      {100000, 32768, {0, 13446, 26893, 40339, 53786, 67232}},
      {4800, 4096, {0, 704}},
  };
  for (const row &r : rows) {
    const sound::frame_grid g(r.count, r.frame);
    std::vector<std::uint64_t> starts;
    for (std::uint64_t f = 0; f < g.frames; ++f) starts.push_back(g.start(f));
    EXPECT_EQ(starts, r.starts) << r.count;
  }
}

std::vector<double> no_mean(std::size_t channels) {
  return std::vector<double>(channels, 0.0);
}

TEST(Spectrum, ASineGivesItsPowerInOneSliceAtItsFrequency) {
  // 1005 Hz at 32768 Hz, three frames of 32768 long: a whole number of
  // periods, so its mean square is A^2 / 2.  Placed at their reassigned
  // frequencies, the bins of the window's main lobe all land on 1005 Hz,
  // and so does the leakage of a sine between bins (1234.56 Hz).
  const double rate = 32768.0;
  const double a = 0.25;
  for (const double hz : {1005.0, 1234.56}) {
    sound::spectrum s(rate, 1, 32768, 32768 * 3, no_mean(1));
    s.add(sine(hz, a, rate, 32768 * 3));
    EXPECT_EQ(s.frames(), 5u); // at 0, 1, 2, 3 and 4 half frames
    const auto slices = s.slices(0);
    double strongest = 0.0, total = 0.0;
    const sound::slice *found = nullptr;
    for (const auto &sl : slices) {
      total += sl.power;
      if (sl.power > strongest) {
        strongest = sl.power;
        found = &sl;
      }
    }
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->frequency_hz, hz, 1e-6);
    EXPECT_NEAR(total, s.sum_of_squares(0) / (32768.0 * 3), 1e-15);
    EXPECT_NEAR(found->power / total, 1.0, 1e-12) << hz;
    if (hz == 1005.0) {
      EXPECT_NEAR(total, a * a / 2.0, 1e-12);
    }
  }
}

TEST(Spectrum, EverySampleCountsWithTheSameWeight) {
  // Two tones one after the other, in either order and in a stretch that
  // is not a whole number of frames: each tone's slices hold its share of
  // the stretch's mean square, whatever the frames make of the edges.  The
  // switch, after 300 periods of 500 Hz and 1800 of 3000 Hz, is where both
  // pass through 0 (forwards; reversed, the tones end on their own phases).
  const double rate = 48000.0;
  const std::size_t n = 70001, m = 28800;
  const auto low = sine(500.0, 0.3, rate, n);
  const auto high = sine(3000.0, 0.2, rate, n);
  for (const bool reversed : {false, true}) {
    std::vector<double> x(n);
    double low_squares = 0.0, high_squares = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const bool first = reversed ? i >= n - m : i < m;
      x[i] = first ? low[i] : high[i];
      (first ? low_squares : high_squares) += x[i] * x[i];
    }
    sound::spectrum s(rate, 1, 8192, n, no_mean(1));
    s.add(x);
    double near_low = 0.0, near_high = 0.0;
    for (const auto &sl : s.slices(0))
      (sl.frequency_hz < 1750.0 ? near_low : near_high) += sl.power;
    // The switch between the tones spreads a little power across; 0.01 dB
    // is 0.23 %.
    EXPECT_NEAR(10.0 * std::log10(near_low / (low_squares / n)), 0.0, 0.01) << reversed;
    EXPECT_NEAR(10.0 * std::log10(near_high / (high_squares / n)), 0.0, 0.01) << reversed;
  }
}

TEST(Spectrum, BlocksOfAnySizeGiveTheSameBits) {
  const double rate = 48000.0;
  std::vector<double> x(2 * 70000);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.001 * static_cast<double>(i * i % 100003)) * 0.3;
  const std::vector<double> mean{0.01, -0.02};
  const auto run = [&](std::size_t block) {
    sound::spectrum s(rate, 2, 4096, 70000, mean);
    for (std::size_t i = 0; i < x.size(); i += block * 2)
      s.add(std::span(x).subspan(i, std::min(block * 2, x.size() - i)));
    return std::make_pair(s.slices(0), s.slices(1));
  };
  const auto whole = run(x.size());
  for (const std::size_t block : {1u, 7u, 4096u, 10000u}) {
    const auto part = run(block);
    ASSERT_EQ(part.first.size(), whole.first.size());
    ASSERT_EQ(part.second.size(), whole.second.size());
    for (std::size_t k = 0; k < whole.first.size(); ++k) {
      EXPECT_EQ(part.first[k].power, whole.first[k].power);
      EXPECT_EQ(part.first[k].frequency_hz, whole.first[k].frequency_hz);
    }
    for (std::size_t k = 0; k < whole.second.size(); ++k)
      EXPECT_EQ(part.second[k].power, whole.second[k].power);
  }
}

// The spectrum as its rule reads, written out sample by sample and bin by
// bin in long double: the frames' starts, each sample's share of every
// frame that covers it, each frame's transforms with the window and with
// its derivative summed term by term, each bin's power scaled to the
// frame's share and placed at its instantaneous frequency.
std::vector<sound::slice> rule_slices(const std::vector<double> &x, double rate, std::size_t n) {
  using real = long double;
  const std::size_t count = x.size(), half = n / 2;
  const std::size_t frames = count == n ? 1 : (count - n + half - 1) / half + 1;
  std::vector<std::size_t> start(frames, 0);
  for (std::size_t f = 1; f < frames; ++f)
    start[f] = static_cast<std::size_t>(std::llround(
        static_cast<real>(f) * static_cast<real>(count - n) / static_cast<real>(frames - 1)));
  const real pi = std::numbers::pi_v<real>;
  std::vector<real> w(n), dw(n), c(n), s(n);
  for (std::size_t t = 0; t < n; ++t) {
    const real a = 2 * pi * static_cast<real>(t) / static_cast<real>(n);
    w[t] = 0.5L - 0.5L * std::cos(a);
    dw[t] = pi / static_cast<real>(n) * std::sin(a);
    c[t] = std::cos(a);
    s[t] = std::sin(a);
  }
  const auto weight = [&](std::size_t f, std::size_t at) {
    if ((f == 0 && at < half) || (f + 1 == frames && at >= half)) return real{1};
    return w[at];
  };
  std::vector<real> owned(frames, 0);
  for (std::size_t i = 0; i < count; ++i) {
    real total = 0;
    for (std::size_t f = 0; f < frames; ++f)
      if (i >= start[f] && i < start[f] + n) total += weight(f, i - start[f]);
    for (std::size_t f = 0; f < frames; ++f)
      if (i >= start[f] && i < start[f] + n)
        owned[f] += static_cast<real>(x[i]) * x[i] * weight(f, i - start[f]) / total;
  }
  std::vector<real> power(sound::SLICES, 0), moment(sound::SLICES, 0);
  for (std::size_t f = 0; f < frames; ++f) {
    const double *v = x.data() + start[f];
    real energy = 0;
    for (std::size_t t = 0; t < n; ++t) energy += (v[t] * w[t]) * (v[t] * w[t]);
    for (std::size_t j = 0; j <= half; ++j) {
      std::complex<real> xw, xd;
      for (std::size_t t = 0; t < n; ++t) {
        const std::complex<real> e(c[(j * t) % n], -s[(j * t) % n]);
        xw += v[t] * w[t] * e;
        xd += v[t] * dw[t] * e;
      }
      const real a = std::norm(xw);
      if (!(a > 0)) continue;
      const real p = a * (j == 0 || j == half ? 1 : 2) * owned[f] /
                     (static_cast<real>(count) * static_cast<real>(n) * energy);
      const real hz = static_cast<real>(j) * rate / static_cast<real>(n) -
                      (xd * std::conj(xw)).imag() / a * rate / (2 * pi);
      if (!(hz >= 20 && hz < 18000)) continue;
      const auto k = static_cast<std::size_t>((hz - 20) / 10);
      power[k] += p;
      moment[k] += p * hz;
    }
  }
  std::vector<sound::slice> out;
  for (std::size_t k = 0; k < sound::SLICES; ++k)
    if (power[k] > 0)
      out.push_back(
          sound::slice{static_cast<double>(moment[k] / power[k]), static_cast<double>(power[k])});
  return out;
}

TEST(Spectrum, EqualsItsRuleWrittenOut) {
  // Two tones, one between bins, over noise, on a constant 0.3 that the
  // spectrum is told is the mean; stretches of one frame, of frames half a
  // frame apart, and of frames spread unevenly (six frames of 1024 over
  // 3195 samples, 434 or 435 apart).
  const double rate = 48000.0;
  const std::size_t n = 1024;
  for (const std::size_t count : {std::size_t{1024}, std::size_t{3072}, std::size_t{3195}}) {
    SCOPED_TRACE(count);
    std::vector<double> x = sine(1500.0, 0.5, rate, count);
    const auto y = sine(7123.4, 0.1, rate, count);
    std::uint64_t seed = count;
    for (std::size_t i = 0; i < count; ++i) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      x[i] += y[i] + 0.01 * (static_cast<double>(seed >> 11) * 0x1p-53 - 0.5);
    }
    std::vector<double> shifted(count);
    for (std::size_t i = 0; i < count; ++i) shifted[i] = x[i] + 0.3;
    sound::spectrum s(rate, 1, n, count, std::vector<double>{0.3});
    s.add(shifted);
    for (std::size_t i = 0; i < count; ++i) x[i] = shifted[i] - 0.3;
    const auto got = s.slices(0);
    const auto want = rule_slices(x, rate, n);
    ASSERT_EQ(got.size(), want.size());
    double top = 0.0;
    for (const auto &sl : want) top = std::max(top, sl.power);
    for (std::size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(want[k].frequency_hz);
      // Relative to the strongest slice: the weakest hold the window's
      // leakage, some 1e-12 of it, whose transforms' rounding is then
      // large beside them.
      EXPECT_NEAR(got[k].power, want[k].power, 1e-12 * top);
      if (want[k].power > 1e-6 * top) {
        EXPECT_NEAR(got[k].power / want[k].power, 1.0, 1e-12);
        EXPECT_NEAR(got[k].frequency_hz, want[k].frequency_hz, 1e-12 * rate);
      }
    }
  }
}

TEST(Spectrum, TheBitsDoNotDependOnTheThreadsOrTheOtherChannels) {
  // Two channels of 40000 samples in frames of 1024: 78 frames, each
  // channel's transformed side by side on 2 and on 8 threads, against
  // one thread, and against each channel analysed alone.
  const double rate = 48000.0;
  const std::size_t count = 40000;
  std::vector<double> x(2 * count);
  for (std::size_t i = 0; i < x.size(); ++i)
    x[i] = std::sin(0.001 * static_cast<double>(i * i % 100003)) * (i % 2 == 0 ? 0.3 : 0.05);
  const std::vector<double> mean{0.01, -0.02};
  struct run {
    std::vector<std::vector<sound::slice>> slices;
    std::vector<double> squares;
  };
  const auto analyse = [&](unsigned threads, std::size_t channels, std::size_t only) {
    std::vector<double> in = x, m = mean;
    if (channels == 1) {
      in.resize(count);
      for (std::size_t i = 0; i < count; ++i) in[i] = x[2 * i + only];
      m = {mean[only]};
    }
    sound::spectrum s(rate, channels, 1024, count, m, threads);
    EXPECT_EQ(s.workers(), threads);
    for (std::size_t i = 0; i < in.size(); i += 6000 * channels)
      s.add(std::span(in).subspan(i, std::min(6000 * channels, in.size() - i)));
    run r;
    for (std::size_t ch = 0; ch < channels; ++ch) {
      r.slices.push_back(s.slices(ch));
      r.squares.push_back(s.sum_of_squares(ch));
    }
    return r;
  };
  const auto same = [](const std::vector<sound::slice> &a, const std::vector<sound::slice> &b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(std::memcmp(&a[k].power, &b[k].power, sizeof(double)), 0) << k;
      EXPECT_EQ(std::memcmp(&a[k].frequency_hz, &b[k].frequency_hz, sizeof(double)), 0) << k;
    }
  };
  const run one = analyse(1, 2, 0);
  for (const unsigned threads : {2u, 8u}) {
    SCOPED_TRACE(threads);
    const run many = analyse(threads, 2, 0);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      same(many.slices[ch], one.slices[ch]);
      EXPECT_EQ(std::memcmp(&many.squares[ch], &one.squares[ch], sizeof(double)), 0);
    }
  }
  for (std::size_t ch = 0; ch < 2; ++ch) {
    SCOPED_TRACE(ch);
    const run alone = analyse(8, 1, ch);
    same(alone.slices[0], one.slices[ch]);
    EXPECT_EQ(std::memcmp(&alone.squares[0], &one.squares[ch], sizeof(double)), 0);
  }
}

sound::settings rms(double db) {
  sound::settings s{};
  s.kind = sound::calibration::rms;
  s.level_db = db;
  return s;
}
sound::settings full_scale(double db) {
  sound::settings s{};
  s.kind = sound::calibration::full_scale;
  s.level_db = db;
  return s;
}

TEST(Analysis, Calibrations) {
  // 1005 Hz on a bin (rate 32768, frame 32768 at a resolution of 1 Hz).
  const double rate = 32768.0;
  struct row {
    double amplitude;
    sound::settings how;
    double level; // of the component at 1005 Hz
  };
  const row rows[] = {
      // A full-scale sine is at the stated level; a tenth of it 20 dB lower.
      {0.99, full_scale(100.0), 100.0 + 20.0 * std::log10(0.99)},
      {0.1, full_scale(100.0), 80.0},
      // The sine's RMS level is the stated one, whatever its amplitude.
      {0.1, rms(70.0), 70.0},
      {0.001, rms(-5.0), -5.0},
  };
  for (const row &r : rows) {
    auto how = r.how;
    how.resolution_hz = 1.0;
    const auto res = analysed(sine(1005.0, r.amplitude, rate, 32768 * 4), 1, rate, how);
    ASSERT_EQ(res.analysed.size(), 1u);
    const auto &c = res.analysed[0];
    std::size_t at = c.frequency_hz.size();
    for (std::size_t k = 0; k < c.frequency_hz.size(); ++k)
      if (std::fabs(c.frequency_hz[k] - 1005.0) < 1e-6) at = k;
    ASSERT_LT(at, c.frequency_hz.size());
    EXPECT_NEAR(c.level_db[at], r.level, 1e-9);
    // Nothing else within 100 dB: the sine on a bin leaks no further.
    EXPECT_EQ(c.frequency_hz.size(), 1u);
  }
}

TEST(Analysis, SlicesFarBelowTheStrongestAreDropped) {
  // A 1005 Hz sine and a 10005 Hz one 90 dB (kept) or 110 dB (dropped)
  // weaker, both on bins.
  const double rate = 32768.0;
  for (const double below : {90.0, 110.0}) {
    auto x = sine(1005.0, 0.5, rate, 32768 * 2);
    const auto y = sine(10005.0, 0.5 * std::pow(10.0, -below / 20.0), rate, x.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
    auto how = full_scale(90.0);
    how.resolution_hz = 1.0;
    const auto c = analysed(x, 1, rate, how).analysed[0];
    bool has_10k = false;
    for (double f : c.frequency_hz) has_10k = has_10k || std::fabs(f - 10005.0) < 1.0;
    EXPECT_EQ(has_10k, below < sound::DROP_BELOW_DB) << below;
  }
}

TEST(Analysis, ChannelsAreAnalysedApartAndTheRmsLevelStatesTheLoudest) {
  // Channel 1 at amplitude 0.2, channel 2 at 0.1: mean squares 0.02 and
  // 0.005.  At an RMS level of 70 dB: the loudest channel has it and the
  // other is 6.02 dB lower; pooled, the mean square (0.02 + 0.005) / 2 =
  // 0.0125 has it; each alone, both are at 70 dB.
  const double rate = 32768.0;
  const auto a = sine(1005.0, 0.2, rate, 32768 * 2);
  const auto b = sine(1005.0, 0.1, rate, a.size());
  std::vector<double> x;
  for (std::size_t i = 0; i < a.size(); ++i) x.insert(x.end(), {a[i], b[i]});
  struct row {
    sound::rms_channels rule;
    double first, second;
  };
  const row rows[] = {
      {sound::rms_channels::loudest, 70.0, 70.0 - 10.0 * std::log10(4.0)},
      {sound::rms_channels::pooled, 70.0 + 10.0 * std::log10(0.02 / 0.0125),
       70.0 + 10.0 * std::log10(0.005 / 0.0125)},
      {sound::rms_channels::each, 70.0, 70.0},
  };
  for (const row &r : rows) {
    auto how = rms(70.0);
    how.resolution_hz = 1.0;
    how.channels_rule = r.rule;
    const auto res = analysed(x, 2, rate, how);
    ASSERT_EQ(res.analysed.size(), 2u);
    EXPECT_NEAR(res.analysed[0].level_db[0], r.first, 1e-9);
    EXPECT_NEAR(res.analysed[1].level_db[0], r.second, 1e-9);
    EXPECT_NEAR(res.analysed[1].rms_level_db, r.second, 1e-9);
  }
  // One channel chosen: its own RMS is the stated level.
  auto how = rms(70.0);
  how.resolution_hz = 1.0;
  how.channel = 2;
  const auto two = analysed(x, 2, rate, how);
  ASSERT_EQ(two.analysed.size(), 1u);
  EXPECT_EQ(two.analysed[0].channel, 2u);
  EXPECT_NEAR(two.analysed[0].level_db[0], 70.0, 1e-9);
}

TEST(Analysis, StartAndDurationChooseTheStretch) {
  // Silence for one second, then the sine: from 1 s on it is all there is.
  const double rate = 16000.0;
  std::vector<double> x(16000, 0.0);
  const auto s = sine(1000.0, 0.5, rate, 16384 * 2);
  x.insert(x.end(), s.begin(), s.end());
  auto how = full_scale(100.0);
  how.start_s = 1.0;
  how.duration_s = 16384.0 * 2 / rate;
  const auto r = analysed(x, 1, rate, how);
  EXPECT_EQ(r.first, 16000u);
  EXPECT_EQ(r.count, 32768u);
  EXPECT_EQ(r.frames, 3u);
  EXPECT_NEAR(r.analysed[0].rms_level_db, 100.0 + 10.0 * std::log10(0.125 / 0.5), 1e-9);
}

TEST(Analysis, Refusals) {
  const double rate = 32000.0;
  const auto one = sine(1000.0, 0.5, rate, 40000);
  std::vector<double> with_nan(2 * one.size(), 0.25);
  with_nan[2 * 16000 + 1] = std::nan(""); // channel 2 of sample frame 16000, at 0.5 s
  auto how = full_scale(100.0);
  auto late = how;
  late.start_s = 2.0;
  auto long_stretch = how;
  long_stretch.duration_s = 1.3;
  auto no_sample = how;
  no_sample.duration_s = 1e-6;
  auto short_stretch = how;
  short_stretch.duration_s = 0.005;
  auto third = how;
  third.channel = 3;
  auto fine = how;
  fine.resolution_hz = 0.05;
  auto negative = how;
  negative.start_s = -1.0;
  auto endless = how;
  endless.level_db = INFINITY;
  struct row {
    std::vector<double> samples;
    std::size_t channels;
    sound::settings how;
    std::string message;
  };
  const std::vector<row> rows = {
      {with_nan, 2, how,
       "the samples: channel 2, at 0.5 s (sample frame 16000): a sample is not a finite number "
       "(nan)"},
      {one, 1, late, "the samples: the start at 2 s is not before the end of the sound at 1.25 s"},
      {one, 1, long_stretch,
       "the samples: the stretch of 1.3 s from 0 s ends after the end of the sound at 1.25 s"},
      {one, 1, no_sample, "the samples: the stretch of 1e-06 s from 0 s holds no sample"},
      {one, 1, short_stretch,
       "the samples: the stretch of 0.005 s (160 samples) is shorter than the shortest analysed, "
       "256 samples (0.008 s at 32000 Hz); choose a longer stretch, or pad the sound with "
       "silence to that length and state its level with the full-scale calibration"},
      {one, 1, third, "the samples: channel 3 asked for, but the sound has 1 channel"},
      {one, 1, fine, "the samples: the resolution 0.05 Hz is outside 0.1 to 10 Hz"},
      {one, 1, negative, "the samples: the start -1 s is not a time from 0 on"},
      {one, 1, endless, "the samples: the calibration level inf dB is not a finite number"},
      {std::vector<double>(40000, 0.0), 1, rms(60.0),
       "the samples: channel 1 is silent from 0 s for 1.25 s: no component"},
      {std::vector<double>(40000, 0.0), 1, how,
       "the samples: channel 1 is silent from 0 s for 1.25 s: no component"},
      // A constant is its mean: silent too.
      {std::vector<double>(40000, 0.25), 1, how,
       "the samples: channel 1 is silent from 0 s for 1.25 s: no component"},
      {{}, 1, how, "the samples: the sound holds no sample"},
      // Finite samples whose squares overflow.
      {std::vector<double>(40000, 1e200), 1, how,
       "the samples: channel 1: the samples are too large, their power is beyond the range of "
       "double precision"},
  };
  for (const row &r : rows) EXPECT_EQ(refusal(r.samples, r.channels, rate, r.how), r.message);
}

TEST(Analysis, Warnings) {
  // 22050 Hz: a warning for the rate; a sample at -1.0 and two at 0.99997
  // (32767 / 32768) in channel 1, from 0.5 s on, are at full scale.
  const double rate = 22050.0;
  auto x = sine(1000.0, 0.5, rate, 44100);
  x[11025] = -1.0;
  x[20000] = 32767.0 / 32768.0;
  x[20001] = 32767.0 / 32768.0;
  x[30000] = 32766.0 / 32768.0; // one step below: not at full scale
  const auto r = analysed(x, 1, rate, full_scale(90.0));
  const std::vector<std::string> expected = {
      "the samples: warning: the sample rate is 22050 Hz, below 36 kHz: nothing above 11025 Hz "
      "is represented",
      "the samples: warning: channel 1: 3 samples at full scale, the first at 0.5 s: the "
      "recording may clip"};
  EXPECT_EQ(r.warnings, expected);
  EXPECT_TRUE(
      analysed(sine(1000.0, 0.5, 48000.0, 96000), 1, 48000.0, full_scale(90.0)).warnings.empty());
}

} // namespace
