// Timing of the sound analysis: a minute of 48 kHz samples, one channel
// and two, analysed from memory at the default resolution (frames of 32768
// samples, 50 % overlap); the figure is the time per second of sound and
// channel (goal: at most 5 ms on one core).
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/sonabrik_sound_bench
//
// bench/sound-memory.sh measures the peak memory of sonabrik-pattern on a
// one-minute and a one-hour file.
#include "sonabrik/sonabrik.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

void BM_sound_analysis(benchmark::State &state) {
  const int channels = static_cast<int>(state.range(0));
  const double rate = 48000.0;
  const std::size_t frames = 60 * 48000;
  std::vector<double> x(frames * static_cast<std::size_t>(channels));
  std::uint64_t seed = 12345;
  for (std::size_t i = 0; i < x.size(); ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const double noise = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
    x[i] = 0.3 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(i) / rate) +
           0.01 * noise;
  }
  const sonabrik::calibration cal{sonabrik::calibration::rms, 70.0};
  for (auto _ : state) {
    auto a = sonabrik::analyse_samples(x, channels, rate, cal);
    benchmark::DoNotOptimize(a);
  }
  // Seconds of sound times channels analysed in all; the counter's inverse
  // rate is seconds of computation per second of sound and channel.
  state.counters["per_second_and_channel"] =
      benchmark::Counter(60.0 * channels * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_sound_analysis)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
