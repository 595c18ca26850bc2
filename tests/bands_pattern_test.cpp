// sonabrik-pattern --bands and --thirds against band spectra written down
// from their closed forms: a band of total level L from lo to hi Hz is
// n = ceil((hi - lo) / 10) equal slices with a component of L - 10 log10(n)
// dB at the centre of each, whose powers add up to 10^(L/10); the base-10
// third-octave band centred at 10^(n/10) Hz runs from 10^((2n - 1)/20) to
// 10^((2n + 1)/20) Hz; band i of the builder (base 2) from
// 62.5 / sqrt(2) * 2^((i - 1)/3) Hz over a third of an octave, in 10
// (bands 1 to 10) or 20 slices.
#include "sonabrik/sonabrik.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct band {
  double lo_hz, hi_hz, level_db;
};

// The base-10 third-octave band centred at 10^(n/10) Hz.
band base10(int n, double level_db) {
  return {std::pow(10.0, (2.0 * n - 1.0) / 20.0), std::pow(10.0, (2.0 * n + 1.0) / 20.0), level_db};
}

// A band as `slices` equal slices, a component at the centre of each.
void add_slices(sonabrik::component_list &c, const band &b, int slices) {
  const double width = (b.hi_hz - b.lo_hz) / slices;
  for (int j = 0; j < slices; ++j) {
    c.frequency_hz.push_back(b.lo_hz + (j + 0.5) * width);
    c.level_db.push_back(b.level_db - 10.0 * std::log10(slices));
  }
}

// A band in slices of at most 10 Hz.
void add_band(sonabrik::component_list &c, const band &b) {
  add_slices(c, b, static_cast<int>(std::ceil((b.hi_hz - b.lo_hz) / 10.0)));
}

// Band i (1 to 26) of the third-octave builder.
void add_builder_band(sonabrik::component_list &c, int i, double level_db) {
  const double lo = 62.5 / std::sqrt(2.0) * std::pow(2.0, (i - 1) / 3.0);
  add_slices(c, {lo, lo * std::pow(2.0, 1.0 / 3.0), level_db}, i <= 10 ? 10 : 20);
}

// The levels of a CSV pattern of one stimulus (header, then 372 rows).
std::vector<double> levels(const std::string &csv) {
  std::vector<double> out;
  std::size_t at = csv.find('\n');
  while (at != std::string::npos && at + 1 < csv.size()) {
    const std::size_t end = csv.find('\n', at + 1);
    const std::size_t comma = csv.rfind(',', end);
    double v = NAN;
    std::from_chars(csv.data() + comma + 1, csv.data() + end, v);
    out.push_back(v);
    at = end;
  }
  return out;
}

// The largest difference, in dB, between the program's pattern and the
// pattern of the expected components.
double off_by(const std::string &csv, const sonabrik::component_list &expected) {
  const std::vector<double> got = levels(csv);
  const sonabrik::pattern p = sonabrik::excitation_pattern(expected);
  EXPECT_EQ(got.size(), p.size());
  if (got.size() != p.size()) return INFINITY;
  double worst = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k)
    worst = std::max(worst, std::fabs(got[k] - p[k].level_db));
  return worst;
}

std::string text(double v) {
  return sonabrik::shortest_text(v);
}

