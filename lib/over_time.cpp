// Excitation over time: the frames of a sound read in order, each frame's
// components and pattern computed on the batch engine's threads, the
// patterns handed on in order.
#include "sonabrik/sonabrik.hpp"

#ifdef SONABRIK_SOUND
#include "lib/internal.hpp"
#include "lib/sound_rules.hpp"
#include "sound/analysis.hpp"
#include "sound/frames.hpp"
#ifndef SONABRIK_NO_SOUND_FILES
#include "sound/soundfile.hpp"
#endif
#endif

#include <algorithm>
#include <memory>
#include <mutex>

namespace sonabrik {

// Turns a sound, from a file or from interleaved samples, into one excitation pattern per frame,
// delivered through callbacks. Each stream function checks the options, opens a source and passes
// it to stream_frames, which plans the frames, calls begin once, then lets run_batch read, compute
// and hand on the frames through a ring of slots. The functions returning a matrix run the same
// streams with callbacks that fill it. Without sound support the entry points only throw. A
// frame's time is its middle: with start 0, hop 480, frame length 960 and 48000 Hz, frame 2 lies
// at (960 + 480) / 48000 = 0.03 s.
double over_time_grid::time_s(std::size_t k) const {
  return start_s +
         (static_cast<double>(k * hop) + static_cast<double>(frame_length) / 2.0) / sample_rate_hz;
}

namespace {

// Collects a stream into the matrix.
excitation_over_time collect(
    const std::function<std::vector<std::string>(const over_time_begin &, const over_time_give &)>
        &stream) {
  excitation_over_time out;
  const auto begin = [&](const over_time_grid &g) {
    // The grid is kept because give works out each frame's time from it, so begin has to run
    // before the first give.
    out.grid = g;
    // The frames a header claims may be more than arrive: room for a few
    // thousand at first, then as they come.
    const std::size_t room = std::min<std::size_t>(g.frames, 4096);
    out.time_s.reserve(room);
    out.silent.reserve(room);
    out.level_db.reserve(room * pattern_points);
  };
  const auto give = [&](std::size_t k, bool silent, const pattern &p) {
    // The first frame fills the frequency and ERB columns for the whole matrix, as the grid is the
    // same in every pattern. A stream that gives no frame leaves them empty.
    if (out.frequency_hz.empty())
      for (const pattern_point &q : p) {
        out.frequency_hz.push_back(q.frequency_hz);
        out.erb_number.push_back(erb_decimal(q.erb_number));
      }
    out.time_s.push_back(out.grid.time_s(k));
    out.silent.push_back(silent ? 1 : 0);
    // The rows lie end to end: point n of frame k is level_db[k * pattern_points + n], as long as
    // the frames arrive in order with none left out.
    for (const pattern_point &q : p) out.level_db.push_back(q.level_db);
  };
  out.warnings = stream(begin, give);
  return out;
}

#ifdef SONABRIK_SOUND

// Runs before the sound is opened, so a bad option is reported ahead of a fault in the sound. The
// label names the sound in the messages: the path, or "the samples".
sound::frame_settings settings_of(const calibration &level, const over_time_options &o,
                                  const std::string &label) {
  internal::check_channel(o.channel, label);
  if (o.eardrum && o.sound_field != field::headphones)
    throw error("an eardrum correction is used only with headphones");
  sound::frame_settings s;
  s.kind = internal::sound_calibration(level, label);
  s.level_db = level.level_db;
  s.channel = o.channel ? static_cast<std::size_t>(*o.channel) : 0;
  s.start_s = o.start_s;
  s.duration_s = o.duration_s;
  s.frame_s = o.frame_s;
  s.hop_s = o.hop_s;
  s.band = internal::sound_band(o.rms_band, label);
  s.check = o.check;
  return s;
}

std::vector<std::string> stream_frames(sound::source &source, const sound::frame_settings &how,
                                       const over_time_options &o, const over_time_begin &begin,
                                       const over_time_give &give) {
  const sound::frame_plan plan = sound::plan_frames(source, how);
  over_time_grid g;
  g.sample_rate_hz = plan.sample_rate_hz;
  g.channels = static_cast<int>(plan.channels);
  g.channel = static_cast<int>(plan.channel);
  g.frame_length = plan.frame;
  g.hop = plan.hop;
  g.frames = static_cast<std::size_t>(plan.frames);
  // The start and duration are worked back from the plan's sample counts, so they need not equal
  // the seconds asked for in the options.
  g.start_s = static_cast<double>(plan.first) / plan.sample_rate_hz;
  g.duration_s = static_cast<double>(plan.count) / plan.sample_rate_hz;
  g.rms_level_db = plan.rms_level_db;
  g.band_level_db = plan.band_level_db;
  begin(g);

  // The frames between reading and writing take at most about 64 MiB
  // (the engine's window when frames are short).
  batch_plan bp;
  bp.jobs = o.jobs;
  const std::size_t fit = (std::size_t{64} << 20) / (plan.frame * sizeof(double));
  // A frame of 48000 samples takes 384000 bytes, so 174 of them fit; one of 4194304 samples gives
  // 2, which is raised to 4. The engine's own window still caps the result.
  bp.most_items = std::min(batch_window(bp), std::max<std::size_t>(fit, 4));
  // Asked again now that most_items is set. Slots are addressed by i % window, so the window must
  // cover all the frames in flight, or two of them would share a slot.
  const std::size_t window = batch_window(bp);
  // One frame in flight: take fills the samples, work the results, and hand_on reads them. With a
  // window of 8, frames 3 and 11 use the same slot.
  struct slot {
    std::vector<double> samples;
    bool silent = false;
    pattern levels;
  };
  std::vector<slot> slots(window);
  for (slot &s : slots) s.samples.resize(plan.frame);
  const pattern floor = internal::floor_pattern();

  // One analyser a thread at work, kept for the next frame.
  std::mutex spare_lock;
  std::vector<std::unique_ptr<sound::frame_analyser>> spare;
  const auto analyser = [&] {
    std::lock_guard hold(spare_lock);
    // The analyser is built with the lock held, so threads that start together construct theirs
    // one after another. One is built only when none is spare, so there are no more than the
    // frames worked on at once.
    if (spare.empty()) return std::make_unique<sound::frame_analyser>(plan);
    auto a = std::move(spare.back());
    spare.pop_back();
    return a;
  };

  sound::frame_reader reader(source, plan, o.check);
  // The reader is given no frame number, so slot i % window holds frame i only if take is called
  // once per frame, in order.
  const auto take = [&](std::size_t i) { return reader.next(slots[i % window].samples); };
  const auto work = [&](std::size_t i) {
    slot &s = slots[i % window];
    std::unique_ptr<sound::frame_analyser> a = analyser();
    component_list c;
    const bool sounding = a->components(s.samples, c.frequency_hz, c.level_db);
    {
      // The analyser goes back before the pattern is computed, so another thread can use it
      // meanwhile. If components throws, it is destroyed instead of being kept.
      std::lock_guard hold(spare_lock);
      spare.push_back(std::move(a));
    }
    s.silent = !sounding;
    // A frame that is not sounding takes the floor, since excitation_pattern refuses a list with
    // no component. Both results are assigned for each frame, because the slot still holds those
    // of an earlier one.
    s.levels = sounding ? excitation_pattern(c, o.sound_field, o.eardrum) : floor;
  };
  const auto hand_on = [&](std::size_t i) {
    const slot &s = slots[i % window];
    give(i, s.silent, s.levels);
  };
  run_batch(take, work, hand_on, bp);

  std::vector<std::string> warnings = plan.warnings;
  for (std::string &w : reader.warnings()) warnings.push_back(std::move(w));
  return warnings;
}

// The sound analysis's failures as the library's errors.
template <typename F>
std::vector<std::string> as_library(bool file, F &&f) {
  try {
    return f();
  } catch (const sound::failure &e) {
    if (file || e.file) throw file_error(e.what());
    throw error(e.what());
  }
}

#else

// Being noreturn, it lets the stream functions end on this call without returning a value.
[[noreturn]] void missing() {
  throw error("this build of sonabrik has no sound analysis (it was built without libsndfile "
              "or Eigen)");
}

#endif

} // namespace

std::vector<std::string> stream_over_time_file(const std::string &path, const calibration &level,
                                               const over_time_options &options,
                                               const over_time_begin &begin,
                                               const over_time_give &give) {
#if defined(SONABRIK_SOUND) && !defined(SONABRIK_NO_SOUND_FILES)
  const sound::frame_settings how = settings_of(level, options, path);
  return as_library(false, [&] {
    std::unique_ptr<sound::file_source> source;
    // Opening has its own catch, so a failure here becomes a file_error whatever its file mark
    // says. Later failures are sorted by that mark in as_library.
    try {
      source = std::make_unique<sound::file_source>(path, options.check);
    } catch (const sound::failure &e) {
      throw file_error(e.what());
    }
    return stream_frames(*source, how, options, begin, give);
  });
#elif defined(SONABRIK_SOUND)
  (void)level, (void)options, (void)begin, (void)give;
  throw file_error(path + ": this build reads no sound files; analyse the samples instead");
#else
  (void)path, (void)level, (void)options, (void)begin, (void)give;
  missing();
#endif
}

std::vector<std::string> stream_over_time_samples(std::span<const double> interleaved, int channels,
                                                  double sample_rate_hz, const calibration &level,
                                                  const over_time_options &options,
                                                  const over_time_begin &begin,
                                                  const over_time_give &give) {
#ifdef SONABRIK_SOUND
  const std::string label = "the samples";
  const sound::frame_settings how = settings_of(level, options, label);
  // Tested before the conversion to std::size_t below, which would turn -1 into a huge channel
  // count.
  if (channels < 1)
    throw error(label + ": " + std::to_string(channels) + " channels; at least 1 is needed");
  return as_library(false, [&] {
    sound::memory_source source(interleaved, static_cast<std::size_t>(channels), sample_rate_hz,
                                label);
    return stream_frames(source, how, options, begin, give);
  });
#else
  (void)interleaved, (void)channels, (void)sample_rate_hz, (void)level, (void)options, (void)begin,
      (void)give;
  missing();
#endif
}

// Holds the levels of all frames in memory at once; stream_over_time_file hands them on frame by
// frame instead.
excitation_over_time excitation_over_time_file(const std::string &path, const calibration &level,
                                               const over_time_options &options) {
  return collect([&](const over_time_begin &b, const over_time_give &g) {
    return stream_over_time_file(path, level, options, b, g);
  });
}

excitation_over_time excitation_over_time_samples(std::span<const double> interleaved, int channels,
                                                  double sample_rate_hz, const calibration &level,
                                                  const over_time_options &options) {
  return collect([&](const over_time_begin &b, const over_time_give &g) {
    return stream_over_time_samples(interleaved, channels, sample_rate_hz, level, options, b, g);
  });
}

} // namespace sonabrik
