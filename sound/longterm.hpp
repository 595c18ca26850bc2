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
// reassigned frequency (its instantaneous frequency, from the transforms
// with the window and with the window's derivative) and summed in slices
// 10 Hz wide from 20 to 18000 Hz; each slice's power and its
// power-weighted mean frequency become one component.  Both windowed
// transforms are read off one transform of the frame as it is: the Hann
// window and its derivative are sums of three complex exponentials, so
// each windowed bin is a sum of three neighbouring bins.  The frames are
// transformed side by side on the process's threads, each into slices of
// its own, and those are added to the stretch's in frame order.  Only the
// frames in flight and the slices are held, so memory does not grow with
// the length of the sound.
//
// Reading files is left to soundfile.cpp, the calibration and the messages
// to analysis.cpp; nothing here knows about files or dB SPL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace sound {

class real_fft;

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
  // stretch, taken from every sample.  The frames are transformed on at
  // most `threads` threads at once (0: as many as the process's pool
  // allows, SONABRIK_THREADS or the number of processors); each frame's
  // slices are added in frame order, so the bits never depend on it.
  spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame, std::uint64_t count,
           std::span<const double> mean, unsigned threads = 0);
  ~spectrum();
  spectrum(const spectrum &) = delete;
  spectrum &operator=(const spectrum &) = delete;

  // The most a spectrum of `channels` channels in frames of `frame`
  // samples holds, in bytes, on any number of threads: the window's and
  // the transform's tables and the shares kept for the frames laid out
  // alike (at most KEPT_SHARES_BYTES); the work space of each frame
  // transformed at once, and the samples and slices of the frames waiting
  // for their turn (together at most about FRAMES_IN_FLIGHT_BYTES, and
  // always room for one frame); each channel's frame of samples and its
  // slices.
  static double bytes(std::size_t frame, std::size_t channels);
  static constexpr double FRAMES_IN_FLIGHT_BYTES = 64.0 * 1024.0 * 1024.0;
  static constexpr double KEPT_SHARES_BYTES = 16.0 * 1024.0 * 1024.0;

  // Starts the same stretch again with new means, as a spectrum made anew
  // would (the tables and the work spaces are kept).
  void restart(std::span<const double> mean);

  // Adds samples: whole sample frames, channel after channel, count of
  // them in all.  The samples must be finite.
  void add(std::span<const double> interleaved);

  std::size_t channels() const { return channels_; }
  std::size_t frame() const { return grid_.frame; }
  std::uint64_t samples() const { return samples_; }
  std::uint64_t frames() const { return grid_.frames; }
  // The frames transformed at once, at most.
  std::size_t workers() const { return spaces_.size(); }
  // Once every sample of the stretch is added: the sum of the squares of
  // a channel's samples, their mean taken away.
  double sum_of_squares(std::size_t channel) const { return state_[channel].squares; }
  // The power (mean square over the stretch) placed from 20 to 18000 Hz.
  double power_in_slices(std::size_t channel) const;
  // The slices of a channel that hold power, in ascending frequency.
  std::vector<slice> slices(std::size_t channel) const;

private:
  // Doubles that are always written before they are read, left unset when
  // made: a spectrum's buffers and work spaces cost nothing until the
  // threads that use them first touch them.
  class unset_doubles {
  public:
    void resize(std::size_t n) {
      p_.reset(new double[n]); // (default-initialised: unset)
      n_ = n;
    }
    double *data() { return p_.get(); }
    const double *data() const { return p_.get(); }
    std::size_t size() const { return n_; }
    double *begin() { return p_.get(); }
    double *end() { return p_.get() + n_; }
    double &operator[](std::size_t i) { return p_[i]; }
    const double &operator[](std::size_t i) const { return p_[i]; }

  private:
    std::unique_ptr<double[]> p_;
    std::size_t n_ = 0;
  };
  struct channel_state {
    unset_doubles buffer;              // samples from first_ on, held_ of them, as added
    std::vector<double> power, moment; // per slice
    double squares = 0.0;
  };
  // What one frame transformed at once works in.
  struct workspace {
    unset_doubles frame;   // the frame's samples, gathered from the buffer and a block
    unset_doubles share;   // the frame's share of each sample, then the bins' slices
    unset_doubles scratch; // the transform's second buffer, then the bins' power and moment
    unset_doubles re, im;  // the transform of the frame as it is, bins 0 .. frame / 2
    unset_doubles streams; // the slices' power and moment in four streams
  };
  // One frame of one channel, until it is added to the stretch's slices.
  struct frame_result {
    unset_doubles power, moment; // per slice (when held)
    double squares = 0.0;        // of the samples up to the next frame's start
    bool held = false;           // power in the slices
  };
  // A frame's shares of its samples, kept for the frames that lie among
  // their neighbours alike.
  struct kept_share {
    std::vector<std::int64_t> layout;
    std::vector<double> share;
  };
  void transform_batch(std::size_t frames, std::span<const double> block,
                       std::uint64_t block_first);
  void frame_power(std::uint64_t f, const double *x, double mean, const double *share, workspace &w,
                   frame_result &r) const;
  std::vector<std::int64_t> layout(std::uint64_t f) const;
  void make_share(std::uint64_t f, double *share) const;
  const double *kept(std::uint64_t f);

  double rate_;
  std::size_t channels_;
  frame_grid grid_;
  std::vector<double> mean_;
  std::uint64_t samples_ = 0;
  std::uint64_t next_ = 0;  // the frame to transform next
  std::uint64_t first_ = 0; // the sample at the buffers' start: frame next_'s
  std::size_t held_ = 0;    // the samples in each buffer
  std::size_t batch_ = 1;   // the frames that wait before they are transformed
  std::size_t most_ = 1;    // the frames of a block transformed together
  std::vector<double> window_;
  std::vector<channel_state> state_;
  std::unique_ptr<real_fft> fft_;
  std::vector<workspace> spaces_;
  std::vector<frame_result> results_;
  std::vector<kept_share> shares_;
  std::vector<const double *> batch_shares_;
};

// A sample is at full scale from the largest positive 16-bit value on.
inline constexpr double FULL_SCALE = 1.0 - 1.0 / 32768.0;

} // namespace sound