TEST(PatternBands, EachBandCarriesItsLevelInSlicesOfAtMost10Hz) {
  struct row {
    std::string name;
    std::vector<band> bands;
  };
  std::vector<row> rows;
  std::vector<band> all26;
  for (int n = 17; n <= 42; ++n) {
    rows.push_back(
        {"the base-10 third-octave band at 10^" + text(n / 10.0) + " Hz", {base10(n, 60)}});
    all26.push_back(base10(n, 40.0 + n));
  }
  rows.push_back({"all 26 base-10 bands in one file", all26});
  const std::vector<row> edges = {
      // The band: 60 dB came out as 59.14 dB.
      {"141.25 to 177.83 Hz, the edges of the 160 Hz band as an analyser prints them",
       {{141.25, 177.83, 60}}},
      {"a whole number of 10 Hz slices", {{500, 1000, 60}}},
      {"narrower than 1 Hz: one component", {{1000, 1000.5, 40}}},
      {"under 30 Hz and not a whole number of hertz", {{480, 500.5, 50}}},
      {"just over one slice", {{100, 110.01, 45}}},
      {"the whole range but 5 Hz: 1798 slices", {{20, 17995, 80}}},
      {"octaves, touching", {{707.1, 1414.2, 70}, {1414.2, 2828.4, 65}}},
  };
  rows.insert(rows.end(), edges.begin(), edges.end());

  temp_dir dir;
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    std::string csv = "lo_hz,hi_hz,level_db\n";
    sonabrik::component_list expected;
    for (const band &b : r.bands) {
      csv += text(b.lo_hz) + "," + text(b.hi_hz) + "," + text(b.level_db) + "\n";
      add_band(expected, b);
      // The library's band: equal slices of at most 10 Hz across the band,
      // whose powers add up to the band's.
      const sonabrik::component_list c = sonabrik::level_band(b.lo_hz, b.hi_hz, b.level_db);
      ASSERT_EQ(c.size(), static_cast<std::size_t>(std::ceil((b.hi_hz - b.lo_hz) / 10.0)));
      const double width = (b.hi_hz - b.lo_hz) / static_cast<double>(c.size());
      EXPECT_LE(width, 10.0);
      for (std::size_t j = 0; j < c.size(); ++j) {
        EXPECT_NEAR(c.frequency_hz[j], b.lo_hz + (static_cast<double>(j) + 0.5) * width, 1e-9);
        EXPECT_EQ(c.level_db[j], c.level_db.front());
      }
      double power = 0.0;
      for (const double l : c.level_db) power += std::pow(10.0, l / 10.0);
      EXPECT_NEAR(power / std::pow(10.0, b.level_db / 10.0), 1.0, 1e-12);
    }
    write_bytes(dir.file("bands.csv"), csv);
    const auto run = run_program({"--bands", "bands.csv"}, "", dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) continue;
    EXPECT_EQ(run.err, ""); // no power warning: nothing is lost
    EXPECT_LE(off_by(run.out, expected), 1e-9);
  }
}

