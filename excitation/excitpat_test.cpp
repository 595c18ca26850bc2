#include "excitation/excitpat.hpp"

#include "corrections/addcorr.hpp"
#include "excitation/excitpath.hpp"
#include "excitation/vexp.hpp"
#include "excitation/workpool.hpp"
#include "output/rows.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"
#include "stimulus/complist.hpp"
#include "tests/support/capture.hpp"

#include <algorithm>
#include <array>
#include <barrier>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The pattern with the interactive program's sink: rows to the open files.
void EXCITPAT_FILES(const COMP_ARRAY &freq, COMP_ARRAY &level, COMP_ARRAY &erb_level,
                    std::int32_t count, bool table, bool plot, bool plot_hz) {
  FILE_ROWS rows{table, plot, plot_hz};
  EXCITPAT(freq, level, erb_level, count, ROW_SINK{WROWS, &rows});
}

struct COMPONENT {
  double freq;
  double level;
};

// One table row as printed: frequency, ERB number, level, blanks removed.
struct ROW {
  std::string fc, e, el;
};

struct PATTERN {
  std::vector<ROW> table;
  std::vector<std::string> plot; // the plot rows, as written
  COMP_ARRAY level{};            // intensities on return
  COMP_ARRAY erb_level{};
};

std::string trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// A file's last record ends with CR LF like every other.
bool ends_record(const std::string &bytes) {
  return bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

// Runs the pattern of the components with the table file open, and the plot
// file too when `plot` is set.
PATTERN run_pattern(const std::vector<COMPONENT> &comps, bool plot = false, bool plot_hz = false) {
  temp_dir dir;
  PATTERN r;
  COMP_ARRAY freq{};
  const auto count = static_cast<std::int32_t>(comps.size());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    freq[i + 1] = comps[i].freq;
    r.level[i + 1] = comps[i].level;
  }
  const dialogue_result run = run_dialogue("", [&] {
    OPEN_WRITE(TABLE_FILE, dir.file("excit.out"));
    if (plot) OPEN_WRITE(PLOT_FILE, dir.file("plot.out"));
    EXCITPAT_FILES(freq, r.level, r.erb_level, count, true, plot, plot_hz);
  });
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.report, "");
  const std::string table = file_bytes(dir.file("excit.out"));
  EXPECT_TRUE(ends_record(table));
  for (const std::string &rec : records_of(table)) {
    EXPECT_EQ(rec.size(), 31u) << rec;
    r.table.push_back(ROW{trim(rec.substr(1, 10)), trim(rec.substr(11, 10)), trim(rec.substr(21))});
  }
  if (plot) {
    const std::string plot_bytes = file_bytes(dir.file("plot.out"));
    EXPECT_TRUE(ends_record(plot_bytes));
    r.plot = records_of(plot_bytes);
  }
  return r;
}

// Index of the row whose printed ERB number is `e`.
std::size_t AT(const PATTERN &p, std::string_view e) {
  for (std::size_t n = 0; n < p.table.size(); ++n) {
    if (p.table[n].e == e) return n;
  }
  ADD_FAILURE() << "no row at E = " << e;
  return 0;
}

struct POINT {
  const char *e;
  const char *fc; // nullptr when not checked
  const char *el;
};

struct SPAN { // every row from E = from to E = to reads el
  const char *from, *to, *el;
};

struct PATTERN_CASE {
  const char *name;
  std::vector<COMPONENT> comps;
  std::vector<double> intensity; // expected COMP_LEVEL on return
  std::vector<double> erb_level; // expected COMP_ERB_LEVEL ...
  double erb_tolerance;          // ... to this tolerance
  std::vector<POINT> points;
  std::vector<SPAN> spans;
  int floor_count;  // rows at -100.0, or -1 when not checked
  const char *peak; // E of the highest printed level, or nullptr
};

// A case prints as its name, so the test listing holds no addresses.
void PrintTo(const PATTERN_CASE &c, std::ostream *os) {
  *os << c.name;
}

