// The analysis of a stretch of sound: its checks, the spectrum of each
// channel, the calibration of the slices' powers into levels, and the rule
// that drops slices too weak to matter.
#include "sound/analysis.hpp"

#include "sound/longterm.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sound {

namespace {

// Gives the shortest text that reads back as the same double, such as 44100 or 0.1. to_chars
// writes no terminator, so the string ends at r.ptr.
std::string number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// The samples read at a time, over all channels.
constexpr std::size_t BLOCK_SAMPLES = std::size_t{1} << 16;

} // namespace

// Rounds to six significant digits for messages: 12.3456789 becomes "12.3457 s".
std::string seconds(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g s", s);
  return buf;
}

memory_source::memory_source(std::span<const double> interleaved, std::size_t channels,
                             double sample_rate_hz, std::string label)
    : samples_(interleaved), channels_(channels), rate_(sample_rate_hz), label_(std::move(label)) {
  // Must come before the remainder below, which is undefined for zero channels. Messages use
  // label_ because label has been moved from.
  if (channels == 0) throw failure(false, label_ + ": no channel");
  if (interleaved.size() % channels != 0)
    throw failure(false, label_ + ": " + std::to_string(interleaved.size()) +
                             " samples are not a whole number of frames of " +
                             std::to_string(channels) + " channels");
}

// Counts in sample frames, not single values. With 10 frames of 2 channels, at_ 8 and count 5, two
// frames are left, so 4 values are copied from index 16. The inner min keeps the unsigned
// subtraction from wrapping if at_ lies past the end; a return of 0 means the end.
std::size_t memory_source::read(double *out, std::size_t count) {
  const std::uint64_t left = length() - std::min(at_, length());
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  std::copy_n(samples_.data() + at_ * channels_, n * channels_, out);
  at_ += n;
  return n;
}

