// The sound analysis through the library, on files the tests write: sums
// of sinusoids against the same sinusoids given as tones, band noise
// against the white band, the same bits from FLAC as from WAV, and the
// refusals of files.
#include "sonabrik/sonabrik.hpp"
#include "tests/sound/write.hpp"
#include "tests/support/capture.hpp"

#include "tests/support/signals.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

struct sine_case {
  const char *name;
  std::vector<double> hz, level_db;
};

// Frequencies from 50 to 15000 Hz; at 48 kHz with frames of 32768 a bin is
// 1.46484375 Hz, and 1464.84375 Hz (bin 1000) and 7324.21875 Hz (bin 5000)
// fall on bins, the others between them.
const std::vector<sine_case> SINE_CASES = {
    {"low", {50.0}, {60.0}},
    {"high", {15000.0}, {60.0}},
    {"on_bins", {1464.84375, 7324.21875}, {65.0, 55.0}},
    {"spread",
     {50.0, 123.4, 1000.0, 1464.84375, 4005.0, 9876.5, 15000.0},
     {60.0, 55.0, 65.0, 50.0, 58.0, 45.0, 52.0}},
};

const std::vector<sound_format> FORMATS = {sound_format::WAV_16, sound_format::WAV_FLOAT,
                                           sound_format::FLAC_16};
const char *format_name(sound_format f) {
  switch (f) {
  case sound_format::WAV_16:
    return "wav16";
  case sound_format::WAV_FLOAT:
    return "wavfloat";
  case sound_format::FLAC_16:
    return "flac";
  case sound_format::AIFF_24:
    return "aiff24";
  }
  return "?";
}

TEST(SoundFile, SinesMatchTheirTonesWithEitherCalibration) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const double rate = 48000.0;
  // A full-scale sinusoid is 75 dB SPL: a 60 dB sine has the peak
  // 10^(-15 / 20) = 0.178, and the seven sines of "spread" add up to at
  // most 0.89.  (With much smaller peaks the 16-bit files' quantization
  // noise, which is part of their sound, shows within 60 dB of the peak:
  // at 90 dB a 50 dB sine at 2500.7 Hz differs from its tone by 0.08 dB at
  // 5 kHz for that reason alone.)
  const double full_scale_db = 75.0;
  double worst = 0.0;
  for (const sine_case &c : SINE_CASES) {
    std::vector<double> amplitude;
    for (const double l : c.level_db)
      amplitude.push_back(std::pow(10.0, (l - full_scale_db) / 20.0));
    const auto x = sum_of_sines(c.hz, amplitude, rate, 4 * 48000);
    const auto tones = sonabrik::excitation_pattern(sonabrik::tones(c.hz, c.level_db));
    for (const sound_format f : FORMATS) {
      const std::string path = dir.file(std::string(c.name) + "." + format_name(f));
      write_sound(path, f, x, 1, 48000);
      // The RMS level of a sum of sinusoids of different frequencies is the
      // power sum of their levels.
      for (const sonabrik::calibration cal :
           {sonabrik::calibration{sonabrik::calibration::full_scale, full_scale_db},
            sonabrik::calibration{sonabrik::calibration::rms, power_sum_db(c.level_db)}}) {
        const auto a = sonabrik::analyse_sound_file(path, cal);
        ASSERT_EQ(a.analysed.size(), 1u);
        EXPECT_TRUE(a.warnings.empty()) << a.warnings[0];
        const auto p = sonabrik::excitation_pattern(a.analysed[0].components);
        const double d = largest_difference(p, tones, 60.0);
        EXPECT_LE(d, 0.05) << c.name << " " << format_name(f) << " calibration " << cal.kind;
        worst = std::max(worst, d);
      }
    }
  }
  std::printf("sums of sinusoids: largest difference within 60 dB of the peak %.4f dB\n", worst);
}

TEST(SoundFile, FlacAndWavOfTheSameSamplesGiveTheSameBits) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const std::vector<double> hz{440.0, 3001.0}, amplitude{0.3, 0.1};
  auto x = sum_of_sines(hz, amplitude, 44100.0, 2 * 3 * 44100);
  // Two channels: the second at half the first.
  for (std::size_t i = 1; i < x.size(); i += 2) x[i] = 0.5 * x[i - 1];
  write_sound(dir.file("a.wav"), sound_format::WAV_16, x, 2, 44100);
  write_sound(dir.file("a.flac"), sound_format::FLAC_16, x, 2, 44100);
  const sonabrik::calibration cal{sonabrik::calibration::rms, 70.0};
  const auto w = sonabrik::analyse_sound_file(dir.file("a.wav"), cal);
  const auto f = sonabrik::analyse_sound_file(dir.file("a.flac"), cal);
  ASSERT_EQ(w.analysed.size(), 2u);
  ASSERT_EQ(f.analysed.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    EXPECT_EQ(w.analysed[c].components.frequency_hz, f.analysed[c].components.frequency_hz);
    EXPECT_EQ(w.analysed[c].components.level_db, f.analysed[c].components.level_db);
  }
  // A stretch, reached by seeking in either format.
  sonabrik::sound_options stretch;
  stretch.start_s = 0.5;
  stretch.duration_s = 2.0;
  const auto ws = sonabrik::analyse_sound_file(dir.file("a.wav"), cal, stretch);
  const auto fs = sonabrik::analyse_sound_file(dir.file("a.flac"), cal, stretch);
  EXPECT_EQ(ws.start_s, 0.5);
  EXPECT_EQ(ws.duration_s, 2.0);
  EXPECT_EQ(ws.analysed[1].components.level_db, fs.analysed[1].components.level_db);
  EXPECT_NE(ws.analysed[1].components.level_db, w.analysed[1].components.level_db);
  // The channels keep their difference: 6.02 dB.
  EXPECT_NEAR(w.analysed[0].rms_level_db - w.analysed[1].rms_level_db, 20.0 * std::log10(2.0),
              1e-3);
  // And the samples in memory, as read from the file, give the same bits
  // again: integer / 32768.
  std::vector<double> q(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) q[i] = std::round(x[i] * 32768.0) / 32768.0;
  const auto m = sonabrik::analyse_samples(q, 2, 44100.0, cal);
  EXPECT_EQ(m.analysed[1].components.level_db, w.analysed[1].components.level_db);
}

