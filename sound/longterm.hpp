// The long-term power spectrum of a stretch of sampled sound, and the
// 10 Hz slices of it that become a stimulus's components.
//
// Each channel's stretch (its mean already known and taken away) is cut
// into Hann-windowed frames of a power-of-two length that lie inside it:
// the first starts at the stretch's first sample, the last ends at its last
// one, and the starts between are spread evenly, at most half a frame
// apart.  The samples' power is shared out among the frames: a sample's
// square goes to the frames that cover it in proportion to their windows
// (the first frame's window taken as 1 before its centre, the last one's
// after its centre), so every sample of the stretch counts once and with
// the same weight.  Each frame's power spectrum is scaled to carry the
// power it was given, and each bin's power is placed at the bin's
// reassigned frequency (its instantaneous frequency, from a second
// transform with the window's derivative) and summed in slices 10 Hz wide
// from 20 to 18000 Hz; each slice's power and its power-weighted mean
// frequency become one component.  Only a frame and the slices are held
// per channel, so memory does not grow with the length of the sound.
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

// A stretch shorter than the frame is analysed with the longest power of
// two that fits it; none shorter than this.
inline constexpr std::size_t SHORTEST_FRAME = 256;
// The frame for a stretch of `count` samples: `frame`, or the longest power
// of two not above `count`; 0 when `count` is below SHORTEST_FRAME.
std::size_t frame_for(std::uint64_t count, std::size_t frame);

// The frames of a stretch: `frames` of them, frame f starting at start(f).
struct frame_grid {
  frame_grid(std::uint64_t count, std::size_t frame);
  std::uint64_t start(std::uint64_t f) const;
  std::uint64_t count, frames;
  std::size_t frame;
};

// One slice that holds power: its power (mean square over the stretch, in
// the samples' units squared) and the power-weighted mean frequency of the
// power placed in it.
struct slice {
  double frequency_hz;
  double power;
};

class spectrum {
public:
  // `channels` interleaved channels at `sample_rate_hz`, a stretch of
  // `count` sample frames, frames of `frame` samples (a power of two from
  // 16, at most `count`); `mean` holds each channel's mean over the
  // stretch, taken from every sample.
  spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame, std::uint64_t count,
           std::span<const double> mean);
  ~spectrum();
  spectrum(const spectrum &) = delete;
  spectrum &operator=(const spectrum &) = delete;

  // The most a spectrum of `channels` channels in frames of `frame`
  // samples holds, in bytes: the window's tables and transforms, and each
  // channel's frame of samples and slices (which grow as samples arrive).
  static double bytes(std::size_t frame, std::size_t channels);

  // Starts the same stretch again with new means, as a spectrum made anew
  // would (the window and the transform's tables are kept).
  void restart(std::span<const double> mean);

  // Adds samples: whole sample frames, channel after channel, count of
  // them in all.  The samples must be finite.
  void add(std::span<const double> interleaved);

  std::size_t channels() const { return channels_; }
  std::size_t frame() const { return grid_.frame; }
  std::uint64_t samples() const { return samples_; }
  std::uint64_t frames() const { return grid_.frames; }
  // The sum of the squares of a channel's samples, their mean taken away.
  double sum_of_squares(std::size_t channel) const { return state_[channel].squares; }
  // The power (mean square over the stretch) placed from 20 to 18000 Hz.
  double power_in_slices(std::size_t channel) const;
  // The slices of a channel that hold power, in ascending frequency.
  std::vector<slice> slices(std::size_t channel) const;

private:
  struct channel_state {
    std::vector<double> buffer;        // samples from the open frame's start on
    std::vector<double> owned;         // the power given to the open frames
    std::vector<double> power, moment; // per slice
    double squares = 0.0;
  };
  void transform(channel_state &c, double owned);

  double rate_;
  std::size_t channels_;
  frame_grid grid_;
  std::vector<double> mean_;
  std::uint64_t samples_ = 0;
  std::uint64_t next_ = 0; // the frame to transform next
  std::vector<double> window_, slope_;
  std::vector<channel_state> state_;
  std::vector<double> work_, share_;
  std::vector<std::complex<double>> bins_, slope_bins_;
  struct fft;
  std::unique_ptr<fft> fft_;
};

// A sample is at full scale from the largest positive 16-bit value on.
inline constexpr double FULL_SCALE = 1.0 - 1.0 / 32768.0;

} // namespace sound
