// The long-term power spectrum (Hann-windowed frames inside the stretch,
// by Eigen's FFT in double precision, each frame carrying its share of the
// samples' power, each bin's power at its reassigned frequency) and its
// 10 Hz slices.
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

std::size_t frame_for(std::uint64_t count, std::size_t frame) {
  if (count >= frame) return frame;
  if (count < SHORTEST_FRAME) return 0;
  std::size_t n = SHORTEST_FRAME;
  while (2 * static_cast<std::uint64_t>(n) <= count) n *= 2;
  return n;
}

frame_grid::frame_grid(std::uint64_t count, std::size_t frame)
    : count(count), frames(1), frame(frame) {
  if (frame == 0 || count < frame)
    throw std::invalid_argument("frame_grid: the stretch is shorter than a frame");
  const std::uint64_t hop = frame / 2;
  if (count > frame) frames = (count - frame + hop - 1) / hop + 1;
}

std::uint64_t frame_grid::start(std::uint64_t f) const {
  if (frames == 1) return 0;
  // f (count - frame) / (frames - 1), rounded to the nearest sample.
  const std::uint64_t span = count - frame, d = frames - 1;
  const std::uint64_t q = span / d, r = span % d;
  return f * q + (2 * f * r + d) / (2 * d);
}

spectrum::spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame,
                   std::uint64_t count, std::span<const double> mean)
    : rate_(sample_rate_hz), channels_(channels), grid_(count, frame),
      mean_(mean.begin(), mean.end()), window_(frame), slope_(frame), state_(channels),
      work_(frame), bins_(frame / 2 + 1), slope_bins_(frame / 2 + 1),
      fft_(std::make_unique<fft>()) {
  if (frame < 16 || (frame & (frame - 1)) != 0)
    throw std::invalid_argument("spectrum: the frame length must be a power of two from 16");
  if (channels == 0) throw std::invalid_argument("spectrum: no channel");
  if (mean_.size() != channels) throw std::invalid_argument("spectrum: one mean per channel");
  // The periodic Hann window and its derivative (per sample).
  const double n_frame = static_cast<double>(frame);
  for (std::size_t n = 0; n < frame; ++n) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(n) / n_frame;
    window_[n] = 0.5 - 0.5 * std::cos(phase);
    slope_[n] = std::numbers::pi / n_frame * std::sin(phase);
  }
  for (channel_state &c : state_) {
    c.power.assign(SLICES, 0.0);
    c.moment.assign(SLICES, 0.0);
  }
  fft_->engine.SetFlag(Eigen::FFT<double>::HalfSpectrum);
}

spectrum::~spectrum() = default;

double spectrum::bytes(std::size_t frame, std::size_t channels) {
  const double n = static_cast<double>(frame);
  // window, slope, work; two half spectra of complex bins; the transform's
  // own tables, about as much again.
  const double tables = 3.0 * 8.0 * n + 2.0 * 16.0 * (n / 2.0 + 1.0) + 16.0 * n;
  // A frame of samples (grown up to twice as it arrives), the open frames'
  // shares, the slices' power and moment.
  const double channel = 2.0 * 8.0 * n + 2.0 * 8.0 * static_cast<double>(SLICES) + 64.0;
  return tables + static_cast<double>(channels) * channel;
}

void spectrum::restart(std::span<const double> mean) {
  if (mean.size() != channels_) throw std::invalid_argument("spectrum: one mean per channel");
  mean_.assign(mean.begin(), mean.end());
  samples_ = 0;
  next_ = 0;
  for (channel_state &c : state_) {
    c.buffer.clear();
    c.owned.clear();
    std::fill(c.power.begin(), c.power.end(), 0.0);
    std::fill(c.moment.begin(), c.moment.end(), 0.0);
    c.squares = 0.0;
  }
}

