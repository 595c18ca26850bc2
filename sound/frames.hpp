// A sound frame by frame: Hann-windowed frames of a power-of-two length,
// stepped by a hop, each analysed as the long-term analysis analyses a
// stretch of exactly those samples (analysis.hpp), with the level stated
// once for the whole stretch.
//
// Frame k holds the samples from first + k hop on, frame of them; the
// frames are those that lie wholly inside the stretch.  A frame's samples
// less their own mean make one Hann frame of the long-term spectrum, its
// bins placed at their reassigned frequencies and summed in the 10 Hz
// slices, and the slices become components as a stretch's do
// (slice_levels): so the components of a frame are, bit for bit, those
// that analyse() gives for a stretch of those samples at the same level.
// With the RMS calibration the level states the RMS level of the whole
// stretch (the analysed channel, the whole signal or its part from 20 to
// 18000 Hz), and the frames keep the sound's own rise and fall; with the
// full-scale calibration every frame is scaled alike anyway.
#pragma once

#include "sound/analysis.hpp"
#include "sound/longterm.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sound {

inline constexpr double DEFAULT_FRAME_S = 0.04;
inline constexpr double DEFAULT_HOP_S = 0.01;
// The longest frame over time: a frame is held by every thread at work
// and by every frame between reading and writing.
inline constexpr std::size_t LONGEST_TIME_FRAME = std::size_t{1} << 16;

struct frame_settings {
  calibration kind = calibration::rms;
  double level_db = 0.0;
  std::size_t channel = 0; // 1-based; 0: the first
  double start_s = 0.0;
  std::optional<double> duration_s; // none: to the end
  double frame_s = DEFAULT_FRAME_S; // the power of two of samples nearest it
  double hop_s = DEFAULT_HOP_S;     // rounded to whole samples
  rms_band band = rms_band::whole;
  // Called before each frame is read and between the blocks of the first
  // pass; what it throws stops the analysis.
  std::function<void()> check;
};

// The frames of a stretch, and how their slices become levels.
struct frame_plan {
  std::string label;
  double sample_rate_hz = 0.0;
  std::size_t channels = 0;           // of the sound
  std::size_t channel = 0;            // the analysed one, 1-based
  std::size_t frame = 0, hop = 0;     // in samples
  std::uint64_t first = 0, count = 0; // the stretch, in sample frames
  std::uint64_t frames = 0;
  double level_db = 0.0, reference_db = 0.0;
  // With the RMS calibration: the stretch's levels, as analyse() gives
  // them for the channel.
  std::optional<double> rms_level_db, band_level_db;
  // What is known before the frames are read: the sample rate, a channel
  // chosen among several, and with the RMS calibration the whole
  // stretch's warnings.
  std::vector<std::string> warnings;
  // The time of frame k's centre, in seconds from the start of the sound.
  double time_s(std::uint64_t k) const;
};

// Checks the sound and the settings and lays out the frames; with the RMS
// calibration it first analyses the whole stretch (analyse()) for its
// level and its warnings.  Throws failure.
frame_plan plan_frames(source &s, const frame_settings &how);

// Reads the frames in order, each frame's samples of the analysed channel,
// every sample of the stretch read once.  Without a first pass (the
// full-scale calibration) it checks the samples itself and counts those at
// full scale.
class frame_reader {
public:
  frame_reader(source &s, const frame_plan &plan, std::function<void()> check = {});
  // The next frame's samples into `out` (plan.frame of them); false after
  // the last frame.  Throws failure.
  bool next(std::span<double> out);
  // The warnings of the samples read (full scale), once every frame is
  // read; none when the plan's first pass gave them.
  std::vector<std::string> warnings() const;

private:
  source &s_;
  const frame_plan &plan_;
  std::function<void()> check_between_;
  bool check_;
  std::uint64_t next_ = 0, read_ = 0; // frames given, samples read
  std::vector<double> window_, in_;
  std::uint64_t full_ = 0, first_full_ = 0;
  void fill(std::size_t want);
};

// One frame's components, on a spectrum kept from frame to frame (so one
// per thread).
class frame_analyser {
public:
  explicit frame_analyser(const frame_plan &plan);
  // False when the frame holds no power in the slices (silent); throws
  // failure for samples too large for double precision.
  bool components(std::span<const double> samples, std::vector<double> &frequency_hz,
                  std::vector<double> &level_db);

private:
  const frame_plan &plan_;
  spectrum power_;
};

} // namespace sound
