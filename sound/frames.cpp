// The frames of a sound: their layout and checks, reading them in order,
// and one frame's components.
#include "sound/frames.hpp"

#include "sonabrik/text.hpp"

#include <algorithm>
#include <cmath>

namespace sound {

using sonabrik::shortest_text;

namespace {

// The samples read at a time, over all channels.
constexpr std::size_t BLOCK_SAMPLES = std::size_t{1} << 16;

std::string samples_text(std::uint64_t n) {
  return std::to_string(n) + (n == 1 ? " sample" : " samples");
}

} // namespace

// The centre lies half a frame after the frame's start. With first 0, frame 2048, hop 480 and
// 48000 Hz, frame 1 starts at sample 480 and its centre is sample 1504, about 0.0313 s.
double frame_plan::time_s(std::uint64_t k) const {
  return (static_cast<double>(first + k * hop) + static_cast<double>(frame) / 2.0) / sample_rate_hz;
}

// The settings are checked and the frames laid out before any pass over the samples, so a bad
// request fails before the long work of analyse().
frame_plan plan_frames(source &s, const frame_settings &how) {
  const std::string &label = s.label();
  const auto refuse = [&](const std::string &why) { return failure(false, label + ": " + why); };
  check_source(s);
  const double rate = s.sample_rate_hz();
  check_level(s, how.level_db);
  if (!(std::isfinite(how.frame_s) && how.frame_s > 0.0))
    throw refuse("the frame length " + shortest_text(how.frame_s) + " s is not a time above 0");
  if (!(std::isfinite(how.hop_s) && how.hop_s > 0.0))
    throw refuse("the hop " + shortest_text(how.hop_s) + " s is not a time above 0");
  check_request(s, how.channel, how.start_s, how.duration_s);

  frame_plan p;
  p.label = label;
  p.sample_rate_hz = rate;
  p.channels = s.channels();
  p.channel = how.channel != 0 ? how.channel : 1;
  p.level_db = how.level_db;

  // The power of two nearest the frame's length in samples (nearest by
  // ratio: halfway is the geometric mean of two neighbours).
  const double wanted = how.frame_s * rate;
  const double shortest = static_cast<double>(SHORTEST_FRAME);
  const double longest = static_cast<double>(LONGEST_TIME_FRAME);
  // For 0.04 s at 48000 Hz, 1920 samples are wanted; log2 is about 10.9 and rounds to 11, so the
  // frame has 2048 samples.
  const double exponent = std::round(std::log2(wanted));
  // These two bounds must come before the shift that makes p.frame: they keep the exponent in its
  // range, and also refuse a product that underflowed to 0 or overflowed to infinity.
  if (!(exponent >= std::log2(shortest)))
    throw refuse("a frame of " + seconds(how.frame_s) + " at " + shortest_text(rate) +
                 " Hz is shorter than the shortest analysed, " + samples_text(SHORTEST_FRAME) +
                 " (" + seconds(shortest / rate) + ")");
  if (!(exponent <= std::log2(longest)))
    throw refuse("a frame of " + seconds(how.frame_s) + " at " + shortest_text(rate) +
                 " Hz is longer than the longest analysed, " + samples_text(LONGEST_TIME_FRAME) +
                 " (" + seconds(longest / rate) + ")");
  p.frame = std::size_t{1} << static_cast<int>(exponent);
  // The time of the rounded frame, which the messages below state, not the time asked for.
  const double frame_s = static_cast<double>(p.frame) / rate;
  const double hop = std::round(how.hop_s * rate);
  if (hop < 1.0)
    throw refuse("a hop of " + seconds(how.hop_s) + " at " + shortest_text(rate) +
                 " Hz is less than one sample");
  // A hop equal to the frame is allowed, and the frames then just meet. frame_reader::next()
  // relies on this bound, since it drops a hop of samples from a window of one frame.
  if (hop > static_cast<double>(p.frame))
    throw refuse("a hop of " + seconds(how.hop_s) + " (" +
                 samples_text(static_cast<std::uint64_t>(hop)) + ") is longer than the frame, " +
                 samples_text(p.frame) + " (" + seconds(frame_s) +
                 "): the samples between the frames would not be analysed");
  p.hop = static_cast<std::size_t>(hop);

  const stretch part = find_stretch(s, how.start_s, how.duration_s);
  p.first = part.first;
  p.count = part.count;
  if (p.count < p.frame)
    throw refuse("the stretch of " + seconds(static_cast<double>(p.count) / rate) + " (" +
                 samples_text(p.count) + ") is shorter than one frame, " + samples_text(p.frame) +
                 " (" + seconds(frame_s) + ")");
  // The check above keeps the unsigned difference from wrapping. For 48000 samples, a frame of
  // 2048 and a hop of 480, 45952 / 480 gives 95, so 96 frames; the last 352 samples fill no
  // further frame and are in none.
  p.frames = (p.count - p.frame) / p.hop + 1;

  if (how.kind == calibration::rms) {
    // The whole stretch's level, as the long-term analysis states it.
    settings whole;
    whole.kind = calibration::rms;
    whole.level_db = how.level_db;
    whole.channel = p.channel;
    whole.start_s = how.start_s;
    whole.duration_s = how.duration_s;
    whole.band = how.band;
    whole.check = how.check;
    result r = analyse(s, whole);
    const channel_result &c = r.analysed.front();
    // Taken once from the whole stretch and used for every frame, so a quiet frame stays quieter
    // than a loud one.
    p.reference_db = 10.0 * std::log10(how.band == rms_band::whole ? c.whole_power : c.band_power);
    // A value here also tells frame_reader that a first pass was made, and it then leaves out its
    // own checks of the samples.
    p.rms_level_db = c.rms_level_db;
    p.band_level_db = c.band_level_db;
    // This replaces the list, so the plan's own channel warning has to be added after it.
    p.warnings = std::move(r.warnings);
  } else {
    // 0.5 is the mean square of a sine of amplitude 1, about -3.01 dB; no pass over the samples is
    // needed.
    p.reference_db = 10.0 * std::log10(0.5);
    if (rate < 36000.0) p.warnings.push_back(rate_warning(label, rate));
  }
  if (how.channel == 0 && p.channels > 1)
    p.warnings.push_back(label + ": warning: the sound has " + std::to_string(p.channels) +
                         " channels; channel 1 is analysed");
  return p;
}

// The source and the plan are held by reference and must outlive the reader. Nothing else may move
// the source between calls of next(), which reads on from where it stopped.
frame_reader::frame_reader(source &s, const frame_plan &plan, std::function<void()> check)
    : s_(s), plan_(plan), check_between_(std::move(check)), check_(!plan.rms_level_db) {
  window_.reserve(plan.frame);
  // A block counts samples per channel: 32768 for two channels. The lower limit of 1 keeps the
  // buffer from being empty with more than 65536 channels.
  const std::size_t block = std::max<std::size_t>(1, BLOCK_SAMPLES / plan.channels);
  in_.resize(block * plan.channels);
  s_.seek(plan.first);
}

// Appends `want` samples of the analysed channel to the window. A read may give fewer than asked,
// and the loop goes on; only a read of none counts as an early end.
void frame_reader::fill(std::size_t want) {
  const std::size_t channels = plan_.channels, ch = plan_.channel - 1;
  const std::size_t block = in_.size() / channels;
  while (want > 0) {
    const std::size_t got = s_.read(in_.data(), std::min(block, want));
    if (got == 0)
      throw ends_early(plan_.label, static_cast<double>(plan_.first + read_) / plan_.sample_rate_hz,
                       s_.length());
    for (std::size_t i = 0; i < got; ++i) {
      const double v = in_[i * channels + ch];
      if (check_) {
        if (!std::isfinite(v))
          throw not_finite(plan_.label, plan_.channel, plan_.first + read_ + i,
                           plan_.sample_rate_hz, v);
        if (std::fabs(v) >= FULL_SCALE) {
          // Counted from the start of the stretch; warnings() adds plan_.first. read_ moves on
          // only after the block, so read_ + i is this sample's place.
          if (full_ == 0) first_full_ = read_ + i;
          ++full_;
        }
      }
      window_.push_back(v);
    }
    read_ += got;
    want -= got;
  }
}

bool frame_reader::next(std::span<double> out) {
  if (next_ >= plan_.frames) return false;
  // Called before the window changes, so what it throws leaves the reader as it was.
  if (check_between_) check_between_();
  if (next_ == 0) {
    fill(plan_.frame);
  } else {
    // The overlap stays in the window, so its samples are neither read nor counted twice: with a
    // frame of 2048 and a hop of 480, 1568 stay and 480 are read.
    window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(plan_.hop));
    fill(plan_.hop);
  }
  std::copy(window_.begin(), window_.end(), out.begin());
  ++next_;
  return true;
}