TEST(SoundFile, BandNoiseMatchesTheWhiteBand) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  // 100 to 1000 Hz at the spectrum level 30 dB: 30 + 10 log10(900) = 59.54
  // dB in all.
  const double lo = 100.0, hi = 1000.0, spectrum_level = 30.0;
  const auto white =
      sonabrik::excitation_pattern(sonabrik::white_band(lo, hi, spectrum_level).components);
  const sonabrik::calibration cal{sonabrik::calibration::rms,
                                  spectrum_level + 10.0 * std::log10(hi - lo)};
  const auto x = band_noise(lo, hi, 48000.0, 20 * 48000, 19);
  write_sound(dir.file("noise.wav"), sound_format::WAV_FLOAT, x, 1, 48000);
  double at_20 = 0.0;
  for (const double seconds : {2.0, 5.0, 20.0}) {
    sonabrik::sound_options o;
    o.duration_s = seconds;
    const auto a = sonabrik::analyse_sound_file(dir.file("noise.wav"), cal, o);
    const double d =
        largest_difference(sonabrik::excitation_pattern(a.analysed[0].components), white, 30.0);
    std::printf("band noise %g to %g Hz, %g s: largest difference within 30 dB of the peak "
                "%.3f dB\n",
                lo, hi, seconds, d);
    RecordProperty("noise_" + std::to_string(static_cast<int>(seconds)) + "s_db",
                   std::to_string(d));
    if (seconds == 20.0) at_20 = d;
  }
  EXPECT_LE(at_20, 0.5);
}

TEST(SoundFile, Refusals) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  write_bytes(dir.file("text.wav"), "this is not a sound\n");
  const std::vector<double> silence(48000, 0.0);
  write_sound(dir.file("silence.wav"), sound_format::WAV_16, silence, 1, 48000);
  const sonabrik::calibration cal{sonabrik::calibration::full_scale, 100.0};
  struct row {
    std::string path;
    bool file_error;
    std::string starts; // the message's start
  };
  const std::vector<row> rows = {
      {dir.file("missing.wav"), true,
       dir.file("missing.wav") + ": cannot open the sound file: No such file or directory"},
      {dir.path, true, dir.path + ": cannot read the sound file: Is a directory"},
      {dir.file("text.wav"), true, dir.file("text.wav") + ": cannot decode the sound file: "},
      {dir.file("silence.wav"), false,
       dir.file("silence.wav") + ": channel 1 is silent from 0 s for 1 s: no component"},
  };
  for (const row &r : rows) {
    try {
      sonabrik::analyse_sound_file(r.path, cal);
      ADD_FAILURE() << r.path << ": no error";
    } catch (const sonabrik::file_error &e) {
      EXPECT_TRUE(r.file_error) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, r.starts.size()), r.starts);
    } catch (const sonabrik::error &e) {
      EXPECT_FALSE(r.file_error) << e.what();
      EXPECT_EQ(std::string(e.what()).substr(0, r.starts.size()), r.starts);
    }
  }
  // Channels are counted from 1 in the interface.
  sonabrik::sound_options zero;
  zero.channel = 0;
  EXPECT_THROW(sonabrik::analyse_samples(silence, 1, 48000.0, cal, zero), sonabrik::error);
}

TEST(SoundFile, AnyFormatLibsndfileReads) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  // A 24-bit AIFF at 96 kHz: the frame is 65536 samples (1.46 Hz).
  temp_dir dir;
  const std::vector<double> hz{2000.0}, amplitude{0.5};
  write_sound(dir.file("a.aiff"), sound_format::AIFF_24,
              sum_of_sines(hz, amplitude, 96000.0, 96000 * 2), 1, 96000);
  const auto a = sonabrik::analyse_sound_file(
      dir.file("a.aiff"), sonabrik::calibration{sonabrik::calibration::full_scale, 80.0});
  EXPECT_EQ(a.frame_length, 65536u);
  EXPECT_EQ(a.sample_rate_hz, 96000.0);
  // Peak 0.5 of full scale: 80 - 6.02 dB in all.
  EXPECT_NEAR(a.analysed[0].rms_level_db, 80.0 + 20.0 * std::log10(0.5), 1e-3);
}

} // namespace
