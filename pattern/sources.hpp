// sonabrik-pattern's stimuli from files of other kinds: sound files
// analysed into components (--sound with its calibration, channel, stretch
// and resolution), band levels (--bands) and third-octave levels
// (--thirds).  options.cpp hands each such option over as it meets it.
#pragma once

#include "pattern/pattern.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pattern {

struct sources {
  // The settings, which apply to every --sound of the run.
  std::optional<sonabrik::calibration> level;
  std::string level_where; // the calibration option as given
  sonabrik::sound_options options;
  std::vector<std::string> settings_where; // every setting as given
  std::string first_sound;                 // the first --sound as given
  std::string first_sound_path;            // and its file
  // The sounds analysed, one stimulus per file and channel, and where the
  // first of them stood among the other stimulus options.
  std::vector<stimulus> sounds;
  std::vector<std::string> levels; // each sound channel's level, for standard error
  std::vector<part> *sounds_into = nullptr;
  std::size_t sounds_at = 0;
};

// A warning line on standard error, after the program's name.
void say_warning(const std::string &line);
// The library names a sound by its path as given; messages show it with
// control characters escaped.
std::string relabelled(const std::string &message, const std::string &path);
// A sound channel's resulting level, in all and from 20 to 18000 Hz, as
// standard error gives it ("a.wav: channel 1: RMS level 60.00 dB SPL, ...").
std::string level_line(const std::string &path, int channel, double rms_level_db,
                       double band_level_db);

// --rms-level, --full-scale-level, --channel, --start, --duration,
// --resolution, --rms-channels, --rms-band.
bool is_sound_setting(std::string_view option);
void take_sound_setting(sources &s, std::string_view option, const std::string &value,
                        const std::string &where);
// --sound, --bands, --thirds.
bool is_source(std::string_view option);
// Reads and analyses the file now; a band or third-octave file, or a sound
// that gives one pattern, becomes a part appended to `into`.
void add_source(sources &s, std::string_view option, const std::string &value,
                const std::string &where, std::vector<part> &into);
// The sounds into the request: one sound channel is a part like any other;
// several make a batch, one pattern per file and channel, named FILE:N.
// Refuses a setting given without any --sound.
void finish_sources(sources &s, request &r);

} // namespace pattern