// The printed values of one-component and two-component patterns.
const std::vector<PATTERN_CASE> PATTERN_CASES = {
    {"tone 1000 Hz at 60 dB",
     {{1000.0, 60.0}},
     {1e6},
     {60.0}, // only the component itself, weight 1: 10 log10(1e6)
     1e-12,
     {{"8.8", "362.1", "-97.9"},
      {"10.0", "443.7", "-58.3"},
      {"14.6", "875.3", "48.9"},
      {"15.5", "987.8", "59.8"},
      {"15.6", nullptr, "60.0"},
      {"15.7", nullptr, "59.7"},
      {"16.6", nullptr, "51.6"},
      {"17.6", nullptr, "40.6"},
      {"20.0", nullptr, "16.7"},
      {"30.0", nullptr, "-39.5"},
      {"38.9", nullptr, "-57.7"}},
     {{"1.8", "8.7", "-100.0"}},
     70,
     "15.6"},
    {"tone 1000 Hz at 90 dB",
     {{1000.0, 90.0}},
     {1e9},
     {90.0},
     1e-12,
     {{"8.0", "313.3", nullptr},
      {"14.6", nullptr, "78.9"},
      {"16.6", nullptr, "85.8"},
      {"17.6", nullptr, "79.8"},
      {"20.0", nullptr, "66.0"},
      {"30.0", nullptr, "32.7"},
      {"38.9", nullptr, "21.8"}},
     {{"1.8", "7.9", "-100.0"}},
     62,
     nullptr},
    {"tone 1000 Hz at 30 dB",
     {{1000.0, 30.0}},
     {1e3},
     {30.0},
     1e-12,
     {{"16.6", nullptr, "17.0"}, {"17.6", nullptr, "1.0"}, {"20.0", nullptr, "-33.1"}},
     {{"1.8", "9.6", "-100.0"}, {"27.6", "38.9", "-100.0"}},
     193,
     nullptr},
    {"tone 1000 Hz at 140 dB",
     {{1000.0, 140.0}},
     {1e14},
     {140.0},
     1e-12,
     {},
     {{"15.6", "38.9", "140.0"}},
     -1,
     nullptr},
    {"tones 1000 and 1050 Hz at 60 dB",
     {{1000.0, 60.0}, {1050.0, 60.0}},
     {1e6, 1e6},
     {61.92, 61.97},
     0.005,
     {{"15.6", nullptr, "61.9"}, {"15.8", nullptr, "62.3"}, {"38.9", nullptr, "-51.2"}},
     {},
     -1,
     "15.8"},
    {"tone 20 Hz at 80 dB",
     {{20.0, 80.0}},
     {1e8},
     {80.0},
     1e-12,
     {{"1.8", "49.0", "74.4"}},
     {},
     0,
     nullptr},
    // At E = 1.8 (fc = 49.011 Hz, 5 fc = 245.06 Hz) the 246 Hz component
    // lies beyond normalised distance 4 and ends the sum, so the 250 Hz one
    // is not looked at either, although at 140 dB it would give about 38 dB
    // there.  At E = 1.9, by hand:
    //   fc = (10^(1.9 / 21.365542) - 1) * 1000 / 4.368 = 52.0230 Hz
    //   p  = 4 fc / ((fc * 0.004368 + 1) * 24.673)   = 6.8779
    //   250 Hz: g = 3.80557, W = (1 + g p) e^(-g p)  = 1.19025e-10
    //   EL = 10 log10(1.19025e-10 * 1e14 + W(246 Hz) * 1) = 40.76
    {"tones 246 Hz at 0 dB and 250 Hz at 140 dB",
     {{246.0, 0.0}, {250.0, 140.0}},
     {1.0, 1e14},
     {},
     0.0,
     {{"1.8", "49.0", "-100.0"}, {"1.9", "52.0", "40.8"}},
     {},
     -1,
     nullptr},
    {"no component", {}, {}, {}, 0.0, {}, {{"1.8", "38.9", "-100.0"}}, 372, nullptr},
};

class ExcitationPattern : public testing::TestWithParam<PATTERN_CASE> {};

