// Timing of the excitation pattern in its worst case, on the scalar path and
// on the four-lane path, against the bare cost of the exponentials it has
// to evaluate; a whole run of the program on the same worst case; the sort
// of the list; one table row; and the four-lane exponential checked against
// std::exp on 10^8 arguments.
//
//   cmake --preset bench && cmake --build --preset bench && build/bench/bench/sonabrik_bench
//
// The whole run should take at most 0.45 times the scalar computation.
#include "corrections/addcorr.hpp"
#include "excitation/erbscale.hpp"
#include "excitation/excitpath.hpp"
#include "excitation/vexp.hpp"
#include "excitation/workpool.hpp"
#include "output/plotfile.hpp"
#include "output/rows.hpp"
#include "output/tablefile.hpp"
#include "recio/units.hpp"
#include "sonabrik/sonabrik.hpp"
#include "stimulus/combs.hpp"
#include "stimulus/complist.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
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

// The worst case, as the program meets it: the largest list it can hold,
// two white noise bands of 20 to 18000 Hz and 100 to 2600 Hz (1798 + 250
// components, spectrum level 40 dB), sorted, with the frontal free-field
// corrections added.  WORST_ANSWERS gives the program the same.
constexpr const char *WORST_ANSWERS = "\nplot.out\n\n\nn\nw\n2\n20\n18000\n40\n100\n2600\n40\ne\n";

struct WORST_LIST {
  COMP_ARRAY freq{}, level{};
  std::int32_t count = 0;
};

// The two bands' components in the order the noise dialogue appends them.
WORST_LIST WORST_APPENDED() {
  WORST_LIST w;
  const double bands[2][2] = {{20.0, 18000.0}, {100.0, 2600.0}};
  for (const auto &band : bands) {
    double spacing = 0.0, power = 0.0, actual = 0.0;
    const double spectrum = 40.0;
    WHITESET(band[0], band[1], spectrum, spacing, power);
    WHITEGEN(band[0], band[1], spacing, spectrum, w.freq, w.level, w.count, N_COMP, actual);
  }
  return w;
}

const WORST_LIST &WORST() {
  static const WORST_LIST w = [] {
    WORST_LIST l = WORST_APPENDED();
    SORTFQ(l.freq, l.level, l.count);
    const THR_ARRAY none{};
    ADDCORR(l.freq, l.level, l.count, true, false, false, 0, none, none);
    return l;
  }();
  return w;
}

