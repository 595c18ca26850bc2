// The library's sound analysis: the sound subsystem's routines behind the
// interface's values and exceptions.  In a build without libsndfile or
// Eigen every call says so; a build with Eigen alone
// (SONABRIK_NO_SOUND_FILES) analyses samples but reads no files.
#include "sonabrik/sonabrik.hpp"

#ifdef SONABRIK_SOUND
#include "sound/analysis.hpp"
#ifndef SONABRIK_NO_SOUND_FILES
#include "sound/soundfile.hpp"
#endif
#include "lib/sound_rules.hpp"
#include "sound/longterm.hpp"
#endif

#include <cmath>

namespace sonabrik {

// An exact match, capitals and spaces included. An unknown name gives an empty optional and no
// exception, so the caller words the error.
std::optional<rms_channels_rule> rms_channels_rule_of(std::string_view name) {
  if (name == "loudest") return rms_channels_rule::loudest;
  if (name == "pooled") return rms_channels_rule::pooled;
  if (name == "each") return rms_channels_rule::each;
  return std::nullopt;
}

std::optional<rms_band_rule> rms_band_rule_of(std::string_view name) {
  if (name == "whole") return rms_band_rule::whole;
  if (name == "analysed") return rms_band_rule::analysed;
  return std::nullopt;
}

#ifdef SONABRIK_SOUND

// The interface states these constants itself, without including the sound subsystem's headers. If
// a value is changed on one side only, the build stops here, before the documented and the applied
// values can drift apart.
static_assert(sound_drop_below_db == sound::DROP_BELOW_DB);
static_assert(default_sound_resolution_hz == sound::DEFAULT_RESOLUTION_HZ);
static_assert(sound_shortest_frame == sound::SHORTEST_FRAME);

sound::calibration internal::sound_calibration(const calibration &level, const std::string &label) {
  // An enumeration can hold a value outside its names when it was cast from an integer. Without
  // this test, the conditional below would take any such value for full_scale.
  if (level.kind != calibration::rms && level.kind != calibration::full_scale)
    throw error(label + ": the calibration is neither rms nor full_scale");
  return level.kind == calibration::rms ? sound::calibration::rms : sound::calibration::full_scale;
}

sound::rms_band internal::sound_band(rms_band_rule band, const std::string &label) {
  // The same guard as for the calibration. The rule needs no translation and is returned as it
  // came.
  if (band != rms_band_rule::whole && band != rms_band_rule::analysed)
    throw error(label + ": the RMS band is neither whole nor analysed");
  return band;
}

// No channel given is accepted, and so is any number from 1 up: how many channels the sound has is
// not known at this point, so the upper limit cannot be tested here.
void internal::check_channel(const std::optional<int> &channel, const std::string &label) {
  if (channel && *channel < 1)
    throw error(label + ": channel " + std::to_string(*channel) +
                " asked for; channels are counted from 1");
}

namespace {

using internal::check_channel;
using internal::sound_band;
using internal::sound_calibration;

sound::settings settings_of(const calibration &level, const sound_options &options,
                            const std::string &label) {
  // This has to come before the conversion to size_t further down, where a negative channel would
  // turn into a huge number.
  check_channel(options.channel, label);
  sound::settings s{};
  s.kind = sound_calibration(level, label);
  s.level_db = level.level_db;
  // 0 stands for no channel chosen. It cannot be confused with a request, because check_channel
  // has refused 0 by now.
  s.channel = options.channel ? static_cast<std::size_t>(*options.channel) : 0;
  s.start_s = options.start_s;
  s.duration_s = options.duration_s;
  s.resolution_hz = options.resolution_hz;
  if (options.rms_channels != rms_channels_rule::loudest &&
      options.rms_channels != rms_channels_rule::pooled &&
      options.rms_channels != rms_channels_rule::each)
    throw error(label + ": the RMS channel rule is neither loudest, pooled nor each");
  s.channels_rule = options.rms_channels;
  s.band = sound_band(options.rms_band, label);
  s.check = options.check;
  return s;
}

// Runs the analysis and moves its result into the interface's types. The label of the source names
// the sound in the errors raised here, and failures of the subsystem leave as the library's own
// exceptions.
sound_analysis analysed(sound::source &source, const sound::settings &how) {
  sound::result r;
  try {
    r = sound::analyse(source, how);
  } catch (const sound::failure &f) {
    // The flag in the failure decides the type, so a caller can tell trouble with the file from
    // bad settings or unsuitable samples.
    if (f.file) throw file_error(f.what());
    throw error(f.what());
  }
  sound_analysis a;
  a.sample_rate_hz = r.sample_rate_hz;
  a.channels = static_cast<int>(r.channels);
  a.frame_length = r.frame;
  a.frames = static_cast<std::size_t>(r.frames);
  // The start and duration are worked out from the samples analysed and not copied from the
  // options: a first frame of 24000 at 48000 Hz gives 0.5 s.
  a.start_s = static_cast<double>(r.first) / r.sample_rate_hz;
  a.duration_s = static_cast<double>(r.count) / r.sample_rate_hz;
  for (sound::channel_result &c : r.analysed) {
    // Tested before the lists are moved, while their sizes are still there to report. One channel
    // over the limit ends the whole call; no partial result is returned.
    if (c.frequency_hz.size() > max_components)
      throw error(source.label() + ": channel " + std::to_string(c.channel) + ": " +
                  std::to_string(c.frequency_hz.size()) + " components, more than " +
                  std::to_string(max_components));
    a.analysed.push_back(
        sound_channel{static_cast<int>(c.channel),
                      component_list{std::move(c.frequency_hz), std::move(c.level_db)},
                      c.rms_level_db, c.band_level_db, static_cast<std::size_t>(c.at_full_scale)});
  }
  a.warnings = std::move(r.warnings);
  return a;
}

} // namespace

// True also in a build that reads no sound files: analyse_samples works there, while
// analyse_sound_file throws.
bool has_sound_analysis() {
  return true;
}

sound_analysis analyse_sound_file(const std::string &path, const calibration &level,
                                  const sound_options &options) {
  // The settings are checked before the file is opened, so a bad option is reported as such even
  // when the file does not exist.
  const sound::settings how = settings_of(level, options, path);
#ifdef SONABRIK_NO_SOUND_FILES
  // A build without a file reader (the web page's, which decodes files
  // itself and hands over the samples).
  (void)how;
  throw file_error(path + ": this build reads no sound files; analyse the samples instead");
#else
  try {
    sound::file_source source(path, how.check);
    return analysed(source, how);
  } catch (const sound::failure &f) {
    // Reached by failures in opening the file, which are file errors whatever their flag says.
    // Those of the analysis itself have already been turned into library exceptions by analysed.
    throw file_error(f.what());
  }
#endif
}

sound_analysis analyse_samples(std::span<const double> interleaved, int channels,
                               double sample_rate_hz, const calibration &level,
                               const sound_options &options) {
  const std::string label = "the samples";
  const sound::settings how = settings_of(level, options, label);
  // Must precede the conversion to size_t in the source below, where -1 would become an enormous
  // channel count.
  if (channels < 1)
    throw error(label + ": " + std::to_string(channels) + " channels; at least 1 is needed");
  try {
    sound::memory_source source(interleaved, static_cast<std::size_t>(channels), sample_rate_hz,
                                label);
    return analysed(source, how);
  } catch (const sound::failure &f) {
    // No file is involved here, so a source that refuses the samples or their rate gives a plain
    // error.
    throw error(f.what());
  }
}

#else

namespace {
// Marked noreturn so that the functions below, which promise a sound_analysis, can end in this
// call without a return statement.
[[noreturn]] void missing() {
  throw error("this build of sonabrik has no sound analysis (it was built without libsndfile "
              "or Eigen)");
}
} // namespace

// Lets a caller ask beforehand and avoid the exception that both analysis functions throw in this
// build.
bool has_sound_analysis() {
  return false;
}
sound_analysis analyse_sound_file(const std::string &, const calibration &, const sound_options &) {
  missing();
}
sound_analysis analyse_samples(std::span<const double>, int, double, const calibration &,
                               const sound_options &) {
  missing();
}

#endif

} // namespace sonabrik