TEST_P(ExcitationPattern, PrintedValues) {
  const PATTERN_CASE &c = GetParam();
  const PATTERN p = run_pattern(c.comps);
  ASSERT_EQ(p.table.size(), 372u);
  EXPECT_EQ(p.table.front().e, "1.8");
  EXPECT_EQ(p.table.back().e, "38.9");

  for (std::size_t i = 0; i < c.intensity.size(); ++i) {
    EXPECT_DOUBLE_EQ(p.level[i + 1], c.intensity[i]) << "component " << i + 1;
  }
  for (std::size_t i = 0; i < c.erb_level.size(); ++i) {
    EXPECT_NEAR(p.erb_level[i + 1], c.erb_level[i], c.erb_tolerance) << "component " << i + 1;
  }
  for (const POINT &pt : c.points) {
    const ROW &row = p.table[AT(p, pt.e)];
    if (pt.fc != nullptr) {
      EXPECT_EQ(row.fc, pt.fc) << "E = " << pt.e;
    }
    if (pt.el != nullptr) {
      EXPECT_EQ(row.el, pt.el) << "E = " << pt.e;
    }
  }
  for (const SPAN &s : c.spans) {
    for (std::size_t n = AT(p, s.from); n <= AT(p, s.to); ++n) {
      EXPECT_EQ(p.table[n].el, s.el) << "E = " << p.table[n].e;
    }
  }
  if (c.floor_count >= 0) {
    int floors = 0;
    for (const ROW &row : p.table) floors += row.el == "-100.0" ? 1 : 0;
    EXPECT_EQ(floors, c.floor_count);
  }
  if (c.peak != nullptr) {
    const double top = std::stod(p.table[AT(p, c.peak)].el);
    for (const ROW &row : p.table) EXPECT_LE(std::stod(row.el), top) << "E = " << row.e;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExcitationPattern, testing::ValuesIn(PATTERN_CASES),
                         [](const testing::TestParamInfo<PATTERN_CASE> &info) {
                           std::string name;
                           for (const char ch : std::string_view(info.param.name)) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// The ERB numbers are sums of repeated steps of 0.1, yet each prints as its
// nominal value: the grid is 1.8, 1.9, ..., 38.9.
TEST(ExcitationGrid, NominalErbNumbers) {
  const PATTERN p = run_pattern({{1000.0, 60.0}});
  ASSERT_EQ(p.table.size(), 372u);
  for (std::size_t n = 0; n < p.table.size(); ++n) {
    const int tenths = 18 + static_cast<int>(n);
    EXPECT_EQ(p.table[n].e, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  }
}

// A low tone falls off through the lower skirt from the first point on.
TEST(ExcitationGrid, LowToneFallsFromFirstPoint) {
  const PATTERN p = run_pattern({{20.0, 80.0}});
  for (std::size_t n = 1; n < p.table.size(); ++n) {
    EXPECT_LE(std::stod(p.table[n].el), std::stod(p.table[n - 1].el)) << "E = " << p.table[n].e;
  }
}

// Each point gives a table row and a plot row; the plot row carries the ERB
// number, or with the frequency axis the frequency, with two decimals.
struct PLOT_CASE {
  std::vector<COMPONENT> comps;
  bool plot_hz;
  const char *first_table_row;
  const char *first_plot_row;
  const char *last_plot_row; // nullptr when not checked
};

const PLOT_CASE PLOT_CASES[] = {
    {{{1000.0, 60.0}},
     false,
     " "
     "      49.0"
     "       1.8"
     "    -100.0",
     "     "
     "      1.80"
     "   -100.00",
     nullptr},
    {{{1000.0, 60.0}},
     true,
     " "
     "      49.0"
     "       1.8"
     "    -100.0",
     "     "
     "     49.01"
     "   -100.00",
     nullptr},
    {{{1000.0, 140.0}},
     false,
     nullptr,
     nullptr,
     "     "
     "     38.90"
     "    139.98"},
};

TEST(ExcitationRows, TableAndPlotRows) {
  for (const PLOT_CASE &c : PLOT_CASES) {
    temp_dir dir;
    COMP_ARRAY freq{}, level{}, erb_level{};
    const auto count = static_cast<std::int32_t>(c.comps.size());
    for (std::size_t i = 0; i < c.comps.size(); ++i) {
      freq[i + 1] = c.comps[i].freq;
      level[i + 1] = c.comps[i].level;
    }
    run_dialogue("", [&] {
      OPEN_WRITE(TABLE_FILE, dir.file("excit.out"));
      OPEN_WRITE(PLOT_FILE, dir.file("plot.out"));
      EXCITPAT_FILES(freq, level, erb_level, count, true, true, c.plot_hz);
    });
    const std::string table_bytes = file_bytes(dir.file("excit.out"));
    const std::string plot_bytes = file_bytes(dir.file("plot.out"));
    EXPECT_TRUE(ends_record(table_bytes));
    EXPECT_TRUE(ends_record(plot_bytes));
    const std::vector<std::string> table = records_of(table_bytes);
    const std::vector<std::string> plot = records_of(plot_bytes);
    ASSERT_EQ(table.size(), 372u);
    ASSERT_EQ(plot.size(), 372u);
    for (const std::string &row : plot) EXPECT_EQ(row.size(), 25u) << row;
    if (c.first_table_row != nullptr) {
      EXPECT_EQ(table.front(), c.first_table_row);
    }
    if (c.first_plot_row != nullptr) {
      EXPECT_EQ(plot.front(), c.first_plot_row);
    }
    if (c.last_plot_row != nullptr) {
      EXPECT_EQ(plot.back(), c.last_plot_row);
    }
  }
}

// The level per ERB of a 20 Hz component: its filter takes a component at
// normalised distance 4 (100 Hz) but ends at the first one beyond (101 Hz).
//   p(20) = 80 / ((0.02 * 4.368 + 1) * 24.673) = 80 / 26.82843 = 2.981911
//   W(p, 4) = (1 + 11.927644) * e^-11.927644 = 8.53905e-5
//   X = 10 log10(1 + 8.53905e-5 * 1e10) = 59.3141
// Beyond: only the component itself, X = 10 log10(1) = 0.
struct ERB_LEVEL_CASE {
  double upper_freq;
  double expected;
};

const ERB_LEVEL_CASE ERB_LEVEL_CASES[] = {{100.0, 59.3141}, {101.0, 0.0}};

TEST(ExcitationLevelPerErb, SumEndsBeyondNormalisedDistanceFour) {
  for (const ERB_LEVEL_CASE &c : ERB_LEVEL_CASES) {
    COMP_ARRAY freq{}, level{}, erb_level{};
    freq[1] = 20.0;
    level[1] = 0.0;
    freq[2] = c.upper_freq;
    level[2] = 100.0;
    run_dialogue("", [&] { EXCITPAT_FILES(freq, level, erb_level, 2, false, false, false); });
    EXPECT_NEAR(erb_level[1], c.expected, 1e-4) << c.upper_freq;
  }
}

// With neither file open the stage still converts the levels and fills the
// levels per ERB, and writes nothing.
TEST(ExcitationRows, NoFileOpen) {
  COMP_ARRAY freq{}, level{}, erb_level{};
  freq[1] = 1000.0;
  level[1] = 60.0;
  const dialogue_result run =
      run_dialogue("", [&] { EXCITPAT_FILES(freq, level, erb_level, 1, false, false, false); });
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  EXPECT_DOUBLE_EQ(level[1], 1e6);
  EXPECT_DOUBLE_EQ(erb_level[1], 60.0);
}

// Both ways of computing the sums, bit for bit: the intensities, every
// level per ERB and every row (frequency, ERB number and level), in order.
struct COMP_LIST {
  const char *what;
  COMP_ARRAY freq{}, level{};
  std::int32_t count = 0;
};

struct OUTCOME {
  std::vector<std::uint64_t> intensity, erb_level, rows;
};

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

void collect(void *context, const double &fc, const double &e, const double &el) {
  auto &rows = *static_cast<std::vector<std::uint64_t> *>(context);
  rows.insert(rows.end(), {bits_of(fc), bits_of(e), bits_of(el)});
}

OUTCOME run_path(const COMP_LIST &list, EXCIT_PATH path, std::int32_t threads = 1) {
  COMP_ARRAY level = list.level, erb_level{};
  OUTCOME r;
  EXCITRUN(list.freq, level, erb_level, list.count, ROW_SINK{collect, &r.rows}, path, threads);
  for (std::int32_t i = 1; i <= list.count; ++i) {
    r.intensity.push_back(bits_of(level[i]));
    r.erb_level.push_back(bits_of(erb_level[i]));
  }
  return r;
}

void expect_same_bits(const COMP_LIST &list) {
  const OUTCOME scalar = run_path(list, EXCIT_PATH::SCALAR);
  const OUTCOME vector = run_path(list, EXCIT_PATH::VECTOR);
  EXPECT_EQ(scalar.rows.size(), 3u * 372u) << list.what;
  EXPECT_EQ(scalar.intensity, vector.intensity) << list.what;
  EXPECT_EQ(scalar.erb_level, vector.erb_level) << list.what;
  EXPECT_EQ(scalar.rows, vector.rows) << list.what;
}

void add(COMP_LIST &l, double freq, double level) {
  ++l.count;
  l.freq[l.count] = freq;
  l.level[l.count] = level;
}

// The list as a run hands it on: sorted, with the frontal free-field
// corrections added.
COMP_LIST as_run(COMP_LIST l) {
  SORTFQ(l.freq, l.level, l.count);
  const THR_ARRAY none{};
  ADDCORR(l.freq, l.level, l.count, true, false, false, 0, none, none);
  return l;
}

COMP_LIST white_list(const char *what, std::vector<std::array<double, 3>> bands) {
  COMP_LIST l{what};
  for (const auto &[lower, upper, spectrum] : bands) {
    double spacing = 0.0, power = 0.0, actual = 0.0;
    WHITESET(lower, upper, spectrum, spacing, power);
    WHITEGEN(lower, upper, spacing, spectrum, l.freq, l.level, l.count, N_COMP, actual);
  }
  return as_run(l);
}

// The worst case: the largest list, from two white bands.
COMP_LIST worst_case() {
  return white_list("worst case: white bands 20-18000 and 100-2600 Hz at 40 dB",
                    {{20.0, 18000.0, 40.0}, {100.0, 2600.0, 40.0}});
}

// The stimuli of the golden whole-program cases and of the pattern's
// stated values, and lists that reach the corners of the four-lane code:
// every count from 1 to 9 (the last group of lanes part empty), lanes whose
// sums end far apart, the slope floor, steep slopes whose exponentials
// leave the fast range, equal frequencies, and a list out of order.
std::vector<COMP_LIST> path_lists() {
  std::vector<COMP_LIST> lists;
  for (const double level : {30.0, 60.0, 90.0, 140.0}) {
    COMP_LIST l{"tone 1000 Hz"};
    add(l, 1000.0, level);
    lists.push_back(l);
  }
  {
    COMP_LIST l{"tones 1000 and 1050 Hz"};
    add(l, 1000.0, 60.0);
    add(l, 1050.0, 60.0);
    lists.push_back(l);
  }
  {
    COMP_LIST l{"tone 20 Hz at 80 dB, and at the range edges"};
    add(l, 20.0, 80.0);
    lists.push_back(l);
    add(l, 18000.0, 80.0);
    lists.push_back(l);
  }
  {
    COMP_LIST l{"246 Hz at 0 dB, 250 Hz at 140 dB"};
    add(l, 246.0, 0.0);
    add(l, 250.0, 140.0);
    lists.push_back(l);
  }
  {
    COMP_LIST l{"harmonics 200 to 1000 Hz at 60 dB"};
    TONE_LIST removed{};
    HARMGEN(200.0, 1000.0, 200.0, removed, 0, l.freq, l.level, l.count, N_COMP);
    for (std::int32_t i = 1; i <= l.count; ++i) l.level[i] = 60.0;
    lists.push_back(as_run(l));
  }
  {
    COMP_LIST l{"pink noise 20 to 18000 Hz"};
    double overall = 0.0;
    PINKGEN(1000.0, 30.0, 20.0, 18000.0, l.freq, l.level, l.count, N_COMP, overall);
    lists.push_back(as_run(l));
  }
  {
    COMP_LIST l{"third-octave bands"};
    THIRD_LEVELS band{};
    for (std::int32_t b = 1; b <= THIRD_BANDS; ++b) band[b] = 20.0 + 3.0 * b;
    band[7] = -100.0; // skipped
    THIRDGEN(band, l.freq, l.level, l.count, N_COMP);
    lists.push_back(as_run(l));
  }
  lists.push_back(white_list("white band 500-4000 Hz at 20 dB", {{500.0, 4000.0, 20.0}}));
  lists.push_back(white_list("narrow white band 1000-1020 Hz at 50 dB", {{1000.0, 1020.0, 50.0}}));
  lists.push_back(worst_case());
  std::mt19937 random(4);
  for (std::int32_t n = 1; n <= 9; ++n) {
    COMP_LIST l{"random tones, 1 to 9"};
    for (std::int32_t k = 0; k < n; ++k) {
      add(l, std::uniform_real_distribution<double>(20.0, 18000.0)(random),
          std::uniform_real_distribution<double>(-20.0, 120.0)(random));
    }
    lists.push_back(as_run(l));
  }
  {
    // Levels at the ends of what the run lets through: lower-skirt slopes
    // beyond 400 (arguments below -512 go to std::exp), and the floor 0.1.
    COMP_LIST l{"levels of -1000 and 1000 dB"};
    for (std::int32_t k = 0; k < 40; ++k) add(l, 30.0 * (k + 1), k % 2 == 0 ? -1000.0 : 1000.0);
    lists.push_back(l);
  }
  {
    COMP_LIST l{"equal frequencies"};
    for (std::int32_t k = 0; k < 30; ++k) add(l, 400.0 + 100.0 * (k / 3), 40.0 + k);
    lists.push_back(l);
  }
  {
    // The scalar loops' order holds for any list: a lane leaves the lower
    // skirt at its first component not below the centre, for good.
    COMP_LIST l{"out of order"};
    for (const double f : {5000.0, 100.0, 3000.0, 20.0, 12000.0, 700.0, 700.0, 15000.0, 50.0})
      add(l, f, 70.0);
    lists.push_back(l);
  }
  return lists;
}

#define REQUIRE_VECTOR_CPU()                                                                       \
  if (!VEXPCPU()) GTEST_SKIP() << "the CPU lacks AVX2 or FMA"

TEST(ExcitationPaths, SameBitsOnBothPaths) {
  REQUIRE_VECTOR_CPU();
  for (const COMP_LIST &list : path_lists()) expect_same_bits(list);
}

// The sums spread over threads, on both paths: the same bits as one thread
// for every list above (each of them, however short, split as a long one
// would be), with 2 threads, an odd number, and more threads than pieces.
TEST(ExcitationThreads, SameBitsOnAnyNumberOfThreads) {
  POOLWIDEN(16);
  std::vector<EXCIT_PATH> paths{EXCIT_PATH::SCALAR};
  if (VEXPCPU()) paths.push_back(EXCIT_PATH::VECTOR);
  for (const COMP_LIST &list : path_lists()) {
    const OUTCOME one = run_path(list, EXCIT_PATH::SCALAR, 1);
    for (const EXCIT_PATH path : paths) {
      for (const std::int32_t threads : {2, 3, 16}) {
        const OUTCOME many = run_path(list, path, threads);
        EXPECT_EQ(one.intensity, many.intensity) << list.what << ", " << threads;
        EXPECT_EQ(one.erb_level, many.erb_level) << list.what << ", " << threads;
        EXPECT_EQ(one.rows, many.rows) << list.what << ", " << threads;
      }
    }
  }
}

// Small lists stay on the calling thread; the worst case takes every
// thread allowed; never more than THREADCNT().
TEST(ExcitationThreads, ThreadsFollowTheSizeOfTheWork) {
  EXPECT_EQ(EXCITTHR(1), 1);
  EXPECT_EQ(EXCITTHR(50), 1);
  // 2048^2 + 372 * 2048 = 4956160 terms, 37.8 shares of 2^17.
  EXPECT_EQ(EXCITTHR(2048), std::min<std::int32_t>(THREADCNT(), 37));
  for (std::int32_t n = 1; n <= 2048; n *= 2) {
    EXPECT_GE(EXCITTHR(n), 1);
    EXPECT_LE(EXCITTHR(n), THREADCNT());
  }
}

// Where the CPU and the self-check allow it the pattern takes the four-lane
// path, unless the build keeps it scalar.
TEST(ExcitationPaths, DefaultPath) {
#ifdef SONABRIK_SCALAR_ONLY
  EXPECT_EQ(EXCITWAY(), EXCIT_PATH::SCALAR);
#else
  EXPECT_EQ(EXCITWAY(), VEXPOK() ? EXCIT_PATH::VECTOR : EXCIT_PATH::SCALAR);
#endif
}

// Several threads at once, from the first use of the guard in this process
// on: every one gets the pattern a single call gets.
TEST(ExcitationPaths, SeveralThreadsAtOnce) {
  const COMP_LIST list = worst_case();
  constexpr int THREADS = 4;
  std::vector<OUTCOME> got(THREADS);
  std::barrier start(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      COMP_ARRAY level = list.level, erb_level{};
      EXCITPAT(list.freq, level, erb_level, list.count, ROW_SINK{collect, &got[t].rows});
      for (std::int32_t i = 1; i <= list.count; ++i)
        got[t].erb_level.push_back(bits_of(erb_level[i]));
    });
  }
  for (std::thread &th : threads) th.join();
  const OUTCOME one = run_path(list, EXCITWAY());
  for (const OUTCOME &o : got) {
    EXPECT_EQ(o.rows, one.rows);
    EXPECT_EQ(o.erb_level, one.erb_level);
  }
}

} // namespace