// The number of exponentials the excitation pattern evaluates for the list:
// one per term of each sum, with the sums ended exactly as the pattern ends
// them.
std::int64_t COUNT_EXP(const COMP_ARRAY &freq, std::int32_t count) {
  std::int64_t n = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const double f = freq[i];
    for (std::int32_t j = 1; j <= count; ++j) {
      if (j >= i && std::fabs((f - freq[j]) / f) > static_cast<double>(4.0f)) break;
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

const char *PATH_NAME(EXCIT_PATH path) {
  return path == EXCIT_PATH::SCALAR ? "scalar" : "vector";
}

bool PATH_RUNS(benchmark::State &state, EXCIT_PATH path) {
  if (path == EXCIT_PATH::VECTOR && !VEXPOK()) {
    state.SkipWithError("the four-lane path is not available on this CPU");
    return false;
  }
  return true;
}

// (1) The worst case as a run meets it: both output files opened and their
// headings written, the pattern computed and written, the files closed.
void BM_WorstCase(benchmark::State &state, EXCIT_PATH path) {
  if (!PATH_RUNS(state, path)) return;
  const WORST_LIST &w = WORST();
  static COMP_ARRAY level{}, erb_level{};
  const bool table_open = true, plot_open = true, plot_hz = false, plot_log = false;
  for (auto _ : state) {
    level = w.level;
    OPEN_WRITE(TABLE_FILE, FILE_IN_DIR("excit.out"));
    WTABHEAD();
    OPEN_WRITE(PLOT_FILE, FILE_IN_DIR("plot.out"));
    WPLOTCMD(plot_log, plot_hz);
    FILE_ROWS rows{table_open, plot_open, plot_hz};
    EXCITRUN(w.freq, level, erb_level, w.count, ROW_SINK{WROWS, &rows}, path);
    WPLOTEND();
    CLOSE(TABLE_FILE);
    CLOSE(PLOT_FILE);
    benchmark::DoNotOptimize(erb_level.data());
  }
  state.counters["exp_calls"] = static_cast<double>(COUNT_EXP(w.freq, w.count));
  state.SetLabel(PATH_NAME(path));
}
BENCHMARK_CAPTURE(BM_WorstCase, scalar, EXCIT_PATH::SCALAR)
    ->Unit(benchmark::kMillisecond)
    ->Apply(REPEATED);
BENCHMARK_CAPTURE(BM_WorstCase, vector, EXCIT_PATH::VECTOR)
    ->Unit(benchmark::kMillisecond)
    ->Apply(REPEATED);

// The computation alone, with neither file open: the difference to (1) is
// the cost of the output.
void IGNORE_ROW(void *, const double &, const double &, const double &) {}

// Times the computation of a list's pattern on one path, rows ignored.
void TIME_COMPUTATION(benchmark::State &state, const WORST_LIST &w, EXCIT_PATH path) {
  static COMP_ARRAY level{}, erb_level{};
  for (auto _ : state) {
    level = w.level;
    EXCITRUN(w.freq, level, erb_level, w.count, ROW_SINK{IGNORE_ROW, nullptr}, path);
    benchmark::DoNotOptimize(erb_level.data());
  }
  state.SetLabel(PATH_NAME(path));
}

void BM_NoFiles(benchmark::State &state, EXCIT_PATH path) {
  if (!PATH_RUNS(state, path)) return;
  TIME_COMPUTATION(state, WORST(), path);
}
BENCHMARK_CAPTURE(BM_NoFiles, scalar, EXCIT_PATH::SCALAR)
    ->Unit(benchmark::kMillisecond)
    ->Apply(REPEATED);
BENCHMARK_CAPTURE(BM_NoFiles, vector, EXCIT_PATH::VECTOR)
    ->Unit(benchmark::kMillisecond)
    ->Apply(REPEATED);

// The worst case, rows ignored, with its sums spread over N threads of the
// pool (the threads are made at the first repetition and kept, as in a
// process that computes several patterns).
void BM_Threads(benchmark::State &state) {
  const auto threads = static_cast<std::int32_t>(state.range(0));
  POOLWIDEN(threads);
  const WORST_LIST &w = WORST();
  static COMP_ARRAY level{}, erb_level{};
  for (auto _ : state) {
    level = w.level;
    EXCITRUN(w.freq, level, erb_level, w.count, ROW_SINK{IGNORE_ROW, nullptr}, EXCITWAY(), threads);
    benchmark::DoNotOptimize(erb_level.data());
  }
  state.SetLabel(PATH_NAME(EXCITWAY()));
}
BENCHMARK(BM_Threads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Apply(REPEATED);

// The stimulus of the batch in bench/pattern-batch.sh: the harmonics 200 to
// 1000 Hz of 200 Hz, at 60 dB with the frontal free-field corrections.  Five
// components: the 372 grid points cost more than the sums.
void BM_FiveTones(benchmark::State &state, EXCIT_PATH path) {
  if (!PATH_RUNS(state, path)) return;
  WORST_LIST w;
  for (std::int32_t k = 1; k <= 5; ++k) ADDCOMP(w.freq, w.level, w.count, N_COMP, 200.0 * k, 60.0);
  const THR_ARRAY none{};
  ADDCORR(w.freq, w.level, w.count, true, false, false, 0, none, none);
  TIME_COMPUTATION(state, w, path);
}
BENCHMARK_CAPTURE(BM_FiveTones, scalar, EXCIT_PATH::SCALAR)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(REPEATED);
BENCHMARK_CAPTURE(BM_FiveTones, vector, EXCIT_PATH::VECTOR)
    ->Unit(benchmark::kMicrosecond)
    ->Apply(REPEATED);

// (2) The same number of exponentials and nothing else: arguments spread
// over the range the filter weights use, each result added to a running
// sum so that none can be dropped.
void BM_BareExponentials(benchmark::State &state) {
  const WORST_LIST &w = WORST();
  const std::int64_t calls = COUNT_EXP(w.freq, w.count);
  const double step = 40.0 / static_cast<double>(calls);
  for (auto _ : state) {
    double s = 0.0;
    for (std::int64_t n = 0; n < calls; ++n) s = std::exp(-(static_cast<double>(n) * step)) + s;
    benchmark::DoNotOptimize(s);
  }
  state.counters["exp_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_BareExponentials)->Unit(benchmark::kMillisecond)->Apply(REPEATED);

// The same exponentials four at a time, from an array of the arguments.
void BM_BareVectorExponentials(benchmark::State &state) {
  if (!PATH_RUNS(state, EXCIT_PATH::VECTOR)) return;
  const WORST_LIST &w = WORST();
  const std::int64_t calls = COUNT_EXP(w.freq, w.count);
  const double step = 40.0 / static_cast<double>(calls);
  constexpr std::int64_t CHUNK = 4096;
  std::array<double, CHUNK> x, y;
  for (auto _ : state) {
    double s = 0.0;
    for (std::int64_t n = 0; n < calls; n += CHUNK) {
      const std::int64_t m = std::min(CHUNK, calls - n);
      for (std::int64_t k = 0; k < m; ++k) x[k] = -(static_cast<double>(n + k) * step);
      VEXPN(std::span<const double>(x.data(), m), std::span<double>(y.data(), m));
      s = y[0] + s;
    }
    benchmark::DoNotOptimize(s);
  }
  state.counters["exp_calls"] = static_cast<double>(calls);
}
BENCHMARK(BM_BareVectorExponentials)->Unit(benchmark::kMillisecond)->Apply(REPEATED);

// (3) The whole program on the worst case, from process start to exit: the
// dialogue, the sort, the corrections, the pattern, the table and plot files
// written.  The program takes its default path.
void BM_WholeRun(benchmark::State &state) {
  const std::string answers = FILE_IN_DIR("worst.ans");
  std::ofstream(answers, std::ios::binary) << WORST_ANSWERS;
  // Started as a shell starts a command (posix_spawn: no copy of this
  // process's memory first), in the folder where it writes its files.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, answers.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, 1, 2);
  const std::string program = SONABRIK_BIN;
  char *const args[] = {const_cast<char *>("sonabrik"), const_cast<char *>("-q"),
                        const_cast<char *>("-p"), nullptr};
  const std::filesystem::path here = std::filesystem::current_path();
  std::filesystem::current_path(bench_dir);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    if (::posix_spawn(&pid, program.c_str(), &files, nullptr, args, environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the program did not run to its normal end");
      break;
    }
  }
  std::filesystem::current_path(here);
  posix_spawn_file_actions_destroy(&files);
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Apply(REPEATED);

// (3b) Formatting a batch's rows: the text sonabrik-pattern writes for
// each pattern of the batch in bench/make-batch.awk (CSV, named rows),
// against a bare std::to_chars of the same numbers (the three of every
// row, into one buffer, nothing else).  The patterns are computed once,
// outside the timing; 64 of them in turn.
const std::vector<sonabrik::pattern> &BATCH_PATTERNS() {
  static const std::vector<sonabrik::pattern> patterns = [] {
    std::vector<sonabrik::pattern> v;
    for (int i = 0; i < 64; ++i) {
      sonabrik::component_list c;
      const int m = 5 + (i * 7) % 46;
      for (int k = 0; k < m; ++k) {
        c.frequency_hz.push_back(100 + (i * 37 + k * 331) % 15000 + k / 8.0);
        c.level_db.push_back(20 + ((i * 13 + k * 7) % 700) / 10.0);
      }
      v.push_back(sonabrik::excitation_pattern(c));
    }
    return v;
  }();
  return patterns;
}

void BM_FormatRows(benchmark::State &state) {
  const auto &patterns = BATCH_PATTERNS();
  const std::string name = "s1234";
  std::size_t bytes = 0, k = 0;
  for (auto _ : state) {
    const std::string text = sonabrik::pattern_rows(patterns[k++ % patterns.size()], ',', &name);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes_per_pattern"] = static_cast<double>(bytes) / state.iterations();
}
BENCHMARK(BM_FormatRows)->Unit(benchmark::kMicrosecond)->Apply(REPEATED);

void BM_BareToChars(benchmark::State &state) {
  const auto &patterns = BATCH_PATTERNS();
  std::vector<char> buffer(sonabrik::pattern_points * 3 * 32);
  std::size_t k = 0;
  for (auto _ : state) {
    char *at = buffer.data();
    char *const end = buffer.data() + buffer.size();
    for (const sonabrik::pattern_point &q : patterns[k++ % patterns.size()]) {
      at = std::to_chars(at, end, q.frequency_hz).ptr;
      at = std::to_chars(at, end, q.erb_number).ptr;
      at = std::to_chars(at, end, q.level_db).ptr;
    }
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_BareToChars)->Unit(benchmark::kMicrosecond)->Apply(REPEATED);

// The levels alone, the one column whose text is made for every pattern.
void BM_BareToCharsLevels(benchmark::State &state) {
  const auto &patterns = BATCH_PATTERNS();
  std::vector<char> buffer(sonabrik::pattern_points * 32);
  std::size_t k = 0;
  for (auto _ : state) {
    char *at = buffer.data();
    char *const end = buffer.data() + buffer.size();
    for (const sonabrik::pattern_point &q : patterns[k++ % patterns.size()])
      at = std::to_chars(at, end, q.level_db).ptr;
    benchmark::DoNotOptimize(buffer.data());
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_BareToCharsLevels)->Unit(benchmark::kMicrosecond)->Apply(REPEATED);

// (4) The sort of the worst-case list, as the noise dialogue leaves it.
void BM_Sortfq(benchmark::State &state) {
  const WORST_LIST appended = WORST_APPENDED();
  WORST_LIST w;
  for (auto _ : state) {
    w = appended;
    SORTFQ(w.freq, w.level, w.count);
    benchmark::DoNotOptimize(w.freq.data());
  }
}
BENCHMARK(BM_Sortfq)->Unit(benchmark::kMicrosecond)->Apply(REPEATED);

// (5) One table row written to an open file.
void BM_TableRow(benchmark::State &state) {
  OPEN_WRITE(TABLE_FILE, FILE_IN_DIR("rows.out"));
  const double fc = 1000.0, e = 15.6, el = 60.0;
  for (auto _ : state) WTABROW(fc, e, el);
  CLOSE(TABLE_FILE);
}
BENCHMARK(BM_TableRow)->Apply(REPEATED);

// (6) The four-lane exponential against std::exp, bit for bit, on 10^8
// arguments spread over [-800, 0] (a Weyl sequence: every part of the
// interval, and every table entry, is met evenly).  Run once; the count of
// differences is reported, and any difference is an error.
void BM_VexpAgreement(benchmark::State &state) {
  if (!PATH_RUNS(state, EXCIT_PATH::VECTOR)) return;
  const std::int64_t total = state.range(0);
  constexpr std::int64_t CHUNK = 4096;
  std::array<double, CHUNK> x, y;
  std::int64_t differ = 0;
  for (auto _ : state) {
    const double golden = 0.6180339887498949;
    double frac = 0.5;
    for (std::int64_t n = 0; n < total; n += CHUNK) {
      const std::int64_t m = std::min(CHUNK, total - n);
      for (std::int64_t k = 0; k < m; ++k) {
        frac = frac + golden;
        if (frac >= 1.0) frac = frac - 1.0;
        x[k] = -800.0 * frac;
      }
      VEXPN(std::span<const double>(x.data(), m), std::span<double>(y.data(), m));
      for (std::int64_t k = 0; k < m; ++k) {
        const double ref = std::exp(x[k]);
        if (std::memcmp(&ref, &y[k], sizeof ref) != 0) ++differ;
      }
    }
  }
  state.counters["arguments"] = static_cast<double>(total);
  state.counters["differences"] = static_cast<double>(differ);
  if (differ != 0) state.SkipWithError("the four-lane exponential differs from std::exp");
}
BENCHMARK(BM_VexpAgreement)
    ->Arg(100'000'000)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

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
