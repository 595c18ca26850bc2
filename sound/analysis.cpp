// The analysis of a stretch of sound: its checks, the spectrum of each
// channel, the calibration of the slices' powers into levels, and the rule
// that drops slices too weak to matter.
#include "sound/analysis.hpp"

#include "sound/longterm.hpp"

#include "excitation/workpool.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace sound {

using sonabrik::shortest_text;

namespace {

// The samples read at a time, over all channels.
constexpr std::size_t BLOCK_SAMPLES = std::size_t{1} << 16;
// The blocks of samples in memory looked at side by side, and handed to
// the spectrum together.
constexpr std::size_t BLOCKS_TOGETHER = 64;

// What the first pass finds in a block of the analysed channels'
// samples: each channel's sum (in four lanes by sample mod 4, added as
// (0 + 1) + (2 + 3)), its samples at full scale and the first of them,
// and whether every sample is finite.
struct block_look {
  // One entry per analysed channel; look_at resets them all, so the same object can serve block
  // after block.
  std::vector<double> sum;
  // first_full counts rows from the start of the block and means something only where full is
  // above zero.
  std::vector<std::uint64_t> full, first_full;
  bool finite = true;
};

// Takes interleaved rows of the analysed channels only, so channel k starts at element k and
// recurs every `analysed` elements. It only records what it finds and throws nothing itself, which
// lets several blocks be looked at in parallel while the caller decides what to report.
void look_at(std::span<const double> x, std::size_t analysed, block_look &b) {
  const std::size_t rows = x.size() / analysed;
  b.sum.assign(analysed, 0.0);
  b.full.assign(analysed, 0);
  b.first_full.assign(analysed, 0);
  b.finite = true;
  constexpr double largest = std::numeric_limits<double>::max();
  for (std::size_t k = 0; k < analysed; ++k) {
    const double *v = x.data() + k;
    std::uint64_t full = 0;
    bool finite = true;
    for (std::size_t i = 0; i < rows; ++i) {
      const double a = std::fabs(v[i * analysed]);
      // An infinity and a NaN both fail this comparison, so one test covers both.
      finite = finite & (a <= largest);
      full += a >= FULL_SCALE ? 1 : 0;
    }
    b.sum[k] = sum_of_samples(v, rows, analysed);
    b.full[k] = full;
    b.finite = b.finite && finite;
    // The position is sought only when the count shows that one exists, which is what guarantees
    // that the search below ends.
    if (full > 0) {
      std::size_t at = 0;
      while (!(std::fabs(v[at * analysed]) >= FULL_SCALE)) ++at;
      b.first_full[k] = at;
    }
  }
}

} // namespace

// Adds every stride-th value in four separate lanes. For 6 rows, lane 0 takes rows 0 and 4, lane 1
// rows 1 and 5, lane 2 row 2 and lane 3 row 3. Floating-point sums depend on the order of
// addition, so changing the lanes can change the last digits of the means.
double sum_of_samples(const double *x, std::size_t rows, std::size_t stride) {
  double l0 = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0;
  std::size_t i = 0;
  for (; i + 4 <= rows; i += 4) {
    l0 += x[i * stride];
    l1 += x[(i + 1) * stride];
    l2 += x[(i + 2) * stride];
    l3 += x[(i + 3) * stride];
  }
  // At most three rows are left over, so the fourth lane never takes one.
  if (i < rows) l0 += x[i * stride];
  if (i + 1 < rows) l1 += x[(i + 1) * stride];
  if (i + 2 < rows) l2 += x[(i + 2) * stride];
  return (l0 + l1) + (l2 + l3);
}

// Turns slice powers into levels: level_db plus the slice's power in dB less reference_db, so a
// slice whose power equals the reference gets exactly level_db. Returns false on a power or
// frequency that is not finite, before the output vectors are touched; otherwise their old content
// is replaced. At least one slice must have power above zero, because the floor is taken from the
// strongest.
bool slice_levels(std::span<const slice> slices, double level_db, double reference_db,
                  std::vector<double> &frequency_hz, std::vector<double> &levels_db) {
  double strongest = 0.0;
  for (const slice &sl : slices) {
    if (!std::isfinite(sl.power) || !std::isfinite(sl.frequency_hz)) return false;
    strongest = std::max(strongest, sl.power);
  }
  // Turns the drop in dB into a power ratio; a drop of 30 dB, for example, would put the floor at
  // a thousandth of the strongest slice.
  const double floor = strongest * std::pow(10.0, -DROP_BELOW_DB / 10.0);
  frequency_hz.clear();
  levels_db.clear();
  for (const slice &sl : slices) {
    // A slice exactly at the floor is kept. Frequency and level are pushed together, so the two
    // vectors stay index for index in step.
    if (sl.power < floor) continue;
    frequency_hz.push_back(sl.frequency_hz);
    levels_db.push_back(level_db + (10.0 * std::log10(sl.power) - reference_db));
  }
  return true;
}

