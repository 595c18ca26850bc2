// Timing of the excitation pattern in its worst case, against the bare cost
// of the exponentials it has to evaluate, and the cost of one table row.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/sonabrik_bench
//
// The worst case should take at most 1.3 times the bare exponentials.
#include "excitation/erbscale.hpp"
#include "excitation/excitpat.hpp"
#include "output/plotfile.hpp"
#include "output/rows.hpp"
#include "output/tablefile.hpp"
#include "recio/units.hpp"
#include "stimulus/complist.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string bench_dir; // a temporary directory for the output files

std::string FILE_IN_DIR(const char *name) {
  return bench_dir + "/" + name;
}

// The machine these run on is shared: its speed can change by half within
// seconds.  Each figure is taken over repetitions run in random order, and
// the fastest repetition, the least disturbed, is reported beside the mean
// and the median.
double FASTEST(const std::vector<double> &v) {
  return *std::min_element(v.begin(), v.end());
}

void REPEATED(benchmark::internal::Benchmark *b) {
  b->Repetitions(12)->MinTime(0.2)->ComputeStatistics("min", FASTEST);
}

// The largest list the program can hold, spread evenly over the whole range
// the range check lets through.
constexpr std::int32_t WORST_COUNT = N_COMP;
constexpr double WORST_LEVEL = 60.0;

void FILL_FREQ(COMP_ARRAY &freq) {
  for (std::int32_t i = 1; i <= WORST_COUNT; ++i) {
    freq[i] = 20.0 + (18000.0 - 20.0) * (i - 1) / (WORST_COUNT - 1);
  }
}

void FILL_LEVEL(COMP_ARRAY &level) {
  for (std::int32_t i = 1; i <= WORST_COUNT; ++i) level[i] = WORST_LEVEL;
}

// The number of exponentials the excitation pattern evaluates for the list:
// one per term of each sum, with the sums ended exactly as the pattern ends
// them.
std::int64_t COUNT_EXP(const COMP_ARRAY &freq, std::int32_t count) {
  std::int64_t n = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const double f = freq[i];
    for (std::int32_t j = 1; j <= count; ++j) {
      if (std::fabs((f - freq[j]) / f) > static_cast<double>(4.0f)) break;
      ++n;
    }
  }
  const auto points = static_cast<std::int32_t>(((38.9 + 0.05) - (1.8 - 0.1)) / 0.1);
  double e = 1.8;
  for (std::int32_t k = 1; k <= points; ++k) {
    const double fc = ERBTOFQ(e);
    for (std::int32_t j = 1; j <= count; ++j) {
      if (freq[j] >= fc && (freq[j] - fc) / fc > static_cast<double>(4.0f)) break;
      ++n;
    }
    e = e + 0.1;
  }
  return n;
}

// (1) The worst case as a run meets it: both output files opened and their
// headings written, the pattern computed and written, the files closed.
void BM_ExcitpatWorstCase(benchmark::State &state) {
  static COMP_ARRAY freq{}, level{}, erb_level{};
  FILL_FREQ(freq);
  const bool table_open = true, plot_open = true, plot_hz = false, plot_log = false;
  for (auto _ : state) {
    FILL_LEVEL(level);
    OPEN_WRITE(TABLE_FILE, FILE_IN_DIR("excit.out"));
    WTABHEAD();
    OPEN_WRITE(PLOT_FILE, FILE_IN_DIR("plot.out"));
    WPLOTCMD(plot_log, plot_hz);
    FILE_ROWS rows{table_open, plot_open, plot_hz};
    EXCITPAT(freq, level, erb_level, WORST_COUNT, ROW_SINK{WROWS, &rows});
    WPLOTEND();
    CLOSE(TABLE_FILE);
    CLOSE(PLOT_FILE);
    benchmark::DoNotOptimize(erb_level.data());
  }
  state.counters["exp_calls"] = static_cast<double>(COUNT_EXP(freq, WORST_COUNT));
}
BENCHMARK(BM_ExcitpatWorstCase)->Unit(benchmark::kMillisecond)->Apply(REPEATED);

// The computation alone, with neither file open: the difference to (1) is
// the cost of the output.
void BM_ExcitpatNoFiles(benchmark::State &state) {
  static COMP_ARRAY freq{}, level{}, erb_level{};
  FILL_FREQ(freq);
  const bool table_open = false, plot_open = false, plot_hz = false;
  for (auto _ : state) {
    FILL_LEVEL(level);
    FILE_ROWS rows{table_open, plot_open, plot_hz};
    EXCITPAT(freq, level, erb_level, WORST_COUNT, ROW_SINK{WROWS, &rows});
    benchmark::DoNotOptimize(erb_level.data());
  }
}
BENCHMARK(BM_ExcitpatNoFiles)->Unit(benchmark::kMillisecond)->Apply(REPEATED);

// (2) The same number of exponentials and nothing else: arguments spread
// over the range the filter weights use, each result added to a running
// sum so that none can be dropped.
void BM_BareExponentials(benchmark::State &state) {
  static COMP_ARRAY freq{};
  FILL_FREQ(freq);
  const std::int64_t calls = COUNT_EXP(freq, WORST_COUNT);
  const double step = 40.0 / static_cast<double>(calls);
  for (auto _ : state) {
    double s = 0.0;
    for (std::int64_t n = 0; n < calls; ++n) s = std::exp(-(static_cast<double>(n) * step)) + s;
    benchmark::DoNotOptimize(s);
  }
  state.counters["exp_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_BareExponentials)->Unit(benchmark::kMillisecond)->Apply(REPEATED);

// (3) One table row written to an open file.
void BM_TableRow(benchmark::State &state) {
  OPEN_WRITE(TABLE_FILE, FILE_IN_DIR("rows.out"));
  const double fc = 1000.0, e = 15.6, el = 60.0;
  for (auto _ : state) WTABROW(fc, e, el);
  CLOSE(TABLE_FILE);
}
BENCHMARK(BM_TableRow)->Apply(REPEATED);

} // namespace

int main(int argc, char **argv) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "sonabrik-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  bench_dir = tmpl;
  CONNECT_STANDARD();
  int status = 0;
  try {
    // Repetitions interleaved in random order and reported as aggregates,
    // unless the command line says otherwise.
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + 1, {interleave, aggregates});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
      status = 1;
    } else {
      benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
  } catch (const STOP_RUN &stop) {
    status = stop.status;
  }
  RELEASE_FILES();
  std::error_code ec;
  std::filesystem::remove_all(bench_dir, ec);
  return status;
}