void spectrum::transform(channel_state &c, double owned) {
  const std::size_t n_frame = grid_.frame;
  double energy = 0.0;
  for (std::size_t n = 0; n < n_frame; ++n) {
    work_[n] = c.buffer[n] * window_[n];
    energy += work_[n] * work_[n];
  }
  if (!(energy > 0.0) || !(owned > 0.0)) return;
  fft_->engine.fwd(bins_.data(), work_.data(), static_cast<Eigen::Index>(n_frame));
  for (std::size_t n = 0; n < n_frame; ++n) work_[n] = c.buffer[n] * slope_[n];
  fft_->engine.fwd(slope_bins_.data(), work_.data(), static_cast<Eigen::Index>(n_frame));
  // Parseval: over all N bins |X_j|^2 sums to N times the windowed
  // frame's energy; the bins from 1 to N / 2 - 1 stand for their mirror
  // images too.  The frame's spectrum is scaled to carry `owned`, as a
  // mean square over the stretch.
  const double scale =
      owned / (static_cast<double>(grid_.count) * static_cast<double>(n_frame) * energy);
  const double bin_hz = rate_ / static_cast<double>(n_frame);
  const std::size_t last = n_frame / 2;
  for (std::size_t j = 0; j <= last; ++j) {
    const double a = std::norm(bins_[j]);
    if (!(a > 0.0)) continue;
    const double p = a * ((j == 0 || j == last) ? 1.0 : 2.0) * scale;
    // The instantaneous frequency: the bin's, less Im(X_dw conj(X_w)) /
    // |X_w|^2 radians per sample.
    const double shift = (slope_bins_[j] * std::conj(bins_[j])).imag() / a;
    const double f = static_cast<double>(j) * bin_hz - shift * rate_ / (2.0 * std::numbers::pi);
    if (!(f >= SLICE_LOW_HZ && f < SLICE_HIGH_HZ)) continue;
    const auto k =
        std::min(static_cast<std::size_t>((f - SLICE_LOW_HZ) / SLICE_WIDTH_HZ), SLICES - 1);
    c.power[k] += p;
    c.moment[k] += p * f;
  }
}

void spectrum::add(std::span<const double> interleaved) {
  if (interleaved.size() % channels_ != 0)
    throw std::invalid_argument("spectrum: a block of samples is not a whole number of frames");
  const std::size_t count = interleaved.size() / channels_;
  if (count > grid_.count - samples_)
    throw std::invalid_argument("spectrum: more samples than the stretch holds");
  const std::size_t n_frame = grid_.frame, half = n_frame / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t n = samples_;
    const double *row = interleaved.data() + i * channels_;
    // The open frames that cover sample n, and the share each takes.
    share_.clear();
    double total = 0.0;
    for (std::uint64_t g = next_; g < grid_.frames; ++g) {
      const std::uint64_t s = grid_.start(g);
      if (s > n) break;
      const auto at = static_cast<std::size_t>(n - s);
      double u = window_[at];
      if ((g == 0 && at < half) || (g + 1 == grid_.frames && at >= half)) u = 1.0;
      share_.push_back(u);
      total += u;
    }
    for (std::size_t ch = 0; ch < channels_; ++ch) {
      channel_state &c = state_[ch];
      const double x = row[ch] - mean_[ch];
      const double square = x * x;
      c.squares += square;
      if (c.owned.size() < share_.size()) c.owned.resize(share_.size(), 0.0);
      for (std::size_t k = 0; k < share_.size(); ++k) c.owned[k] += square * share_[k] / total;
      c.buffer.push_back(x);
    }
    ++samples_;
    if (next_ < grid_.frames && samples_ == grid_.start(next_) + n_frame) {
      const std::uint64_t from = grid_.start(next_);
      ++next_;
      const std::uint64_t to = next_ < grid_.frames ? grid_.start(next_) : samples_;
      for (channel_state &c : state_) {
        transform(c, c.owned.empty() ? 0.0 : c.owned.front());
        if (!c.owned.empty()) c.owned.erase(c.owned.begin());
        c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(to - from));
      }
    }
  }
}

double spectrum::power_in_slices(std::size_t channel) const {
  double sum = 0.0;
  for (const double p : state_[channel].power) sum += p;
  return sum;
}

std::vector<slice> spectrum::slices(std::size_t channel) const {
  std::vector<slice> out;
  const channel_state &c = state_[channel];
  for (std::size_t k = 0; k < SLICES; ++k) {
    if (!(c.power[k] > 0.0)) continue;
    // The mean of frequencies inside the slice, kept inside it: the
    // division may round a mean just below the top up onto it, where the
    // next slice begins.
    const double bottom = SLICE_LOW_HZ + SLICE_WIDTH_HZ * static_cast<double>(k);
    const double top = SLICE_LOW_HZ + SLICE_WIDTH_HZ * static_cast<double>(k + 1);
    const double mean = std::clamp(c.moment[k] / c.power[k], bottom, std::nextafter(top, bottom));
    out.push_back(slice{mean, c.power[k]});
  }
  return out;
}

} // namespace sound