std::vector<std::string> frame_reader::warnings() const {
  std::vector<std::string> w;
  if (full_ > 0)
    w.push_back(
        full_scale_warning(plan_.label, plan_.channel, full_,
                           static_cast<double>(plan_.first + first_full_) / plan_.sample_rate_hz));
  return w;
}

// The spectrum's stretch is exactly one frame of one channel, hence a single job, run on the
// calling thread. The mean of 0 only fills the place until components() sets each frame's own.
frame_analyser::frame_analyser(const frame_plan &plan)
    : plan_(plan),
      power_(plan.sample_rate_hz, 1, plan.frame, plan.frame, std::vector<double>{0.0}) {}

// Needs exactly plan.frame samples: with fewer the spectrum would wait for the rest, and with more
// it throws. When the frame is silent, the two output vectors are left untouched.
bool frame_analyser::components(std::span<const double> samples, std::vector<double> &frequency_hz,
                                std::vector<double> &level_db) {
  // As analyse() takes a stretch of these samples: the mean from every
  // sample in order, then the spectrum of the samples less it.
  const double mean =
      sum_of_samples(samples.data(), samples.size(), 1) / static_cast<double>(samples.size());
  if (!std::isfinite(mean)) throw samples_too_large(plan_.label, plan_.channel);
  // Clears the last frame's sums and sets the mean, which must be known before add(), as add()
  // transforms the full frame at once.
  power_.restart(std::span<const double>(&mean, 1));
  power_.add(samples);
  const double whole = power_.sum_of_squares(0) / static_cast<double>(samples.size());
  const double band = power_.power_in_slices(0);
  // Tested before the silence test, so that a frame whose squares overflow is refused and not
  // taken for a silent one. `whole` serves only this test.
  if (!std::isfinite(whole) || !std::isfinite(band))
    throw samples_too_large(plan_.label, plan_.channel);
  // Also the way out for a frame of equal samples, where nothing is left once the mean is taken
  // off, and for one whose power all falls outside the slices.
  if (!(band > 0.0)) return false;
  if (!slice_levels(power_.slices(0), plan_.level_db, plan_.reference_db, frequency_hz, level_db))
    throw samples_too_large(plan_.label, plan_.channel);
  return true;
}

} // namespace sound
