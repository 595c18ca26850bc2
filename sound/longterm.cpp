// The long-term power spectrum (Welch's average of Hann-windowed frames
// with 50 % overlap, by Eigen's FFT in double precision) and its 10 Hz
// slices.
#include "sound/longterm.hpp"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace sound {

struct spectrum::fft {
  Eigen::FFT<double> engine;
};

std::size_t frame_length(double sample_rate_hz, double resolution_hz) {
  std::size_t n = 16;
  while (sample_rate_hz / static_cast<double>(n) > resolution_hz) {
    if (n >= LONGEST_FRAME) return 0;
    n *= 2;
  }
  return n;
}

spectrum::spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame)
    : rate_(sample_rate_hz), channels_(channels), frame_(frame), window_(frame), state_(channels),
      work_(frame), bins_(frame / 2 + 1), fft_(std::make_unique<fft>()) {
  if (frame < 16 || (frame & (frame - 1)) != 0)
    throw std::invalid_argument("spectrum: the frame length must be a power of two from 16");
  if (channels == 0) throw std::invalid_argument("spectrum: no channel");
  // The periodic Hann window.
  for (std::size_t n = 0; n < frame; ++n) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) /
                                          static_cast<double>(frame));
    window_[n] = w;
    window_energy_ += w * w;
  }
  for (channel_state &c : state_) {
    c.buffer.assign(frame, 0.0);
    c.power.assign(frame / 2 + 1, 0.0);
  }
  fft_->engine.SetFlag(Eigen::FFT<double>::HalfSpectrum);
}

spectrum::~spectrum() = default;

void spectrum::transform(channel_state &c) {
  for (std::size_t n = 0; n < frame_; ++n) work_[n] = c.buffer[n] * window_[n];
  fft_->engine.fwd(bins_.data(), work_.data(), static_cast<Eigen::Index>(frame_));
  for (std::size_t j = 0; j < c.power.size(); ++j) c.power[j] += std::norm(bins_[j]);
  // The second half begins the next frame.
  std::copy(c.buffer.begin() + static_cast<std::ptrdiff_t>(frame_ / 2), c.buffer.end(),
            c.buffer.begin());
  c.filled = frame_ / 2;
}

void spectrum::add(std::span<const double> interleaved) {
  if (interleaved.size() % channels_ != 0)
    throw std::invalid_argument("spectrum: a block of samples is not a whole number of frames");
  const std::size_t count = interleaved.size() / channels_;
  for (std::size_t i = 0; i < count; ++i) {
    const double *row = interleaved.data() + i * channels_;
    for (std::size_t ch = 0; ch < channels_; ++ch) {
      const double x = row[ch];
      if (!std::isfinite(x)) throw nonfinite_sample{ch, samples_};
      channel_state &c = state_[ch];
      c.squares += x * x;
      if (std::fabs(x) >= FULL_SCALE) {
        if (c.full == 0) c.first_full = samples_;
        ++c.full;
      }
      c.buffer[c.filled++] = x;
    }
    ++samples_;
    if (state_[0].filled == frame_) {
      for (channel_state &c : state_) transform(c);
      ++frames_;
    }
  }
}

double spectrum::bin_power(std::size_t channel, std::size_t j) const {
  if (frames_ == 0) return 0.0;
  // Parseval: the squares of a windowed frame sum to (1 / N) times the sum
  // of |X_j|^2 over all N bins; divided by the window's energy that is the
  // frame's mean square.  The bins between 0 and N / 2 stand for their
  // mirror images too.
  const double one_sided = (j == 0 || j == frame_ / 2) ? 1.0 : 2.0;
  return state_[channel].power[j] * one_sided /
         (static_cast<double>(frames_) * static_cast<double>(frame_) * window_energy_);
}

std::vector<slice> spectrum::slices(std::size_t channel) const {
  std::vector<slice> out;
  if (frames_ == 0) return out;
  const double bin_hz = rate_ / static_cast<double>(frame_);
  std::size_t j = 1;
  const std::size_t last = frame_ / 2;
  // The first bin at or above 20 Hz.
  while (j <= last && static_cast<double>(j) * bin_hz < SLICE_LOW_HZ) ++j;
  for (std::size_t k = 0; k < SLICES && j <= last; ++k) {
    const double top = SLICE_LOW_HZ + SLICE_WIDTH_HZ * static_cast<double>(k + 1);
    double power = 0.0;
    double moment = 0.0;
    for (; j <= last; ++j) {
      const double f = static_cast<double>(j) * bin_hz;
      if (!(f < top)) break;
      const double p = bin_power(channel, j);
      power += p;
      moment += p * f;
    }
    if (power > 0.0) out.push_back(slice{moment / power, power});
  }
  return out;
}

} // namespace sound
