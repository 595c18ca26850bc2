// The sound analysis on arbitrary sample blocks.  The first bytes choose
// the channels, the sample rate, the resolution, the calibration, the
// channel, the stretch and the block size; the rest are the samples, eight
// bytes each (so NaN, infinities and subnormals come up).  A success must
// give components in ascending order within 20 to 18000 Hz at finite
// levels, the same from the library as from the spectrum fed in blocks of
// the chosen size; a failure must be the library's error.
#include "sonabrik/sonabrik.hpp"
#include "sound/longterm.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 8) return 0;
  constexpr std::array<double, 8> RATES{100.0,   400.0,   1000.0,  8000.0,
                                        22050.0, 44100.0, 48000.0, 96000.0};
  constexpr std::array<double, 4> RESOLUTIONS{10.0, 5.0, 1.5, 0.1};
  const int channels = 1 + data[0] % 4;
  const double rate = RATES[data[1] % RATES.size()];
  const double resolution = RESOLUTIONS[(data[1] >> 4) % RESOLUTIONS.size()];
  const bool rms = (data[2] & 1) != 0;
  const double level = static_cast<double>(static_cast<std::int8_t>(data[3]));
  const int channel = data[4] % 6; // 0: every channel; above `channels`: refused
  const double start = static_cast<double>(data[5] % 8) * 0.01;
  const double duration = data[6] == 0 ? 0.0 : static_cast<double>(data[6]) * 0.01;
  const std::size_t block = 1 + data[7];

  std::vector<double> samples((size - 8) / 8 / static_cast<std::size_t>(channels) *
                              static_cast<std::size_t>(channels));
  if (!samples.empty()) std::memcpy(samples.data(), data + 8, samples.size() * 8);

  sonabrik::sound_options o;
  if (channel != 0) o.channel = channel;
  o.start_s = start;
  if (duration > 0.0) o.duration_s = duration;
  o.resolution_hz = resolution;
  const sonabrik::calibration cal{
      rms ? sonabrik::calibration::rms : sonabrik::calibration::full_scale, level};
  sonabrik::sound_analysis a;
  try {
    a = sonabrik::analyse_samples(samples, channels, rate, cal, o);
  } catch (const sonabrik::error &) {
    return 0;
  }
  if (a.analysed.empty()) __builtin_trap();
  for (const sonabrik::sound_channel &c : a.analysed) {
    const auto &f = c.components.frequency_hz;
    const auto &l = c.components.level_db;
    if (f.empty() || f.size() != l.size() || f.size() > sound::SLICES) __builtin_trap();
    for (std::size_t k = 0; k < f.size(); ++k) {
      if (!(f[k] >= sound::SLICE_LOW_HZ && f[k] < sound::SLICE_HIGH_HZ)) __builtin_trap();
      if (k > 0 && !(f[k] > f[k - 1])) __builtin_trap();
      if (!std::isfinite(l[k])) __builtin_trap();
    }
  }
  // The whole stretch once more, through the spectrum in blocks: the same
  // slices as in one piece.
  const auto first = static_cast<std::size_t>(std::llround(a.start_s * rate));
  const auto count = static_cast<std::size_t>(std::llround(a.duration_s * rate));
  const auto n = static_cast<std::size_t>(channels);
  const std::vector<double> mean(n, 0.0);
  sound::spectrum whole(rate, n, a.frame_length, count, mean),
      pieces(rate, n, a.frame_length, count, mean);
  const std::span<const double> stretch(samples.data() + first * n, count * n);
  whole.add(stretch);
  for (std::size_t i = 0; i < count; i += block)
    pieces.add(stretch.subspan(i * n, std::min(block, count - i) * n));
  for (std::size_t c = 0; c < n; ++c) {
    const auto x = whole.slices(c), y = pieces.slices(c);
    if (x.size() != y.size()) __builtin_trap();
    for (std::size_t k = 0; k < x.size(); ++k)
      // Bit for bit, NaN included (a channel not analysed may hold samples
      // whose power overflows).
      if (std::memcmp(&x[k], &y[k], sizeof x[k]) != 0) __builtin_trap();
  }
  return 0;
}
