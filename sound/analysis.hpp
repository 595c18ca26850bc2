// A stretch of a sound, from a file or from memory, analysed into one
// component list per channel at calibrated levels, with the checks and
// warnings that name the sound, the channel and the time.
#pragma once

#include "sonabrik/sonabrik.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace sound {

// Every refusal.  `file` is set for a sound that cannot be opened, read or
// decoded, clear for input the analysis does not take.
struct failure : std::runtime_error {
  failure(bool file, const std::string &message) : std::runtime_error(message), file(file) {}
  bool file;
};

// Where samples come from, in blocks.
class source {
public:
  virtual ~source() = default;
  // How messages name the sound ("speech.wav", "the samples").
  virtual const std::string &label() const = 0;
  virtual double sample_rate_hz() const = 0;
  virtual std::size_t channels() const = 0;
  // The number of sample frames.
  virtual std::uint64_t length() const = 0;
  // Moves to sample frame `at` (at most length()).
  virtual void seek(std::uint64_t at) = 0;
  // Reads up to `count` sample frames into `out` (room for count x
  // channels), returns how many; fewer only at the end.  Throws failure on
  // a decoding error.
  virtual std::size_t read(double *out, std::size_t count) = 0;
  // Every sample frame, interleaved, when the whole sound is in memory;
  // else nothing.  The analysis then looks at them in place, on the
  // process's threads, with the bits of reading them.
  virtual std::span<const double> in_memory() const { return {}; }
};

// The samples' level: the RMS level of the analysed samples in dB SPL, or
// the level of a full-scale sinusoid (peak 1.0) in dB SPL.  Each channel's
// mean is taken away first.
enum class calibration { rms, full_scale };

// Which channel an RMS level states, and of which part of the signal: the
// library's rules themselves (sonabrik::rms_channels_rule and
// rms_band_rule).
using rms_channels = sonabrik::rms_channels_rule;
using rms_band = sonabrik::rms_band_rule;

struct settings {
  calibration kind;
  double level_db;
  std::size_t channel = 0; // 1-based; 0: every channel
  double start_s = 0.0;
  std::optional<double> duration_s; // none: to the end
  double resolution_hz = 1.5;
  rms_channels channels_rule = rms_channels::loudest;
  rms_band band = rms_band::whole;
  // Called between blocks of samples; what it throws stops the analysis.
  std::function<void()> check;
};

// Slices weaker than this many dB below a channel's strongest are dropped.
inline constexpr double DROP_BELOW_DB = 100.0;
// More than this many dB of a channel's power outside the slices is
// warned about.
inline constexpr double OUTSIDE_WARNING_DB = 0.1;

struct channel_result {
  std::size_t channel; // 1-based
  std::vector<double> frequency_hz, level_db;
  double rms_level_db;  // the level of the channel's analysed samples
  double band_level_db; // and of their part from 20 to 18000 Hz
  std::uint64_t at_full_scale = 0;
  // The mean squares of the analysed samples (less their mean) in the
  // samples' units, in all and from 20 to 18000 Hz.
  double whole_power = 0.0, band_power = 0.0;
};

struct result {
  double sample_rate_hz = 0.0;
  std::size_t channels = 0;             // of the sound
  std::size_t frame = 0;                // samples per analysis frame (in this stretch)
  std::uint64_t frames = 0;             // analysis frames per channel
  std::uint64_t first = 0, count = 0;   // the stretch, in sample frames
  std::vector<channel_result> analysed; // the channels that hold power
  std::vector<std::string> warnings;    // one line each, naming the sound
};

result analyse(source &s, const settings &how);

// Samples in memory, interleaved by channel.
class memory_source : public source {
public:
  memory_source(std::span<const double> interleaved, std::size_t channels, double sample_rate_hz,
                std::string label = "the samples");
  const std::string &label() const override { return label_; }
  double sample_rate_hz() const override { return rate_; }
  std::size_t channels() const override { return channels_; }
  std::uint64_t length() const override { return samples_.size() / channels_; }
  void seek(std::uint64_t at) override { at_ = at; }
  std::size_t read(double *out, std::size_t count) override;
  std::span<const double> in_memory() const override { return samples_; }

private:
  std::span<const double> samples_;
  std::size_t channels_;
  double rate_;
  std::string label_;
  std::uint64_t at_ = 0;
};

// The checks every analysis makes of a sound: its sample rate and its
// channels; of what is asked of it: the channel (1-based, 0 for every
// one), the start and the duration; and the stretch they make, in sample
// frames.  Each throws failure naming the sound.
void check_source(source &s);
void check_request(source &s, std::size_t channel, double start_s,
                   const std::optional<double> &duration_s);
struct stretch {
  std::uint64_t first = 0, count = 0;
};
stretch find_stretch(source &s, double start_s, const std::optional<double> &duration_s);
// The warnings and the refusal of the samples, as every analysis words them.
std::string rate_warning(const std::string &label, double rate);
std::string full_scale_warning(const std::string &label, std::size_t channel, std::uint64_t n,
                               double at_s);
failure not_finite(const std::string &label, std::size_t channel, std::uint64_t at, double rate,
                   double v);

// The sum of `rows` samples x[0], x[stride], ... as the analysis takes a
// channel's mean: in four lanes by row mod 4, added as (0 + 1) + (2 + 3).
double sum_of_samples(const double *x, std::size_t rows, std::size_t stride);

void check_level(source &s, double level_db);
failure samples_too_large(const std::string &label, std::size_t channel);
failure ends_early(const std::string &label, double at_s, std::uint64_t length);

struct slice;
// A channel's slices as components: every slice within DROP_BELOW_DB of
// the strongest, its level `level_db` plus its power in dB over
// `reference_db`.  False when a slice's power or frequency is not finite
// (samples far beyond full scale).
bool slice_levels(std::span<const slice> slices, double level_db, double reference_db,
                  std::vector<double> &frequency_hz, std::vector<double> &levels_db);

// The most memory an analysis's spectrum may hold (spectrum::bytes):
// beyond it a sound is refused before any sample is read.
inline constexpr std::uint64_t MEMORY_BUDGET = std::uint64_t{1} << 30;
// A size in bytes as messages show it, in MiB rounded up.
std::string mebibytes(double bytes);

// A time in seconds as messages show it.
std::string seconds(double s);

} // namespace sound