// Checks the settings, turns the stretch into whole sample frames, feeds it block by block to the
// spectrum, then converts slice powers to levels. Refused settings or samples throw a failure;
// conditions that still allow a result only add warnings.
result analyse(source &s, const settings &how) {
  const std::string &label = s.label();
  const auto refuse = [&](const std::string &why) { return failure(false, label + ": " + why); };
  const double rate = s.sample_rate_hz();
  const std::size_t channels = s.channels();
  if (!(std::isfinite(rate) && rate > 0.0))
    throw refuse("the sample rate " + number(rate) + " Hz is not a positive number");
  if (channels == 0) throw refuse("no channel");
  if (!std::isfinite(how.level_db))
    throw refuse("the calibration level " + number(how.level_db) + " dB is not a finite number");
  // The negated range also refuses NaN, for which both comparisons are false.
  if (!(how.resolution_hz >= FINEST_RESOLUTION_HZ && how.resolution_hz <= COARSEST_RESOLUTION_HZ))
    throw refuse("the resolution " + number(how.resolution_hz) + " Hz is outside 0.1 to 10 Hz");
  // Channels are numbered from 1 and 0 asks for all of them, so 0 passes.
  if (how.channel > channels)
    throw refuse("channel " + std::to_string(how.channel) + " asked for, but the sound has " +
                 std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
  if (!(std::isfinite(how.start_s) && how.start_s >= 0.0))
    throw refuse("the start " + number(how.start_s) + " s is not a time from 0 on");
  const bool to_end = !how.duration_s;
  if (!to_end && !(std::isfinite(*how.duration_s) && *how.duration_s > 0.0))
    throw refuse("the duration " + number(*how.duration_s) + " s is not a time above 0");

  result r;
  r.sample_rate_hz = rate;
  r.channels = channels;
  r.frame = frame_length(rate, how.resolution_hz);
  if (r.frame == 0)
    throw refuse("a resolution of " + number(how.resolution_hz) + " Hz at " + number(rate) +
                 " Hz needs frames longer than " + std::to_string(LONGEST_FRAME) + " samples");

  const std::uint64_t length = s.length();
  const double end_s = static_cast<double>(length) / rate;
  if (length == 0) throw refuse("the sound holds no sample");
  // Rounded to the nearest frame and compared as a double, because converting an out-of-range
  // double to an integer is undefined. At 44100 Hz a start of 0.5 s gives frame 22050.
  const double first = std::round(how.start_s * rate);
  if (!(first < static_cast<double>(length)))
    throw refuse("the start at " + seconds(how.start_s) +
                 " is not before the end of the sound at " + seconds(end_s));
  r.first = static_cast<std::uint64_t>(first);
  if (to_end) {
    r.count = length - r.first;
  } else {
    const double count = std::round(*how.duration_s * rate);
    // A duration under half a sample period rounds to 0: 0.00001 s at 44100 Hz is 0.441 frames.
    if (count < 1.0)
      throw refuse("the stretch of " + seconds(*how.duration_s) + " from " + seconds(how.start_s) +
                   " holds no sample");
    if (count > static_cast<double>(length - r.first))
      throw refuse("the stretch of " + seconds(*how.duration_s) + " from " + seconds(how.start_s) +
                   " ends after the end of the sound at " + seconds(end_s));
    r.count = static_cast<std::uint64_t>(count);
  }
  if (r.count < r.frame)
    throw refuse("the stretch of " + seconds(static_cast<double>(r.count) / rate) + " (" +
                 std::to_string(r.count) + " samples) is shorter than one analysis frame of " +
                 std::to_string(r.frame) + " samples (" +
                 seconds(static_cast<double>(r.frame) / rate) + " at " + number(rate) +
                 " Hz); choose a coarser resolution or a longer stretch");

  // Slices are wanted up to 18000 Hz, and a sampled sound holds frequencies only up to half its
  // rate. At 32000 Hz the range stops at 16000 Hz, yet the analysis goes on.
  if (rate < 36000.0)
    r.warnings.push_back(label + ": warning: the sample rate is " + number(rate) +
                         " Hz, below 36 kHz: nothing above " + number(rate / 2.0) +
                         " Hz is represented");

  // The channels analysed: one, or all.
  const std::size_t analysed = how.channel != 0 ? 1 : channels;
  // Turns the spectrum's index from 0 into the channel number used in messages and results. With
  // channel 2 chosen, index 0 gives 2; with all channels, it gives 1.
  const auto channel_of = [&](std::size_t k) { return how.channel != 0 ? how.channel : k + 1; };
  spectrum power(rate, analysed, r.frame);
  // Two channels give 32768 frames a block. The lower bound of 1 keeps the loop moving when there
  // are more channels than BLOCK_SAMPLES.
  const std::size_t block = std::max<std::size_t>(1, BLOCK_SAMPLES / channels);
  std::vector<double> in(block * channels);
  std::vector<double> chosen(how.channel != 0 ? block : 0);
  s.seek(r.first);
  std::uint64_t done = 0;
  try {
    while (done < r.count) {
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, r.count - done));
      const std::size_t got = s.read(in.data(), want);
      // Without this throw a source that ends early would keep the loop running forever, since
      // done would no longer grow.
      if (got == 0)
        throw failure(true, label + ": the sound ends at " +
                                seconds(static_cast<double>(r.first + done) / rate) +
                                ", before the " + std::to_string(length) +
                                " sample frames it says it holds");
      if (how.channel != 0) {
        // Picks one channel out of the interleaved frames: for channel 2 of 2, indices 1, 3, 5 and
        // so on.
        for (std::size_t i = 0; i < got; ++i) chosen[i] = in[i * channels + how.channel - 1];
        power.add(std::span(chosen.data(), got));
      } else {
        power.add(std::span(in.data(), got * channels));
      }
      // Advanced only after add has accepted the block, so the handler below can still use done as
      // the block's first frame.
      done += got;
    }
  } catch (const nonfinite_sample &bad) {
    // bad.index counts from the start of the stretch. With r.first 1000, done 32768 and index
    // 32770, the sample is frame 33770 of the sound and frame 2 of the block still held in the
    // buffer.
    const std::uint64_t at = r.first + bad.index;
    const double value = how.channel != 0 ? chosen[bad.index - (done)]
                                          : in[(bad.index - done) * channels + bad.channel];
    throw refuse("channel " + std::to_string(channel_of(bad.channel)) + ", at " +
                 seconds(static_cast<double>(at) / rate) + " (sample frame " + std::to_string(at) +
                 "): a sample is not a finite number (" + number(value) + ")");
  }
  r.frames = power.frames();

  // The reference power the levels are stated against.
  double squares = 0.0;
  for (std::size_t k = 0; k < analysed; ++k) squares += power.sum_of_squares(k);
  const double mean_square =
      squares / (static_cast<double>(r.count) * static_cast<double>(analysed));
  // 0.5 is the mean square of a sine of amplitude 1, so such a sine gets level_db. Otherwise the
  // mean over all analysed channels gets it, which keeps their differences: mean squares 0.3 and
  // 0.1 average 0.2 and lie 1.76 dB above and 3.01 dB below.
  const double reference = how.kind == calibration::full_scale ? 0.5 : mean_square;
  // Samples far beyond full scale (a float file of garbage) can make the
  // powers overflow.
  const auto too_large = [&](std::size_t ch) {
    return refuse("channel " + std::to_string(ch) +
                  ": the samples are too large, their power is beyond the range of double "
                  "precision");
  };
  // In dB, so that a power far below the reference (a slice of a sound
  // whose power lies almost all outside 20 to 18000 Hz) gives a finite
  // level instead of a quotient that underflows.
  const double reference_db = 10.0 * std::log10(reference);
  if (!std::isfinite(mean_square)) {
    // Names the first channel whose own sum overflowed. If each sum is finite and only their total
    // overflowed, the first analysed channel is named.
    for (std::size_t k = 0; k < analysed; ++k)
      if (!std::isfinite(power.sum_of_squares(k))) throw too_large(channel_of(k));
    throw too_large(channel_of(0));
  }
  // A full-scale reference passes even for silence, which is then refused by the check on the
  // strongest slice.
  if (!(reference > 0.0))
    throw refuse(std::string(analysed == 1 ? "channel " + std::to_string(channel_of(0)) + " is"
                                           : "every channel is") +
                 " silent from " + seconds(static_cast<double>(r.first) / rate) + " for " +
                 seconds(static_cast<double>(r.count) / rate) + ": no component");

  for (std::size_t k = 0; k < analysed; ++k) {
    const std::size_t ch = channel_of(k);
    const std::vector<slice> slices = power.slices(k);
    double strongest = 0.0;
    for (const slice &sl : slices) {
      // Tested before the maximum is taken, because std::max would pass over a NaN power here.
      if (!std::isfinite(sl.power) || !std::isfinite(sl.frequency_hz)) throw too_large(ch);
      strongest = std::max(strongest, sl.power);
    }
    if (!(strongest > 0.0))
      throw refuse("channel " + std::to_string(ch) + " is silent from 20 to 18000 Hz from " +
                   seconds(static_cast<double>(r.first) / rate) + " for " +
                   seconds(static_cast<double>(r.count) / rate) + ": no component");
    // The limit is relative to this channel's own strongest slice, so a quiet channel is not
    // thinned out by a loud one. Each 10 dB in DROP_BELOW_DB is a factor of ten in power.
    const double floor = strongest * std::pow(10.0, -DROP_BELOW_DB / 10.0);
    channel_result c;
    c.channel = ch;
    for (const slice &sl : slices) {
      if (sl.power < floor) continue;
      c.frequency_hz.push_back(sl.frequency_hz);
      // With level_db 70, a power of 0.005 and the reference 0.5, this is 70 + (-23.01 + 3.01) =
      // 50 dB.
      c.level_db.push_back(how.level_db + (10.0 * std::log10(sl.power) - reference_db));
    }
    // Uses the power of every sample in the stretch, so it includes dropped slices and sound
    // outside 20 to 18000 Hz.
    const double own = power.sum_of_squares(k) / static_cast<double>(r.count);
    c.rms_level_db = how.level_db + (10.0 * std::log10(own) - reference_db);
    c.at_full_scale = power.at_full_scale(k);
    r.analysed.push_back(std::move(c));
    if (power.at_full_scale(k) > 0) {
      // The position counts from the start of the stretch, so r.first is added: 44100 + 22050 at
      // 44100 Hz is reported as 1.5 s.
      const double t = static_cast<double>(r.first + power.first_at_full_scale(k)) / rate;
      const std::uint64_t n = power.at_full_scale(k);
      r.warnings.push_back(label + ": warning: channel " + std::to_string(ch) + ": " +
                           std::to_string(n) + (n == 1 ? " sample" : " samples") +
                           " at full scale, the first at " + seconds(t) +
                           ": the recording may clip");
    }
  }
  return r;
}

} // namespace sound
