#include "excitation/excitpat.hpp"

#include "output/rows.hpp"
#include "recio/units.hpp"
#include "stimulus/complist.hpp"
#include "tests/support/capture.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <string_view>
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

std::string TRIM(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return std::string(s);
}

// A file's last record ends with CR LF like every other.
bool ENDS_RECORD(const std::string &bytes) {
  return bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
}

// Runs the pattern of the components with the table file open, and the plot
// file too when `plot` is set.
PATTERN RUN_PATTERN(const std::vector<COMPONENT> &comps, bool plot = false, bool plot_hz = false) {
  TEMP_DIR dir;
  PATTERN r;
  COMP_ARRAY freq{};
  const auto count = static_cast<std::int32_t>(comps.size());
  for (std::size_t i = 0; i < comps.size(); ++i) {
    freq[i + 1] = comps[i].freq;
    r.level[i + 1] = comps[i].level;
  }
  const DIALOGUE_RESULT run = RUN_DIALOGUE("", [&] {
    OPEN_WRITE(TABLE_FILE, dir.file("excit.out"));
    if (plot) OPEN_WRITE(PLOT_FILE, dir.file("plot.out"));
    EXCITPAT_FILES(freq, r.level, r.erb_level, count, true, plot, plot_hz);
  });
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  EXPECT_EQ(run.report, "");
  const std::string table = READ_FILE(dir.file("excit.out"));
  EXPECT_TRUE(ENDS_RECORD(table));
  for (const std::string &rec : RECORDS(table)) {
    EXPECT_EQ(rec.size(), 31u) << rec;
    r.table.push_back(ROW{TRIM(rec.substr(1, 10)), TRIM(rec.substr(11, 10)), TRIM(rec.substr(21))});
  }
  if (plot) {
    const std::string plot_bytes = READ_FILE(dir.file("plot.out"));
    EXPECT_TRUE(ENDS_RECORD(plot_bytes));
    r.plot = RECORDS(plot_bytes);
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
  const PATTERN p = RUN_PATTERN(c.comps);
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
  const PATTERN p = RUN_PATTERN({{1000.0, 60.0}});
  ASSERT_EQ(p.table.size(), 372u);
  for (std::size_t n = 0; n < p.table.size(); ++n) {
    const int tenths = 18 + static_cast<int>(n);
    EXPECT_EQ(p.table[n].e, std::to_string(tenths / 10) + "." + std::to_string(tenths % 10));
  }
}

// A low tone falls off through the lower skirt from the first point on.
TEST(ExcitationGrid, LowToneFallsFromFirstPoint) {
  const PATTERN p = RUN_PATTERN({{20.0, 80.0}});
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
    TEMP_DIR dir;
    COMP_ARRAY freq{}, level{}, erb_level{};
    const auto count = static_cast<std::int32_t>(c.comps.size());
    for (std::size_t i = 0; i < c.comps.size(); ++i) {
      freq[i + 1] = c.comps[i].freq;
      level[i + 1] = c.comps[i].level;
    }
    RUN_DIALOGUE("", [&] {
      OPEN_WRITE(TABLE_FILE, dir.file("excit.out"));
      OPEN_WRITE(PLOT_FILE, dir.file("plot.out"));
      EXCITPAT_FILES(freq, level, erb_level, count, true, true, c.plot_hz);
    });
    const std::string table_bytes = READ_FILE(dir.file("excit.out"));
    const std::string plot_bytes = READ_FILE(dir.file("plot.out"));
    EXPECT_TRUE(ENDS_RECORD(table_bytes));
    EXPECT_TRUE(ENDS_RECORD(plot_bytes));
    const std::vector<std::string> table = RECORDS(table_bytes);
    const std::vector<std::string> plot = RECORDS(plot_bytes);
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
    RUN_DIALOGUE("", [&] { EXCITPAT_FILES(freq, level, erb_level, 2, false, false, false); });
    EXPECT_NEAR(erb_level[1], c.expected, 1e-4) << c.upper_freq;
  }
}

// With neither file open the stage still converts the levels and fills the
// levels per ERB, and writes nothing.
TEST(ExcitationRows, NoFileOpen) {
  COMP_ARRAY freq{}, level{}, erb_level{};
  freq[1] = 1000.0;
  level[1] = 60.0;
  const DIALOGUE_RESULT run =
      RUN_DIALOGUE("", [&] { EXCITPAT_FILES(freq, level, erb_level, 1, false, false, false); });
  EXPECT_FALSE(run.stopped);
  EXPECT_EQ(run.console, "");
  EXPECT_DOUBLE_EQ(level[1], 1e6);
  EXPECT_DOUBLE_EQ(erb_level[1], 60.0);
}

} // namespace