// Rounds up, so that a need is not shown smaller than it is: 1048577 bytes read as 2 MiB.
std::string mebibytes(double bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f MiB", std::ceil(bytes / 1048576.0));
  return buf;
}

std::string seconds(double s) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g s", s);
  return buf;
}

memory_source::memory_source(std::span<const double> interleaved, std::size_t channels,
                             double sample_rate_hz, std::string label)
    : samples_(interleaved), channels_(channels), rate_(sample_rate_hz), label_(std::move(label)) {
  // Must come before the remainder below, which would otherwise divide by zero. The messages use
  // label_ because label has already been moved from.
  if (channels == 0) throw failure(false, label_ + ": no channel");
  if (interleaved.size() % channels != 0)
    throw failure(false, label_ + ": " + std::to_string(interleaved.size()) +
                             " samples are not a whole number of frames of " +
                             std::to_string(channels) + " channels");
}

// Counts in frames, not single samples, and returns 0 at the end. With two channels, 10 frames and
// the position at 8, a request for 5 copies 2 frames (4 samples) and moves the position to 10.
std::size_t memory_source::read(double *out, std::size_t count) {
  // The min keeps the unsigned difference from wrapping round if the position lies past the end.
  const std::uint64_t left = length() - std::min(at_, length());
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
  std::copy_n(samples_.data() + at_ * channels_, n * channels_, out);
  at_ += n;
  return n;
}

// Belongs before the other checks and the analysis, which divide by the rate and by the channel
// count.
void check_source(source &s) {
  const double rate = s.sample_rate_hz();
  if (!(std::isfinite(rate) && rate > 0.0))
    throw failure(false, s.label() + ": the sample rate " + shortest_text(rate) +
                             " Hz is not a positive number");
  if (s.channels() == 0) throw failure(false, s.label() + ": no channel");
}

// Checks what can be judged without the sound's length; whether the stretch fits is left to
// find_stretch. Channels are numbered from 1 and 0 asks for all of them, so only the upper bound
// is tested.
void check_request(source &s, std::size_t channel, double start_s,
                   const std::optional<double> &duration_s) {
  // Builds the failure but does not throw it; each use has to say throw.
  const auto refuse = [&](const std::string &why) {
    return failure(false, s.label() + ": " + why);
  };
  const std::size_t channels = s.channels();
  if (channel > channels)
    throw refuse("channel " + std::to_string(channel) + " asked for, but the sound has " +
                 std::to_string(channels) + (channels == 1 ? " channel" : " channels"));
  if (!(std::isfinite(start_s) && start_s >= 0.0))
    throw refuse("the start " + shortest_text(start_s) + " s is not a time from 0 on");
  if (duration_s && !(std::isfinite(*duration_s) && *duration_s > 0.0))
    throw refuse("the duration " + shortest_text(*duration_s) + " s is not a time above 0");
}