TEST(PatternThirds, ASoundLevelMetersExport) {
  const std::string P = "sonabrik-pattern: thirds.csv:";
  const std::string ABOVE = " dB) extends beyond 18000 Hz and is left out\n";
  struct row {
    std::string name, csv;
    sonabrik::component_list expected;
    std::string err;
    std::string same_as = {}; // the rows that give the same bytes
  };
  std::vector<row> rows;
  {
    // 25, 31.5 and 40 Hz are the base-10 bands n = 14, 15, 16, each
    // narrower than 10 Hz: one component at its centre at its level.
    row r{"25 to 40 Hz", "centre_hz,level_db\n40,52\n25,50\n31.5,51\n", {}, ""};
    for (int n = 14; n <= 16; ++n) add_band(r.expected, base10(n, 36.0 + n));
    rows.push_back(r);
  }
  {
    // Every row of a meter's export, 25 Hz to 20 kHz.
    const std::vector<double> centres{25,   31.5, 40,    50,    63,    80,   100,  125,
                                      160,  200,  250,   315,   400,   500,  630,  800,
                                      1000, 1250, 1600,  2000,  2500,  3150, 4000, 5000,
                                      6300, 8000, 10000, 12500, 16000, 20000};
    row r{"25 Hz to 20 kHz",
          "centre_hz,level_db\n",
          {},
          P +
              "31: warning: the band centred at "
              "20000 Hz (34.5" +
              ABOVE};
    for (std::size_t k = 0; k < centres.size(); ++k)
      r.csv += text(centres[k]) + "," + text(63.5 - k) + "\n";
    for (int n = 14; n <= 16; ++n) add_band(r.expected, base10(n, 63.5 - (n - 14)));
    for (int i = 1; i <= 26; ++i) add_builder_band(r.expected, i, 63.5 - (i + 2));
    rows.push_back(r);
  }
  {
    // A row at -100 dB or below is left out, as with --third.
    row r{
        "left out below 40 Hz", "centre_hz,level_db\n25,-100\n31.5,-120\n40,20\n1000,60\n", {}, ""};
    add_band(r.expected, base10(16, 20));
    add_builder_band(r.expected, 14, 60);
    r.same_as = "40,20\n1000,60\n";
    rows.push_back(r);
  }
  {
    row r{"a 20 kHz row alone with a band",
          "centre_hz,level_db\n20000,-3.25\n500,60\n",
          {},
          P + "2: warning: the band centred at 20000 Hz (-3.25" + ABOVE};
    add_builder_band(r.expected, 11, 60);
    r.same_as = "500,60\n";
    rows.push_back(r);
  }

  temp_dir dir;
  for (const row &r : rows) {
    SCOPED_TRACE(r.name);
    write_bytes(dir.file("thirds.csv"), r.csv);
    const auto run = run_program({"--thirds", "thirds.csv"}, "", dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    if (run.status != 0) continue;
    EXPECT_EQ(run.err, r.err);
    EXPECT_LE(off_by(run.out, r.expected), 1e-9);
    if (r.same_as.empty()) continue;
    write_bytes(dir.file("same.csv"), "centre_hz,level_db\n" + r.same_as);
    EXPECT_EQ(run.out, run_program({"--thirds", "same.csv"}, "", dir.path).out);
  }

  // Still refused: a centre that is not one of these, and one given twice.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"centre_hz,level_db\n20,50\n",
       P + "2: '20' Hz is not a nominal third-octave centre (25, 31.5, 40, 50, 63, ... 10000, "
           "12500, 16000, 20000 Hz)\n"},
      {"centre_hz,level_db\n31.5,50\n31.5,50\n",
       P + "3: the band centred at 31.5 Hz is given twice (first on line 2)\n"},
      {"centre_hz,level_db\n20000,50\n20000,50\n",
       P + "2: warning: the band centred at 20000 Hz (50" + ABOVE + P +
           "3: the band centred at 20000 Hz is given twice (first on line 2)\n"},
  };
  for (const auto &[csv, err] : refused) {
    write_bytes(dir.file("thirds.csv"), csv);
    const auto run = run_program({"--thirds", "thirds.csv"}, "", dir.path);
    EXPECT_EQ(run.status, 2) << csv;
    EXPECT_EQ(run.err, err);
  }
}

// The builder's bands are base 2, centred at 1000 * 2^((i - 14)/3) Hz; the
// base-10 centres are 10^((i + 16)/10) Hz.  docs/sound.md gives the
// difference: none at 1 kHz, growing by 1.37 cents a band, -1.02 % at band
// 1 and +0.95 % at band 26.
TEST(PatternThirds, TheBuilderBandsAreBase2) {
  for (int i = 1; i <= sonabrik::third_octave_bands; ++i) {
    const double centre = sonabrik::third_octave_centre_hz(i);
    EXPECT_NEAR(centre / (1000.0 * std::pow(2.0, (i - 14) / 3.0)), 1.0, 1e-12) << i;
    const double cents = 1200.0 * std::log2(centre / std::pow(10.0, (i + 16) / 10.0));
    EXPECT_NEAR(cents, (i - 14) * (400.0 - 120.0 * std::log2(10.0)), 1e-9) << i;
  }
  const auto percent = [](int i) {
    return 100.0 * (sonabrik::third_octave_centre_hz(i) / std::pow(10.0, (i + 16) / 10.0) - 1.0);
  };
  EXPECT_NEAR(percent(1), -1.02, 0.005);
  EXPECT_NEAR(percent(26), 0.95, 0.005);
}

} // namespace
