// The library's sound options in the sound analysis's terms, shared by the
// long-term analysis and the analysis over time; each throws
// sonabrik::error naming the sound.  Defined in sound.cpp.
#pragma once

#include "sonabrik/sonabrik.hpp"

#include "sound/analysis.hpp"

#include <optional>
#include <string>

namespace sonabrik::internal {

[[gnu::visibility("hidden")]] sound::calibration sound_calibration(const calibration &level,
                                                                   const std::string &label);
[[gnu::visibility("hidden")]] sound::rms_band sound_band(rms_band_rule band,
                                                         const std::string &label);
// A channel counted from 1, when one is given.
[[gnu::visibility("hidden")]] void check_channel(const std::optional<int> &channel,
                                                 const std::string &label);

} // namespace sonabrik::internal