// Converts times to whole frames, rounding to the nearest: at 48000 Hz, a start of 0.5 s and a
// duration of 0.25 s give first 24000 and count 12000. It expects a source and a request that have
// passed check_source and check_request. The stretch returned holds at least one frame and ends
// within the sound.
stretch find_stretch(source &s, double start_s, const std::optional<double> &duration_s) {
  const auto refuse = [&](const std::string &why) {
    return failure(false, s.label() + ": " + why);
  };
  const double rate = s.sample_rate_hz();
  const std::uint64_t length = s.length();
  const double end_s = static_cast<double>(length) / rate;
  if (length == 0) throw refuse("the sound holds no sample");
  const double first = std::round(start_s * rate);
  // Compared as doubles before the conversion, since converting a value too large for the integer
  // type is undefined.
  if (!(first < static_cast<double>(length)))
    throw refuse("the start at " + seconds(start_s) + " is not before the end of the sound at " +
                 seconds(end_s));
  stretch r;
  r.first = static_cast<std::uint64_t>(first);
  if (!duration_s) {
    // Without a duration the stretch runs to the end; first is below length here, so the count is
    // at least 1.
    r.count = length - r.first;
  } else {
    // A very short duration can round to nothing: 0.00001 s at 48000 Hz is 0.48 frames, which
    // becomes 0 and is refused.
    const double count = std::round(*duration_s * rate);
    if (count < 1.0)
      throw refuse("the stretch of " + seconds(*duration_s) + " from " + seconds(start_s) +
                   " holds no sample");
    if (count > static_cast<double>(length - r.first))
      throw refuse("the stretch of " + seconds(*duration_s) + " from " + seconds(start_s) +
                   " ends after the end of the sound at " + seconds(end_s));
    r.count = static_cast<std::uint64_t>(count);
  }
  return r;
}

// A sampled sound holds frequencies up to half its rate, so 36 kHz is the least that reaches the
// 18000 Hz upper end of the analysed band. At 32000 Hz the text names 16000 Hz.
std::string rate_warning(const std::string &label, double rate) {
  return label + ": warning: the sample rate is " + shortest_text(rate) +
         " Hz, below 36 kHz: nothing above " + shortest_text(rate / 2.0) + " Hz is represented";
}

// Both the channel number, from 1, and the time are those of the whole sound, not of the chosen
// channels or stretch.
std::string full_scale_warning(const std::string &label, std::size_t channel, std::uint64_t n,
                               double at_s) {
  return label + ": warning: channel " + std::to_string(channel) + ": " + std::to_string(n) +
         (n == 1 ? " sample" : " samples") + " at full scale, the first at " + seconds(at_s) +
         ": the recording may clip";
}

// `at` counts frames from the start of the sound, so the caller must add the start of the stretch.
failure not_finite(const std::string &label, std::size_t channel, std::uint64_t at, double rate,
                   double v) {
  return failure(false, label + ": channel " + std::to_string(channel) + ", at " +
                            seconds(static_cast<double>(at) / rate) + " (sample frame " +
                            std::to_string(at) + "): a sample is not a finite number (" +
                            shortest_text(v) + ")");
}

// The level is added to every result, so a NaN or an infinity here would spoil them all.
void check_level(source &s, double level_db) {
  if (!std::isfinite(level_db))
    throw failure(false, s.label() + ": the calibration level " + shortest_text(level_db) +
                             " dB is not a finite number");
}

// Samples far beyond full scale (a float file of garbage) can make the
// sums and the powers overflow.
failure samples_too_large(const std::string &label, std::size_t channel) {
  return failure(false, label + ": channel " + std::to_string(channel) +
                            ": the samples are too large, their power is beyond the range of "
                            "double precision");
}

// The one failure built here with true as its first argument; the others in these functions pass
// false.
failure ends_early(const std::string &label, double at_s, std::uint64_t length) {
  return failure(true, label + ": the sound ends at " + seconds(at_s) + ", before the " +
                           std::to_string(length) + " sample frames it says it holds");
}

