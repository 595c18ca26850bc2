/*
 * Makes the test signals and writes them to disk through libsndfile. The two generators return one
 * channel of samples each and keep no state between calls: the sinusoids take fixed phases, and
 * the noise draws from a generator seeded on each call, so the same arguments repeat the same
 * signal. A caller interleaves channels itself, then hands the samples to the writer, which picks
 * the container and scales, rounds and clips for the integer formats. Failures to open or to write
 * in full are thrown.
 */
#include "tests/sound/write.hpp"

#include <sndfile.h>
#include <unsupported/Eigen/FFT>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>

void write_sound(const std::string &path, sound_format format, std::span<const double> samples,
                 int channels, int sample_rate) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  // 0 stands for the float format and selects the path without scaling, rounding or clipping.
  int bits = 16;
  switch (format) {
  case sound_format::WAV_16:
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    break;
  case sound_format::WAV_FLOAT:
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    bits = 0;
    break;
  case sound_format::FLAC_16:
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    break;
  case sound_format::AIFF_24:
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
    bits = 24;
    break;
  }
  SNDFILE *f = sf_open(path.c_str(), SFM_WRITE, &info);
  // With no handle to ask, sf_strerror(nullptr) gives the reason of the failed open.
  if (f == nullptr) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
  sf_count_t written = 0;
  // libsndfile counts frames, one sample per channel; `channels` must be above zero.
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
  if (bits == 0) {
    std::vector<float> v(samples.begin(), samples.end());
    written = sf_writef_float(f, v.data(), frames);
  } else {
    // Integers in the top bits of an int, as libsndfile takes them.
    const double scale = std::ldexp(1.0, bits - 1);
    // The positive end is one step short: at 16 bits, 1.0 scales to 32768 and is clipped to 32767,
    // while -1.0 stays -32768.
    const double top = scale - 1.0;
    std::vector<int> v(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const double q = std::clamp(std::round(samples[i] * scale), -scale, top);
      // At 16 bits the factor is 65536: 0.5 becomes 16384, then 1073741824, and -32768 lands
      // exactly on the lowest int.
      v[i] = static_cast<int>(q) * (1 << (32 - bits));
    }
    written = sf_writef_int(f, v.data(), frames);
  }
  // Closed before the check, so the handle is released when the throw follows too.
  sf_close(f);
  if (written != frames) throw std::runtime_error(path + ": short write");
}

std::vector<double> sum_of_sines(std::span<const double> hz, std::span<const double> amplitude,
                                 double rate, std::size_t n) {
  std::vector<double> x(n, 0.0);
  for (std::size_t k = 0; k < hz.size(); ++k) {
    // Radians: 0.7, 1.4, 3.5 for the first three sinusoids.
    const double phase = 0.7 * static_cast<double>(k * k + 1);
    for (std::size_t i = 0; i < n; ++i)
      x[i] += amplitude[k] *
              std::sin(2.0 * std::numbers::pi * hz[k] * static_cast<double>(i) / rate + phase);
  }
  return x;
}

std::vector<double> band_noise(double lo, double hi, double rate, std::size_t n,
                               std::uint64_t seed) {
  std::mt19937_64 random(seed);
  // Box and Muller's normal deviates from the generator's own bits, the
  // same with every standard library.
  const auto uniform = [&] { return (static_cast<double>(random() >> 11) + 0.5) * 0x1p-53; };
  std::vector<std::complex<double>> bins(n / 2 + 1, 0.0);
  // Bin 0 stays zero, so the noise has no mean.
  for (std::size_t j = 1; j < bins.size(); ++j) {
    // Drawn before the band test, so that bin j gets the same pair whatever lo and hi are.
    const double u = uniform(), v = uniform();
    const double f = static_cast<double>(j) * rate / static_cast<double>(n);
    if (f < lo || f >= hi) continue;
    const double r = std::sqrt(-2.0 * std::log(u));
    bins[j] = std::polar(r, 2.0 * std::numbers::pi * v);
  }
  Eigen::FFT<double> fft;
  fft.SetFlag(Eigen::FFT<double>::HalfSpectrum);
  std::vector<double> x(n);
  fft.inv(x.data(), bins.data(), static_cast<Eigen::Index>(n));
  double squares = 0.0;
  for (const double s : x) squares += s * s;
  // The band must hold at least one bin, or the sum of squares is zero.
  const double scale = 0.1 / std::sqrt(squares / static_cast<double>(n));
  for (double &s : x) s *= scale;
  return x;
}
