// The long-term power spectrum of sampled sound, and the 10 Hz slices of it
// that become a stimulus's components.
//
// Samples arrive in blocks of any size, interleaved by channel; each channel
// is cut into Hann-windowed frames of a power-of-two length with 50 %
// overlap, and the power of every frame's bins is summed.  At the end the
// averaged one-sided power spectrum is summed in slices 10 Hz wide from 20
// to 18000 Hz; each slice's power and its power-weighted mean frequency
// become one component.  Only a frame and the summed spectrum are held per
// channel, so memory does not grow with the length of the sound.
//
// Reading files is left to soundfile.cpp, the calibration and the messages
// to analysis.cpp; nothing here knows about files or dB SPL.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sound {

// The slices: [20 + 10 k, 30 + 10 k) Hz for k = 0 .. 1797.
inline constexpr double SLICE_LOW_HZ = 20.0;
inline constexpr double SLICE_HIGH_HZ = 18000.0;
inline constexpr double SLICE_WIDTH_HZ = 10.0;
inline constexpr std::size_t SLICES = 1798;

// The frame length, from the resolution: the shortest power of two whose
// bin width (sample rate / length) is at most the resolution in Hz.
inline constexpr double DEFAULT_RESOLUTION_HZ = 1.5;
inline constexpr double FINEST_RESOLUTION_HZ = 0.1;
inline constexpr double COARSEST_RESOLUTION_HZ = 10.0;
inline constexpr std::size_t LONGEST_FRAME = std::size_t{1} << 22;
// 0 when that frame would be longer than LONGEST_FRAME.
std::size_t frame_length(double sample_rate_hz, double resolution_hz);

// A sample that is not a finite number: the channel (0-based) and its
// index from the first sample given.
struct nonfinite_sample {
  std::size_t channel;
  std::uint64_t index;
};

// One slice that holds power: its power (mean square, in the samples'
// units squared) and the power-weighted mean frequency of its bins.
struct slice {
  double frequency_hz;
  double power;
};

class spectrum {
public:
  // `channels` interleaved channels at `sample_rate_hz`, frames of
  // `frame` samples (a power of two, at least 16).
  spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame);
  ~spectrum();
  spectrum(const spectrum &) = delete;
  spectrum &operator=(const spectrum &) = delete;

  // Adds samples: whole sample frames, channel after channel.  Throws
  // nonfinite_sample at the first sample that is not finite.
  void add(std::span<const double> interleaved);

  std::size_t channels() const { return channels_; }
  std::size_t frame() const { return frame_; }
  // Sample frames given so far, and the analysis frames (per channel)
  // complete among them.
  std::uint64_t samples() const { return samples_; }
  std::uint64_t frames() const { return frames_; }
  // The sum of the squares of a channel's samples.
  double sum_of_squares(std::size_t channel) const { return state_[channel].squares; }
  // Samples of a channel at full scale (|x| >= FULL_SCALE), and the index
  // of the first.
  std::uint64_t at_full_scale(std::size_t channel) const { return state_[channel].full; }
  std::uint64_t first_at_full_scale(std::size_t channel) const {
    return state_[channel].first_full;
  }

  // The averaged one-sided power of bin j (0 .. frame / 2), in mean square:
  // over all bins the powers add up to the windowed mean square.
  double bin_power(std::size_t channel, std::size_t j) const;
  // The slices of a channel that hold power, in ascending frequency; with
  // no complete frame, none.
  std::vector<slice> slices(std::size_t channel) const;

private:
  struct channel_state {
    std::vector<double> buffer; // the samples of the frame being filled
    std::size_t filled = 0;
    std::vector<double> power; // summed |X_j|^2 over the frames
    double squares = 0.0;
    std::uint64_t full = 0;
    std::uint64_t first_full = 0;
  };
  void transform(channel_state &c);

  double rate_;
  std::size_t channels_;
  std::size_t frame_;
  std::uint64_t samples_ = 0;
  std::uint64_t frames_ = 0;
  std::vector<double> window_;
  double window_energy_ = 0.0; // the sum of the window's squares
  std::vector<channel_state> state_;
  std::vector<double> work_;
  std::vector<std::complex<double>> bins_;
  struct fft;
  std::unique_ptr<fft> fft_;
};

// A sample is at full scale from the largest positive 16-bit value on.
inline constexpr double FULL_SCALE = 1.0 - 1.0 / 32768.0;

} // namespace sound