// Goes over the stretch twice: the first pass checks the samples and finds each channel's mean,
// the second feeds the spectrum, which is built with those means. What the settings and the header
// can decide is refused before a sample is read. Refusals leave as exceptions, so a result that is
// returned holds at least one channel.
result analyse(source &s, const settings &how) {
  const std::string &label = s.label();
  const auto refuse = [&](const std::string &why) { return failure(false, label + ": " + why); };
  check_source(s);
  const double rate = s.sample_rate_hz();
  const std::size_t channels = s.channels();
  check_level(s, how.level_db);
  if (!(how.resolution_hz >= FINEST_RESOLUTION_HZ && how.resolution_hz <= COARSEST_RESOLUTION_HZ))
    throw refuse("the resolution " + shortest_text(how.resolution_hz) +
                 " Hz is outside 0.1 to 10 Hz");
  check_request(s, how.channel, how.start_s, how.duration_s);

  result r;
  r.sample_rate_hz = rate;
  r.channels = channels;
  // This is the frame the resolution asks for, with 0 standing for one that would be too long. The
  // length of the stretch has its say further down.
  r.frame = frame_length(rate, how.resolution_hz);
  if (r.frame == 0)
    throw refuse("a resolution of " + shortest_text(how.resolution_hz) + " Hz at " +
                 shortest_text(rate) + " Hz needs frames longer than " +
                 std::to_string(LONGEST_FRAME) + " samples");

  const std::uint64_t length = s.length();
  const stretch part = find_stretch(s, how.start_s, how.duration_s);
  r.first = part.first;
  r.count = part.count;
  // Fits the frame to the stretch; 0 means the stretch is shorter than SHORTEST_FRAME.
  const std::size_t frame = frame_for(r.count, r.frame);
  if (frame == 0)
    throw refuse("the stretch of " + seconds(static_cast<double>(r.count) / rate) + " (" +
                 std::to_string(r.count) + (r.count == 1 ? " sample" : " samples") +
                 ") is shorter than the shortest analysed, " + std::to_string(SHORTEST_FRAME) +
                 " samples (" + seconds(static_cast<double>(SHORTEST_FRAME) / rate) + " at " +
                 shortest_text(rate) +
                 " Hz); choose a longer stretch, or pad the sound with silence to that length "
                 "and state its level with the full-scale calibration");
  // From here on the result reports the frame really used, not the one the resolution asked for.
  r.frame = frame;

  // The channels analysed: one, or all.
  const std::size_t analysed = how.channel != 0 ? 1 : channels;
  // What the spectrum will hold, known from the header alone: refused
  // beyond the budget, so that no header can make a run need more.
  const double need = spectrum::bytes(frame, analysed);
  if (need > static_cast<double>(MEMORY_BUDGET))
    throw refuse("analysing " + std::to_string(analysed) +
                 (analysed == 1 ? " channel" : " channels") + " at " + shortest_text(rate) +
                 " Hz in frames of " + std::to_string(frame) + " samples needs " + mebibytes(need) +
                 ", more than the " + mebibytes(MEMORY_BUDGET) +
                 " the analysis may take; analyse one channel at a time or choose a coarser "
                 "resolution");

  if (rate < 36000.0) r.warnings.push_back(rate_warning(label, rate));

  // Maps an index among the analysed channels to the channel's number in the sound. If channel 2
  // alone is chosen, index 0 gives 2; if all are analysed, index 0 gives 1.
  const auto channel_of = [&](std::size_t k) { return how.channel != 0 ? how.channel : k + 1; };
  // Counted in frames: two channels give 32768. The lower bound of 1 matters beyond 65536
  // channels, where the division gives 0 and the loops would not advance.
  const std::size_t block = std::max<std::size_t>(1, BLOCK_SAMPLES / channels);
  // Samples in memory, every channel analysed: looked at in place.
  const std::span<const double> all =
      analysed == channels ? s.in_memory() : std::span<const double>{};
  // False also when one channel is picked out of several, because the samples in memory are then
  // not packed as look_at and the spectrum expect them.
  const bool in_place = !all.empty();
  std::vector<double> in(in_place ? 0 : block * channels);
  std::vector<double> chosen(in_place || analysed == channels ? 0 : block * analysed);
  // Reads the stretch block by block, the analysed channels into `chosen`
  // (or left in `in` when they are all analysed); or, in memory, hands on
  // BLOCKS_TOGETHER blocks at a time.
  const auto read_stretch = [&](const auto &take) {
    // Frames of the stretch handed on so far; `take` receives it as the offset of its first row.
    std::uint64_t done = 0;
    if (in_place) {
      while (done < r.count) {
        const std::uint64_t n = std::min<std::uint64_t>(r.count - done, block * BLOCKS_TOGETHER);
        // how.check, if set, is called once for each block, as in the reading loop below, although
        // up to 64 blocks are handed on at once.
        for (std::uint64_t b = 0; b < n; b += block)
          if (how.check) how.check();
        take(all.subspan((r.first + done) * channels, n * channels), done);
        done += n;
      }
      return;
    }
    // Needed on each call, because the second pass has to start again from the beginning of the
    // stretch.
    s.seek(r.first);
    while (done < r.count) {
      if (how.check) how.check();
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block, r.count - done));
      // A read may return fewer frames than wanted and the loop simply goes on. Only a count of 0
      // while frames are still due means that the sound ends early.
      const std::size_t got = s.read(in.data(), want);
      if (got == 0) throw ends_early(label, static_cast<double>(r.first + done) / rate, length);
      if (analysed == channels) {
        take(std::span<const double>(in.data(), got * analysed), done);
      } else {
        // Picks the chosen channel out of each frame: with three channels and channel 2 asked for,
        // row i comes from in[3i + 1].
        for (std::size_t i = 0; i < got; ++i)
          for (std::size_t k = 0; k < analysed; ++k)
            chosen[i * analysed + k] = in[i * channels + channel_of(k) - 1];
        take(std::span<const double>(chosen.data(), got * analysed), done);
      }
      done += got;
    }
  };

  // First the samples' checks and each channel's mean, then the spectrum of
  // the samples less their mean.  The blocks are looked at one by one (side
  // by side in memory) and their tallies added in order.
  std::vector<double> sum(analysed, 0.0);
  std::vector<std::uint64_t> full(analysed, 0), first_full(analysed, 0);
  // One entry is enough when reading, since a read asks for no more than one block.
  std::vector<block_look> looks(in_place ? BLOCKS_TOGETHER : 1);
  read_stretch([&](std::span<const double> x, std::uint64_t done) {
    const std::size_t rows = x.size() / analysed;
    // Rounds up so that a short last block counts: 100000 rows in blocks of 32768 make 4, the last
    // with 1696 rows.
    const std::size_t blocks = (rows + block - 1) / block;
    const auto part = [&](std::size_t b) {
      return x.subspan(b * block * analysed, std::min(block, rows - b * block) * analysed);
    };
    // Each task writes only its own entry of `looks`, so no locking is needed.
    POOLFOR(static_cast<std::int32_t>(blocks), blocks > 1 ? THREADCNT() : 1, [&](std::int32_t b) {
      look_at(part(static_cast<std::size_t>(b)), analysed, looks[static_cast<std::size_t>(b)]);
    });
    // Going through the blocks in order keeps the sums independent of thread timing, and makes the
    // sample reported the earliest one at fault.
    for (std::size_t b = 0; b < blocks; ++b) {
      const block_look &l = looks[b];
      const std::uint64_t at = done + b * block;
      // The block is searched again only to name the sample. Element i belongs to channel index i
      // % analysed and row i / analysed: with two channels, element 5 is row 2 of the second.
      if (!l.finite) {
        const std::span<const double> y = part(b);
        for (std::size_t i = 0; i < y.size(); ++i)
          if (!std::isfinite(y[i]))
            throw not_finite(label, channel_of(i % analysed), r.first + at + i / analysed, rate,
                             y[i]);
      }
      for (std::size_t k = 0; k < analysed; ++k) {
        sum[k] += l.sum[k];
        // Must stand before full[k] is increased: a count still at zero is what shows that no
        // earlier block had a sample at full scale.
        if (full[k] == 0 && l.full[k] > 0) first_full[k] = at + l.first_full[k];
        full[k] += l.full[k];
      }
    }
  });
  const auto too_large = [&](std::size_t ch) { return samples_too_large(label, ch); };
  std::vector<double> mean(analysed);
  for (std::size_t k = 0; k < analysed; ++k) {
    // Samples that are each finite can still add up to an infinity, so the mean is tested again.
    mean[k] = sum[k] / static_cast<double>(r.count);
    if (!std::isfinite(mean[k])) throw too_large(channel_of(k));
  }
  spectrum power(rate, analysed, frame, r.count, mean);
  read_stretch([&](std::span<const double> x, std::uint64_t) { power.add(x); });
  r.frames = power.frames();

  // Each channel's power in all (its mean square) and in the slices.
  std::vector<double> whole(analysed), band(analysed);
  for (std::size_t k = 0; k < analysed; ++k) {
    whole[k] = power.sum_of_squares(k) / static_cast<double>(r.count);
    band[k] = power.power_in_slices(k);
    if (!std::isfinite(whole[k]) || !std::isfinite(band[k])) throw too_large(channel_of(k));
  }
  const std::string stretch = " from " + seconds(static_cast<double>(r.first) / rate) + " for " +
                              seconds(static_cast<double>(r.count) / rate);
  // A channel with no power in the slices has no component.
  const auto silence = [&](std::size_t k) {
    // Tells a channel with no power at all from one whose power lies wholly outside the analysed
    // band.
    return std::string(whole[k] > 0.0 ? " is silent from 20 to 18000 Hz" : " is silent") + stretch;
  };
  std::size_t sounding = 0;
  for (std::size_t k = 0; k < analysed; ++k) sounding += band[k] > 0.0 ? 1 : 0;
  // Refused only if no channel has power in the slices; one silent channel among others gets a
  // warning further down and is left out.
  if (sounding == 0) {
    if (analysed == 1)
      throw refuse("channel " + std::to_string(channel_of(0)) + silence(0) + ": no component");
    bool none = true;
    for (const double w : whole) none = none && !(w > 0.0);
    throw refuse(std::string("every channel is silent") + (none ? "" : " from 20 to 18000 Hz") +
                 stretch + ": no component");
  }

  // The power each channel's levels are stated against, in dB, so that a
  // power far below it (a slice of a sound whose power lies almost all
  // outside 20 to 18000 Hz) gives a finite level instead of a quotient that
  // underflows.
  const std::vector<double> &stated = how.band == rms_band::whole ? whole : band;
  // The value 0.5 stands for every calibration other than rms; for rms each entry is replaced
  // below.
  std::vector<double> reference(analysed, 0.5);
  if (how.kind == calibration::rms) {
    // `loudest` passes over channels without power in the slices, while `pooled` divides by all
    // the analysed channels, silent ones included.
    double loudest = 0.0, pooled = 0.0;
    for (std::size_t k = 0; k < analysed; ++k) {
      if (band[k] > 0.0) loudest = std::max(loudest, stated[k]);
      pooled += stated[k] / static_cast<double>(analysed);
    }
    // With stated powers 0.4 and 0.1, loudest gives both channels 0.4 and pooled gives both 0.25,
    // which keeps the difference between them. Otherwise each channel is set against its own
    // power, and that difference disappears.
    for (std::size_t k = 0; k < analysed; ++k)
      reference[k] = how.channels_rule == rms_channels::loudest  ? loudest
                     : how.channels_rule == rms_channels::pooled ? pooled
                                                                 : stated[k];
  }
  // When the rms level is stated for the analysed band itself, power outside it does not shift the
  // levels, so there is nothing to warn of.
  const bool warn_outside = !(how.kind == calibration::rms && how.band == rms_band::analysed);

  for (std::size_t k = 0; k < analysed; ++k) {
    const std::size_t ch = channel_of(k);
    const std::string name = label + ": warning: channel " + std::to_string(ch) + ": ";
    if (full[k] > 0)
      r.warnings.push_back(full_scale_warning(label, ch, full[k],
                                              static_cast<double>(r.first + first_full[k]) / rate));
    // Such a channel gets no entry in r.analysed, so an index there is not a channel number;
    // c.channel holds that. Skipping it also keeps a zero power out of the logarithms below.
    if (!(band[k] > 0.0)) {
      r.warnings.push_back(label + ": warning: channel " + std::to_string(ch) + silence(k) +
                           ": no pattern for it");
      continue;
    }
    const double reference_db = 10.0 * std::log10(reference[k]);
    // The share of power outside the band as a difference in dB: whole 0.4 against band 0.1 gives
    // about 6.02 dB.
    const double outside_db = 10.0 * std::log10(whole[k]) - 10.0 * std::log10(band[k]);
    if (warn_outside && outside_db > OUTSIDE_WARNING_DB) {
      char amount[32];
      std::snprintf(amount, sizeof amount, "%.2f", outside_db);
      r.warnings.push_back(name + amount +
                           " dB of its power lies outside 20 to 18000 Hz and is in no "
                           "component (the level can be stated for the analysed band alone)");
    }
    channel_result c;
    c.channel = ch;
    if (!slice_levels(power.slices(k), how.level_db, reference_db, c.frequency_hz, c.level_db))
      throw too_large(ch);
    c.whole_power = whole[k];
    c.band_power = band[k];
    // For an rms calibration over the whole band with each channel its own reference, the two
    // logarithms cancel and this is level_db itself.
    c.rms_level_db = how.level_db + (10.0 * std::log10(whole[k]) - reference_db);
    c.band_level_db = how.level_db + (10.0 * std::log10(band[k]) - reference_db);
    c.at_full_scale = full[k];
    r.analysed.push_back(std::move(c));
  }
  return r;
}

} // namespace sound
