// Timing of the sound analysis: a minute of 48 kHz samples, one channel
// and two, analysed from memory at the default resolution (frames of 32768
// samples, 50 % overlap); the figure is the time per second of sound and
// channel (goal: at most 5 ms on one core).
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/sonabrik_sound_bench
//
// bench/sound-memory.sh measures the peak memory of sonabrik-pattern on a
// one-minute and a one-hour file; bench/sound-peer.py times ten minutes of
// samples from Python against SciPy's Welch spectrum (docs/performance.md).
#include "sonabrik/sonabrik.hpp"
#include "sound/fft.hpp"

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

// The real transform alone, of the long-term analysis's frame at 44.1 and
// 48 kHz (32768) and of the frame over time (2048): one transform of
// random samples a call.
void BM_real_fft(benchmark::State &state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const sound::real_fft fft(n);
  std::vector<double> x(n), re(n / 2 + 1), im(n / 2 + 1), scratch(n);
  std::uint64_t seed = 1;
  for (double &v : x) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    v = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
  }
  for (auto _ : state) {
    fft.forward(x, re, im, scratch);
    benchmark::DoNotOptimize(re.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_real_fft)->Arg(2048)->Arg(32768)->Unit(benchmark::kMicrosecond);

// Excitation over time: a minute of a speech-like sound (a harmonic
// complex with vibrato in noise) at 48 kHz, mono, at the default frame (40 ms,
// 2048 samples) and hop (10 ms), on `jobs` threads (0: every core).  The
// counter is seconds of sound per second of computation (goals: at least
// 10 on one core, run with SONABRIK_THREADS=1 and jobs 1; at least 80 on
// all).  bench/over-time.sh runs both and measures memory and file sizes.
void BM_over_time(benchmark::State &state) {
  const double rate = 48000.0, seconds = 60.0;
  const auto n = static_cast<std::size_t>(seconds * rate);
  std::vector<double> x(n);
  std::uint64_t seed = 12345;
  for (std::size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const double noise = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
    const double t = static_cast<double>(i) / rate;
    double v = 0.05 * noise;
    for (int h = 1; h <= 20; ++h)
      v += 0.05 / h *
           std::sin(2.0 * std::numbers::pi * 150.0 * h * t + 15.0 * h * std::sin(2.0 * t));
    x[i] = v;
  }
  sonabrik::over_time_options o;
  o.jobs = static_cast<unsigned>(state.range(0));
  const sonabrik::calibration cal{sonabrik::calibration::rms, 70.0};
  for (auto _ : state) {
    auto t = sonabrik::excitation_over_time_samples(x, 1, rate, cal, o);
    benchmark::DoNotOptimize(t);
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(
      seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_over_time)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
