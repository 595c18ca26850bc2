// sonabrik-plot as a separate process: the interactive program's table and
// plot files and the pattern CSV drawn where the data says, the plot file's
// header honoured, overlays named in the legend, and every kind of bad
// input refused with one line naming the file and the line, status 2 and
// no output file.
#include "sonabrik/image.hpp"
#include "sonabrik/svg.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"
#include "tests/svg/picture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using sonabrik::axis;

const std::string cases = std::string(SONABRIK_SOURCE_DIR) + "/tests/golden/cases/";
const std::string tone_table = cases + "free-1000hz-60db-erb-plot/expected/files/excit.out";
const std::string tone_plot = cases + "free-1000hz-60db-erb-plot/expected/files/plot.erb";

program_result plot(const std::vector<std::string> &args, const temp_dir &dir,
                    const std::string &input = "") {
  return run_program(args, input, dir.path);
}

// The names in a directory, sorted.
std::vector<std::string> listing(const temp_dir &dir) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The rows of a table file, read back as numbers.
std::vector<sonabrik::pattern_point> table_points(const std::string &text) {
  std::vector<sonabrik::pattern_point> points;
  const auto records = records_of(text);
  for (std::size_t k = 2; k < records.size(); ++k) {
    if (records[k].empty()) continue;
    std::istringstream row(records[k]);
    sonabrik::pattern_point p{};
    row >> p.frequency_hz >> p.erb_number >> p.level_db;
    points.push_back(p);
  }
  return points;
}

std::string shortest(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

sonabrik::pattern tone(double hz, double db) {
  const double f[] = {hz}, l[] = {db};
  return sonabrik::excitation_pattern(sonabrik::tones(f, l));
}

// A pattern as sonabrik-pattern writes it: shortest round-trip numbers, LF.
std::string csv_rows(const sonabrik::pattern &p, const std::string &stimulus = "") {
  std::string out;
  for (const auto &q : p)
    out += stimulus + shortest(q.frequency_hz) + "," + shortest(q.erb_number) + "," +
           shortest(q.level_db) + "\n";
  return out;
}

// The numbers along an axis, as printed.
std::vector<std::string> numbers(const std::string &svg, const std::string &group) {
  return picture::group_contents(svg, group);
}

const std::string minus = "\xE2\x88\x92";

// A successful run into OUT in dir: status 0, nothing on the streams, the
// SVG parsing as XML.  Returns its text.
std::string drawn(const temp_dir &dir, std::vector<std::string> args, const std::string &out) {
  args.insert(args.end(), {"-o", out});
  const auto r = plot(args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  if (!picture::missing_tools()) {
    EXPECT_EQ(picture::xml_errors(dir.file(out)), "");
  }
  return file_bytes(dir.file(out));
}

// ---- The 1000 Hz, 60 dB tone.

TEST(PlotProgram, ToneTableCurveWhereTheDataSays) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const std::string svg = drawn(dir, {tone_table}, "tone.svg");
  const auto points = table_points(file_bytes(tone_table));
  ASSERT_EQ(points.size(), 372u);
  const double zoom = 2;
  const auto im = picture::render(dir.file("tone.svg"), zoom);
  const auto g = picture::read_geometry(svg, axis::erb);
  EXPECT_NEAR(g.y_of(-100), g.bottom, 0.01); // the floor is the bottom
  for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, true))
    ADD_FAILURE() << wrong;
  // The highest curve pixels at ERB number 15.6, nearer to it than to 15.5
  // or 15.7; the curve on the floor below 8.8 (the rows up to 8.7 hold
  // -100.0), above it from there on.
  EXPECT_NEAR(picture::highest_curve_x(im, g, zoom), g.x_of(15.6),
              (g.x_of(15.7) - g.x_of(15.5)) / 4);
  for (const auto &p : points)
    EXPECT_EQ(picture::touches_bottom(im, g, zoom, g.x_of(p.erb_number)), p.erb_number < 8.75)
        << "ERB " << p.erb_number;
}

// The CSV sonabrik-pattern writes for the same tone draws the same curve.
TEST(PlotProgram, PatternCsvCurveWhereTheDataSays) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const auto made =
      picture::run_tool({PATTERN_BIN, "--tone", "1000:60", "-o", dir.file("tone.csv")});
  ASSERT_EQ(made.status, 0) << made.output;
  const std::string svg = drawn(dir, {"tone.csv"}, "tone.svg");
  const auto p = tone(1000, 60);
  const std::vector<sonabrik::pattern_point> points(p.begin(), p.end());
  const double zoom = 2;
  const auto im = picture::render(dir.file("tone.svg"), zoom);
  const auto g = picture::read_geometry(svg, axis::erb);
  for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, true))
    ADD_FAILURE() << wrong;
  EXPECT_NEAR(picture::highest_curve_x(im, g, zoom), g.x_of(15.6),
              (g.x_of(15.7) - g.x_of(15.5)) / 4);
}

// The README's picture is what its command makes of examples/tone.ans (the
// golden case example-tone holds that run's table).
TEST(PlotProgram, ReadmePictureIsUpToDate) {
  temp_dir dir;
  write_bytes(dir.file("excit.out"), file_bytes(cases + "example-tone/expected/files/excit.out"));
  const std::string svg =
      drawn(dir, {"excit.out", "--title", "Harmonics 200 to 1000 Hz at 60 dB, frontal free field"},
            "excitation-pattern.svg");
  const std::string readme =
      file_bytes(std::string(SONABRIK_SOURCE_DIR) + "/excitation-pattern.svg");
  EXPECT_TRUE(svg == readme) << "excitation-pattern.svg is not what the README's command gives now";
  // The picture read back: the levels run from -54.7 (the lowest, at ERB
  // number 38.9) to 60.1; steps of 10 would end at -55 and 65 with 12
  // numbers, steps of 20 end at -60 and 70 (60.1 + 0.03 * 120.1 = 63.7, up
  // to a multiple of 10), numbered -60 to 60.  The ERB numbers 1.8 to 38.9
  // run from 0 to 40.
  const auto g = picture::read_geometry(readme, axis::erb);
  const auto at = [](const std::vector<picture::tick> &t, double position) {
    const auto &a = t.front(), &b = t.back();
    return a.value + (position - a.position) / (b.position - a.position) * (b.value - a.value);
  };
  EXPECT_NEAR(at(g.y_ticks, g.bottom), -60, 0.05);
  EXPECT_NEAR(at(g.y_ticks, g.top), 70, 0.05);
  EXPECT_NEAR(at(g.x_ticks, g.left), 0, 0.05);
  EXPECT_NEAR(at(g.x_ticks, g.right), 40, 0.05);
  EXPECT_EQ(
      numbers(readme, "y-numbers"),
      (std::vector<std::string>{minus + "60", minus + "40", minus + "20", "0", "20", "40", "60"}));
  double lowest = 1e9, highest = -1e9;
  for (const auto &q : table_points(file_bytes(dir.file("excit.out"))))
    lowest = std::min(lowest, q.level_db), highest = std::max(highest, q.level_db);
  EXPECT_NEAR(lowest, -54.7, 1e-9);
  EXPECT_NEAR(highest, 60.1, 1e-9);
}

// ---- Plot files: the header's axis, ranges and labels.

struct header_case {
  const char *name;
  std::string file;
  std::vector<std::string> options;
  axis a;
  std::vector<std::string> x_numbers;
  std::string x_title;
  std::string y_title;
  double peak_erb;
};

class PlotHeader : public testing::TestWithParam<header_case> {};

// Every header sets YMIN 0 and YMAX 100: steps of 10, ten intervals.  ERB
// header: 0 to 40, steps of 5 (steps of 2 would take 20 intervals).
// Linear: 0 to 15000; steps of 1000 take 15, steps of 2000 7.5, numbered
// up to 14000.  Logarithmic: 100 to 15000, ticks at 1, 2, 5 of each
// decade.  With --axis log an ERB file keeps its level range and title,
// and the frequency range comes from the data: 40 (the value of one digit
// below 49.0 Hz) to 20000, numbered from 50.
TEST_P(PlotHeader, Honoured) {
  const auto &c = GetParam();
  temp_dir dir;
  auto args = c.options;
  args.insert(args.begin(), c.file);
  const std::string svg = drawn(dir, args, "out.svg");
  EXPECT_EQ(numbers(svg, "x-numbers"), c.x_numbers);
  EXPECT_EQ(numbers(svg, "y-numbers"), (std::vector<std::string>{"0", "10", "20", "30", "40", "50",
                                                                 "60", "70", "80", "90", "100"}));
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  EXPECT_EQ(picture::element_text(dir.file("out.svg"), "x-title"), c.x_title);
  EXPECT_EQ(picture::element_text(dir.file("out.svg"), "y-title"), c.y_title);
  const double zoom = 2;
  const auto im = picture::render(dir.file("out.svg"), zoom);
  const auto g = picture::read_geometry(svg, c.a);
  // The rows of the table file of the same run are the points.
  const auto points =
      table_points(file_bytes(c.file.substr(0, c.file.rfind('/') + 1) + "excit.out"));
  for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, false))
    ADD_FAILURE() << wrong;
  auto x_of_erb = [&](double erb) {
    return g.x_of(c.a == axis::erb ? erb : sonabrik::erb_frequency_hz(erb));
  };
  EXPECT_NEAR(picture::highest_curve_x(im, g, zoom), x_of_erb(c.peak_erb),
              std::max((x_of_erb(c.peak_erb + 0.1) - x_of_erb(c.peak_erb - 0.1)) / 4, 1.5 / zoom));
  // Nothing at the floor: it lies below the range.
  for (const auto &p : points)
    if (p.level_db == -100) {
      EXPECT_FALSE(picture::touches_bottom(im, g, zoom, x_of_erb(p.erb_number)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlotHeader,
    testing::Values(header_case{"erb",
                                tone_plot,
                                {},
                                axis::erb,
                                {"0", "5", "10", "15", "20", "25", "30", "35", "40"},
                                "ERB-NUMBER",
                                "EXCITATION LEVEL (dB)",
                                15.6},
                    header_case{"lin",
                                cases + "free-1000hz-90db-lin-plot/expected/files/plot.lin",
                                {},
                                axis::linear,
                                {"0", "2000", "4000", "6000", "8000", "10000", "12000", "14000"},
                                "FREQUENCY (Hz)",
                                "EXCITATION LEVEL (dB)",
                                15.6},
                    header_case{"log",
                                cases + "free-1000hz-30db-log-plot/expected/files/plot.log",
                                {},
                                axis::log,
                                {"100", "200", "500", "1000", "2000", "5000", "10000"},
                                "FREQUENCY (Hz)",
                                "EXCITATION LEVEL (dB)",
                                15.6},
                    header_case{
                        "erb_on_log",
                        tone_plot,
                        {"--axis", "log"},
                        axis::log,
                        {"50", "100", "200", "500", "1000", "2000", "5000", "10000", "20000"},
                        "Frequency (Hz)",
                        "EXCITATION LEVEL (dB)",
                        15.6}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- The pattern CSV and overlays.

// The highest pixel of a curve's colour, as a level read off the axis.
double peak_level(const picture::image &im, const picture::geometry &g, double zoom,
                  const picture::rgb &c) {
  const auto &a = g.y_ticks.front(), &b = g.y_ticks.back();
  for (int y = 0; y < im.height; ++y)
    for (int x = static_cast<int>(g.left * zoom); x < static_cast<int>(g.right * zoom); ++x)
      if (picture::looks_like(im.at(x, y), c)) {
        // The pen's upper edge is one unit above the curve.
        const double position = (y + 0.5) / zoom + 1;
        return a.value + (position - a.position) * (b.value - a.value) / (b.position - a.position);
      }
  return NAN;
}

TEST(PlotProgram, CsvBatchAndTableOverlaid) {
  temp_dir dir;
  write_bytes(dir.file("tone.csv"),
              "frequency_hz,erb_number,level_db\n" + csv_rows(tone(1000, 60)));
  write_bytes(dir.file("batch.csv"), "stimulus,frequency_hz,erb_number,level_db\r\n" +
                                         csv_rows(tone(1000, 40), "quiet,") +
                                         csv_rows(tone(1000, 80), "\"loud, \"\"80\"\"\","));
  write_bytes(dir.file("table.out"),
              file_bytes(cases + "free-1000hz-90db-lin-plot/expected/files/excit.out"));
  const std::string svg = drawn(dir, {"tone.csv", "batch.csv", "table.out"}, "all.svg");
  // The batch alone: its stimulus names.
  drawn(dir, {"batch.csv"}, "batch.svg");
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  EXPECT_EQ(picture::legend_names(dir.file("all.svg")),
            (std::vector<std::string>{"tone.csv", "batch.csv: quiet", "batch.csv: loud, \"80\"",
                                      "table.out"}));
  EXPECT_EQ(picture::legend_names(dir.file("batch.svg")),
            (std::vector<std::string>{"quiet", "loud, \"80\""}));
  // Each curve in its colour, its peak at its level.
  const double zoom = 2;
  const auto im = picture::render(dir.file("all.svg"), zoom);
  const auto g = picture::read_geometry(svg, axis::erb);
  const picture::rgb colours[] = {
      {0x00, 0x72, 0xb2}, {0xd5, 0x5e, 0x00}, {0x00, 0x9e, 0x73}, {0xcc, 0x79, 0xa7}};
  const double peaks[] = {60, 40, 80, 90};
  const double dB_per_pixel = (g.y_ticks[1].value - g.y_ticks[0].value) /
                              ((g.y_ticks[0].position - g.y_ticks[1].position) * zoom);
  for (int k = 0; k < 4; ++k)
    EXPECT_NEAR(peak_level(im, g, zoom, colours[k]), peaks[k], 2 * dB_per_pixel) << "curve " << k;
}

// Each --label names its file, in their order: a pattern is named by it, a
// batch's stimuli after it (or alone, for an empty label), even when the
// batch is the only file.
TEST(PlotProgram, LabelsNameTheFiles) {
  temp_dir dir;
  write_bytes(dir.file("tone.csv"),
              "frequency_hz,erb_number,level_db\n" + csv_rows(tone(1000, 60)));
  write_bytes(dir.file("batch.csv"), "stimulus,frequency_hz,erb_number,level_db\n" +
                                         csv_rows(tone(1000, 40), "quiet,") +
                                         csv_rows(tone(1000, 80), "loud,"));
  write_bytes(dir.file("table.out"),
              file_bytes(cases + "free-1000hz-90db-lin-plot/expected/files/excit.out"));
  struct labelled {
    std::vector<std::string> args;
    std::vector<std::string> names;
  };
  const labelled runs[] = {
      {{"tone.csv", "batch.csv", "table.out", "--label", "60 dB", "--label", "tones", "--label",
        "90 dB"},
       {"60 dB", "tones: quiet", "tones: loud", "90 dB"}},
      {{"--label=a", "tone.csv", "--label=", "batch.csv", "table.out", "--label", "c"},
       {"a", "quiet", "loud", "c"}},
      {{"batch.csv", "--label", "b"}, {"b: quiet", "b: loud"}},
      {{"batch.csv", "--label", ""}, {"quiet", "loud"}},
  };
  for (const auto &run : runs) {
    const std::string svg = drawn(dir, run.args, "labelled.svg");
    EXPECT_EQ(picture::group_contents(svg, "legend"), run.names) << run.args.front();
  }
  // Read by an XML parser, the very names.
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  drawn(dir, runs[0].args, "first.svg");
  EXPECT_EQ(picture::legend_names(dir.file("first.svg")), runs[0].names);
}

// The names at the curves' ends, from both programs: --legend ends.
// sonabrik-plot on two files named by --label; sonabrik-pattern on a
// batch of the same two tones.  Each name stands by its curve's end: the
// short line to it starts at the height of the curve's last point.
TEST(PlotProgram, NamesAtTheCurvesEnds) {
  temp_dir dir;
  write_bytes(dir.file("quiet.csv"),
              "frequency_hz,erb_number,level_db\n" + csv_rows(tone(1000, 70)));
  write_bytes(dir.file("loud.csv"),
              "frequency_hz,erb_number,level_db\n" + csv_rows(tone(1000, 90)));
  const std::string plotted = drawn(
      dir, {"quiet.csv", "loud.csv", "--label", "70 dB", "--label", "90 dB", "--legend", "ends"},
      "ends.svg");
  write_bytes(dir.file("tones.csv"),
              "stimulus,frequency_hz,level_db\n70 dB,1000,70\n90 dB,1000,90\n");
  const auto r = picture::run_tool({PATTERN_BIN, "--components", dir.file("tones.csv"), "--legend",
                                    "ends", "-o", dir.file("pattern.svg")});
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string patterned = file_bytes(dir.file("pattern.svg"));
  for (const std::string &svg : {plotted, patterned}) {
    const auto texts = picture::group_texts(svg, "legend");
    const auto lines = picture::group_polylines(svg, "legend");
    const auto curves = picture::group_polylines(svg, "curves");
    const auto g = picture::read_geometry(svg, axis::erb);
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(curves.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_GT(texts[i].x, g.right);
      EXPECT_EQ(lines[i].stroke, curves[i].stroke);
      EXPECT_NEAR(lines[i].points.front().second, curves[i].points.back().second, 0.01);
      EXPECT_NEAR(lines[i].points.back().second, texts[i].y - 4, 0.01);
    }
    EXPECT_EQ(texts[0].content, "70 dB");
    EXPECT_EQ(texts[1].content, "90 dB");
  }
  // The same patterns, the same names: the same picture.
  EXPECT_TRUE(plotted == patterned);
}

// ---- Pictures as PNG and PDF, from both programs.

const char *const left_out = "PNG and PDF were left out of this build";

bool have_pdftoppm() {
  return picture::run_tool({"pdftoppm", "-v"}).status == 0;
}

// One program's run into dir: sonabrik-plot on the tone's table file, or
// sonabrik-pattern on the same tone; `args` are the picture's options.
// Returns the output file's bytes.
std::string picture_run(const temp_dir &dir, bool pattern, std::vector<std::string> args,
                        const std::string &out) {
  args.insert(args.end(), {"-o", dir.file(out)});
  if (pattern) {
    args.insert(args.begin(), {PATTERN_BIN, "--tone", "1000:60"});
    const auto r = picture::run_tool(args);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "");
  } else {
    args.insert(args.begin(), tone_table);
    const auto r = plot(args, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }
  return file_bytes(dir.file(out));
}

// A PDF rendered by poppler at zoom times 96 dpi, decoded.
picture::image pdf_pixels(const temp_dir &dir, const std::string &pdf, double zoom) {
  std::ostringstream dpi;
  dpi << 96 * zoom;
  const auto r = picture::run_tool({"pdftoppm", "-r", dpi.str(), "-png", "-singlefile",
                                    dir.file(pdf), dir.file(pdf + "-pages")});
  if (r.status != 0) throw std::runtime_error("pdftoppm: " + r.output);
  return picture::decode(file_bytes(dir.file(pdf + "-pages.png")));
}

struct image_case {
  const char *name;
  bool pattern;
  std::vector<std::string> args; // beyond the input and -o
  std::string out;
  bool pdf;
  double zoom; // image pixels a chart pixel
};

class Images : public testing::TestWithParam<image_case> {};

// The picture is the chart's SVG rendered: its size is the chart's at the
// resolution, and the curve lies where the chart's axes say the data is.  A
// PDF, turned into pixels by poppler, has its curve where the PNG the same
// program writes at that resolution has it: in every column of the
// pattern's points the curve's top is within two image pixels.
TEST_P(Images, CurveWhereTheDataSays) {
  const auto &c = GetParam();
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << left_out;
  if (c.pdf && !have_pdftoppm()) GTEST_SKIP() << "pdftoppm is not installed (poppler-utils)";
  temp_dir dir;
  const std::string bytes = picture_run(dir, c.pattern, c.args, c.out);
  std::vector<std::string> svg_args;
  for (std::size_t k = 0; k < c.args.size(); ++k) {
    if (c.args[k] == "--dpi" || c.args[k] == "--format") {
      ++k;
      continue;
    }
    svg_args.push_back(c.args[k]);
  }
  const std::string svg = picture_run(dir, c.pattern, svg_args, "chart.svg");
  const auto g = picture::read_geometry(svg, axis::erb);
  picture::image im;
  if (c.pdf) {
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    im = pdf_pixels(dir, c.out, c.zoom);
  } else {
    EXPECT_EQ(bytes.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    im = picture::decode(bytes);
  }
  EXPECT_EQ(im.width, 800 * c.zoom);
  EXPECT_EQ(im.height, 500 * c.zoom);
  const auto p = tone(1000, 60);
  const std::vector<sonabrik::pattern_point> points(p.begin(), p.end());
  for (const auto &wrong : picture::misplaced_points(im, g, c.zoom, points, true))
    ADD_FAILURE() << wrong;
  EXPECT_NEAR(picture::highest_curve_x(im, g, c.zoom), g.x_of(15.6),
              std::max((g.x_of(15.7) - g.x_of(15.5)) / 4, 1.5 / c.zoom));
  if (!c.pdf) return;
  std::ostringstream dpi;
  dpi << 96 * c.zoom;
  const auto png = picture::decode(picture_run(dir, c.pattern, {"--dpi", dpi.str()}, "same.png"));
  ASSERT_EQ(png.width, im.width);
  for (const auto &q : points) {
    const int column = static_cast<int>(std::floor(g.x_of(q.erb_number) * c.zoom));
    const auto a = picture::curve_in_column(im, g, c.zoom, column);
    const auto b = picture::curve_in_column(png, g, c.zoom, column);
    ASSERT_EQ(a.has_value(), b.has_value()) << "ERB " << q.erb_number;
    if (a) {
      EXPECT_NEAR(a->top, b->top, 2) << "ERB " << q.erb_number;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Images,
    testing::Values(
        image_case{"PlotPng", false, {}, "tone.png", false, 1},
        image_case{"PlotPngAt192", false, {"--dpi", "192"}, "tone.png", false, 2},
        image_case{"PlotPdf", false, {"--format", "pdf"}, "tone.out", true, 1},
        image_case{"PlotPdfAt192", false, {}, "tone.PDF", true, 2},
        image_case{"PatternPng", true, {}, "tone.png", false, 1},
        image_case{
            "PatternPngAt192", true, {"--format", "png", "--dpi", "192"}, "tone.img", false, 2},
        image_case{"PatternPdf", true, {}, "tone.pdf", true, 2}),
    [](const auto &info) { return std::string(info.param.name); });

// The extension tells the format only when --format does not.
TEST(PlotProgram, FormatByOptionOrExtension) {
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << left_out;
  temp_dir dir;
  const std::string png = "\x89PNG\r\n\x1a\n", xml = "<?xml", pdf = "%PDF-";
  EXPECT_EQ(picture_run(dir, false, {}, "a.Png").rfind(png, 0), 0u);
  EXPECT_EQ(picture_run(dir, false, {"--format", "svg"}, "b.png").rfind(xml, 0), 0u);
  EXPECT_EQ(picture_run(dir, false, {}, "c.txt").rfind(xml, 0), 0u);
  EXPECT_EQ(picture_run(dir, true, {}, "d.svg").rfind(xml, 0), 0u);
  EXPECT_EQ(picture_run(dir, true, {}, "e.pdf").rfind(pdf, 0), 0u);
  EXPECT_EQ(picture_run(dir, true, {"--format", "csv"}, "f.png").rfind("frequency_hz,", 0), 0u);
  EXPECT_EQ(picture_run(dir, true, {}, "g.txt").rfind("frequency_hz,", 0), 0u);
  // A PNG on standard output is the file's bytes.
  const auto r = plot({tone_table, "--format", "png"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == file_bytes(dir.file("a.Png"))) << "standard output differs from the file";
}

// ---- Ranges from the command line.

// Both ends given: the range as it is.  Levels 0 to 50: steps of 5 give
// ten intervals.  ERB numbers 10 to 20: steps of 1, ten intervals.  The
// curve lies where the data says; its peak (60 dB at ERB number 15.6),
// above the range, is cut off at the frame: nothing above it.
TEST(PlotProgram, RangeOptionsMoveTheCurve) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  const auto p = tone(1000, 60);
  const std::vector<sonabrik::pattern_point> points(p.begin(), p.end());
  for (const bool pattern : {false, true}) {
    temp_dir dir;
    const std::string svg =
        picture_run(dir, pattern, {"--level-range", "0:50", "--erb-range", "10:20"}, "r.svg");
    EXPECT_EQ(numbers(svg, "x-numbers"),
              (std::vector<std::string>{"10", "11", "12", "13", "14", "15", "16", "17", "18", "19",
                                        "20"}));
    EXPECT_EQ(numbers(svg, "y-numbers"), (std::vector<std::string>{"0", "5", "10", "15", "20", "25",
                                                                   "30", "35", "40", "45", "50"}));
    const double zoom = 2;
    const auto im = picture::render(dir.file("r.svg"), zoom);
    const auto g = picture::read_geometry(svg, axis::erb);
    for (const auto &wrong : picture::misplaced_points(im, g, zoom, points, false))
      ADD_FAILURE() << wrong;
    // Above 50 dB, around the peak, the curve is cut off at the frame:
    // nothing of it in the peak's column, nothing above the frame anywhere.
    EXPECT_FALSE(picture::curve_in_column(im, g, zoom, static_cast<int>(g.x_of(15.6) * zoom)));
    int above = 0;
    for (int y = 0; y < std::floor((g.top - 1.5) * zoom); ++y)
      for (int x = 0; x < im.width; ++x)
        above += picture::looks_like(im.at(x, y), picture::first_curve);
    EXPECT_EQ(above, 0) << "curve pixels above the frame";
    // Yet it reaches the top edge, where it crosses 50 dB on either side of
    // the peak (between two points, interpolated on the ERB axis).
    int crossings = 0;
    for (std::size_t k = 1; k < p.size(); ++k) {
      const double a = p[k - 1].level_db, b = p[k].level_db;
      if ((a < 50) == (b < 50)) continue;
      ++crossings;
      const double erb =
          p[k - 1].erb_number + (50 - a) / (b - a) * (p[k].erb_number - p[k - 1].erb_number);
      const auto s =
          picture::curve_in_column(im, g, zoom, static_cast<int>(std::floor(g.x_of(erb) * zoom)));
      EXPECT_TRUE(s && s->top <= (g.top + 1) * zoom) << "ERB " << erb;
    }
    EXPECT_EQ(crossings, 2);
    // The tone at 60 dB within the range: 15.6 lies 5.6 of the 10 ERB from
    // the left edge, so the range moved the peak there.
    EXPECT_NEAR(g.x_of(15.6), g.left + 0.56 * (g.right - g.left), 1e-9);
  }
}

// A frequency range on the ERB axis is the ERB range of its ends, an ERB
// range on a frequency axis the frequency range of its ends: the chart is
// the library's with those limits, byte for byte.
TEST(PlotProgram, RangesInEitherUnit) {
  temp_dir dir;
  const std::vector<sonabrik::chart_series> series{sonabrik::pattern_series("", tone(1000, 60))};
  sonabrik::chart_options erb;
  erb.x_min = sonabrik::erb_number(500);
  erb.x_max = sonabrik::erb_number(2000);
  erb.y_min = -20;
  EXPECT_TRUE(picture_run(dir, true, {"--frequency-range", "500:2000", "--level-range", "-20:"},
                          "f.svg") == sonabrik::svg_chart(series, erb));
  sonabrik::chart_options log;
  log.x_axis = axis::log;
  log.x_min = sonabrik::erb_frequency_hz(10);
  log.y_max = 70;
  EXPECT_TRUE(picture_run(dir, true,
                          {"--axis", "log", "--erb-range", "10:", "--level-range", ":70"},
                          "e.svg") == sonabrik::svg_chart(series, log));
}

// ---- sonabrik-pattern's TSV and JSON.

// Each of sonabrik-pattern's delimited and JSON outputs draws the chart its
// CSV draws, for one pattern and for a batch; JSON with members beyond the
// arrays, or in an object, or one pattern as an object, too.
TEST(PlotProgram, PatternTsvAndJsonDrawAsItsCsv) {
  temp_dir dir;
  write_bytes(dir.file("b.csv"), "stimulus,frequency_hz,level_db\nquiet,1000,40\nloud,1000,80\n");
  for (const std::string source : {"tone", "batch"}) {
    std::string reference;
    for (const std::string format : {"csv", "tsv", "json"}) {
      const std::string data = dir.file(source + "." + format);
      std::vector<std::string> args{PATTERN_BIN, "--format", format, "-o", data};
      if (source == "tone")
        args.insert(args.end(), {"--tone", "1000:60"});
      else
        args.insert(args.end(), {"--components", dir.file("b.csv")});
      const auto made = picture::run_tool(args);
      ASSERT_EQ(made.status, 0) << made.output;
      const std::string svg = drawn(dir, {source + "." + format}, source + "-" + format + ".svg");
      if (format == "csv")
        reference = svg;
      else
        EXPECT_TRUE(svg == reference) << source << " as " << format;
    }
    std::string json = file_bytes(dir.file(source + ".json"));
    const std::string extra = "{\"made by\": {\"version\": \"1.0\", \"options\": [\"--tone\", "
                              "\"1\\u00e9\\\"\"], \"n\": [1.5e3, -2, true, false, null]},\n ";
    std::string wrapped = "{\"sonabrik\": \"1.0\",\n \"patterns\": " + json + "}\n";
    for (auto at = wrapped.find("{\"stimulus\""); at != std::string::npos;
         at = wrapped.find("{\"stimulus\"", at + extra.size() + 2))
      wrapped.replace(at, 1, extra);
    write_bytes(dir.file(source + "-wrapped.json"), wrapped);
    EXPECT_TRUE(drawn(dir, {source + "-wrapped.json"}, source + "-w.svg") == reference) << source;
  }
  // One pattern as an object of its own: the array's element.
  std::string one = file_bytes(dir.file("tone.json"));
  one = one.substr(one.find('{'), one.rfind('}') - one.find('{') + 1);
  write_bytes(dir.file("one.json"), one + "\n");
  EXPECT_TRUE(drawn(dir, {"one.json"}, "one.svg") == drawn(dir, {"tone.csv"}, "tone-again.svg"));
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  EXPECT_EQ(picture::legend_names(dir.file("batch-json.svg")),
            (std::vector<std::string>{"quiet", "loud"}));
}

// Options sonabrik-pattern refuses for the picture: status 2, one line,
// nothing written.
TEST(PlotProgram, PatternRefusesBadPictureOptions) {
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << left_out;
  temp_dir dir;
  const std::string q = "sonabrik-pattern: ", see = " (see sonabrik-pattern --help)";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{"--dpi", "300", "-o", "a.svg"},
       q +
           "--dpi 300: a PNG's resolution, only for a PNG (--format png, or an output file named "
           ".png)" +
           see},
      {{"--width", "1000", "-o", "a.csv"},
       q + "--width 1000: a picture's option, only with --format svg, png or pdf" + see},
      {{"--level-range", "50:50", "-o", "a.png"},
       q + "--level-range 50:50: the range '50:50' is empty: both ends are 50" + see},
      {{"--erb-range", "30:5", "-o", "a.pdf"},
       q + "--erb-range 30:5: the range '30:5' is reversed: 30 is above 5" + see},
      {{"--frequency-range", "-5:100", "--format", "svg"},
       q + "the picture's ranges: the frequency -5 Hz is below 0" + see},
      {{"--height", "239", "--format", "svg"},
       q + "--height 239: '239' is not a whole number of pixels from 240 to 10000" + see},
      {{"--colours", "rainbow", "--format", "svg"},
       q + "--colours rainbow: unknown colours \"rainbow\": auto, set or ramp" + see},
      {{"--format", "gif"},
       q + "--format gif: 'gif' is not one of csv, tsv, json, table, svg, png, pdf" + see},
      {{"--width", "10000", "--dpi", "200", "-o", "big.png"},
       q + "chart image: 20834 by 1042 pixels at 200 dpi is beyond the 20000 pixels a side an "
           "image takes"}};
  for (const auto &[options, message] : cases) {
    std::vector<std::string> args{PATTERN_BIN, "--tone", "1000:60"};
    for (const auto &o : options)
      args.push_back(o.find('.') != std::string::npos ? dir.file(o) : o);
    const auto r = picture::run_tool(args);
    EXPECT_EQ(r.status, 2) << options[0];
    EXPECT_EQ(r.output, message + "\n");
    EXPECT_TRUE(listing(dir).empty()) << options[0];
  }
}

// ---- Output.

TEST(PlotProgram, StandardOutputAndStandardInputGiveTheSameBytes) {
  temp_dir dir;
  const std::string file = drawn(dir, {tone_table, "--title", "tone"}, "tone.svg");
  const auto r = plot({tone_table, "--title", "tone"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out == file) << "standard output differs from the file";
  const auto s = plot({"-", "--title", "tone", "-o", "-"}, dir, file_bytes(tone_table));
  EXPECT_EQ(s.status, 0) << s.err;
  EXPECT_TRUE(s.out == file) << "standard input gives another chart";
  // Nothing left beside the output, and the permissions a shell would give.
  EXPECT_EQ(listing(dir), std::vector<std::string>{"tone.svg"});
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("tone.svg").c_str(), &st), 0);
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(PlotProgram, MarkupInTheTitleStaysText) {
  if (auto why = picture::missing_tools()) GTEST_SKIP() << *why;
  temp_dir dir;
  const std::string title = "<i>1 kHz</i> & \"60\" 'dB'";
  write_bytes(dir.file("a<b>&.out"), file_bytes(tone_table));
  write_bytes(dir.file("tone.out"), file_bytes(tone_table));
  drawn(dir, {"a<b>&.out", "tone.out", "--title", title}, "t.svg");
  EXPECT_EQ(picture::element_text(dir.file("t.svg"), "title"), title);
  EXPECT_EQ(picture::legend_names(dir.file("t.svg")),
            (std::vector<std::string>{"a<b>&.out", "tone.out"}));
  picture::render(dir.file("t.svg"), 1);
}

TEST(PlotProgram, HelpAndVersion) {
  temp_dir dir;
  const auto h = plot({"--help"}, dir);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out.rfind("Usage: sonabrik-plot FILE...", 0), 0u) << h.out;
  EXPECT_EQ(h.err, "");
  const auto v = plot({"--version"}, dir);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "sonabrik-plot (sonabrik) " + std::string(sonabrik::version()) + "\n");
}

// ---- Refusals: one line naming the program, the file and the line; no
// output file, an existing one left as it was.

struct bad_case {
  const char *name;
  std::vector<std::pair<std::string, std::string>> files; // name, bytes
  std::vector<std::string> args;                          // -o out.svg is added
  int status;
  std::string message; // the whole line, without its line end
};

class BadInput : public testing::TestWithParam<bad_case> {};

TEST_P(BadInput, RefusedWithOneLine) {
  const auto &c = GetParam();
  temp_dir dir;
  for (const auto &[name, bytes] : c.files) {
    if (name.back() == '/')
      std::filesystem::create_directory(dir.file(name));
    else
      write_bytes(dir.file(name), bytes);
  }
  write_bytes(dir.file("old.svg"), "the picture before");
  const auto before = listing(dir);
  auto args = c.args;
  args.insert(args.begin(), {"-o", "new.svg"});
  auto r = plot(args, dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, c.message + "\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(listing(dir), before);
  // Over an existing file too.
  args[1] = "old.svg";
  r = plot(args, dir);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(file_bytes(dir.file("old.svg")), "the picture before");
  EXPECT_EQ(listing(dir), before);
}

std::string lines_of(const std::string &text, std::size_t from, std::size_t count) {
  std::string out;
  std::size_t at = 0, line = 1;
  while (at < text.size() && line < from + count) {
    const auto end = text.find('\n', at) + 1;
    if (line >= from) out += text.substr(at, end - at);
    at = end;
    ++line;
  }
  return out;
}
const std::string table = file_bytes(tone_table);
const std::string plot_file = file_bytes(tone_plot);
std::string with_line(const std::string &text, std::size_t n, const std::string &line) {
  return lines_of(text, 1, n - 1) + line + lines_of(text, n + 1, 100000);
}
const std::string csv_head = "frequency_hz,erb_number,level_db\n";
const std::string tsv_head = "frequency_hz\terb_number\tlevel_db\n";
// A pattern as JSON of three lines (frequencies on line 2), point k of
// `array` given as `value`; the other points rise in frequency and ERB
// number from 1.
std::string json_with(std::size_t k, const std::string &value,
                      const std::string &array = "level_db") {
  std::string arrays[3];
  const char *names[] = {"frequency_hz", "erb_number", "level_db"};
  for (int a = 0; a < 3; ++a)
    for (std::size_t i = 0; i < 372; ++i)
      arrays[a] += (i ? ", " : "") + (names[a] == array && i == k ? value : std::to_string(i + 1));
  return "[{\"stimulus\": \"s\",\n \"frequency_hz\": [" + arrays[0] + "], \"erb_number\": [" +
         arrays[1] + "],\n \"level_db\": [" + arrays[2] + "]}]\n";
}
// The JSON document cut after the comma that follows its frequency 29.
std::string json_cut() {
  const std::string j = json_with(0, "1");
  return j.substr(0, j.find(", 30") + 1);
}
const std::string batch_head = "stimulus,frequency_hz,erb_number,level_db\n";
const std::string p = "sonabrik-plot: ";

// Line numbers: a table has 2 header lines and rows on lines 3 to 374; the
// plot file of the ERB axis 29 command lines (DATA the 29th), rows on lines
// 30 to 401 and PLOT on 402; a CSV its header and rows from line 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    testing::Values(
        bad_case{
            "WrongFormat",
            {{"in.txt", "hello, world\n"}},
            {"in.txt"},
            2,
            p + "in.txt:1: not a table file, a plot file, a pattern CSV, TSV or JSON, or a table "
                "of excitation over time: the first line is 'hello, world'"},
        bad_case{
            "EmptyFile",
            {{"e.out", ""}},
            {"e.out"},
            2,
            p + "e.out:1: an empty file, not a table file, plot file, pattern CSV, TSV or JSON, "
                "or table of excitation over time"},
        bad_case{"TableHeaderOnly",
                 {{"t.out", lines_of(table, 1, 2)}},
                 {"t.out"},
                 2,
                 p + "t.out:3: the table ends after 0 rows; a pattern has 372"},
        bad_case{"TableShort",
                 {{"t.out", lines_of(table, 1, 102)}},
                 {"t.out"},
                 2,
                 p + "t.out:103: the table ends after 100 rows; a pattern has 372"},
        bad_case{"TableCutInARow",
                 {{"t.out", lines_of(table, 1, 102) + lines_of(table, 103, 1).substr(0, 15)}},
                 {"t.out"},
                 2,
                 p + "t.out:103: the last line has no line end: the file is cut short"},
        bad_case{
            "TableDamagedRow",
            {{"t.out", with_line(table, 50, "      200.0       5.x    -100.0\r\n")}},
            {"t.out"},
            2,
            p + "t.out:50: not a table row (a blank, then frequency, ERB number and level in ten "
                "columns each with one decimal): '      200.0       5.x    -100.0'"},
        bad_case{"TableRowsOutOfOrder",
                 {{"t.out", with_line(with_line(table, 10, lines_of(table, 11, 1)), 11,
                                      lines_of(table, 10, 1))}},
                 {"t.out"},
                 2,
                 p + "t.out:11: the frequency 70.8 Hz is not above the previous row's 74: rows out "
                     "of order"},
        bad_case{"TableTooLong",
                 {{"t.out", table + lines_of(table, 374, 1)}},
                 {"t.out"},
                 2,
                 p + "t.out:375: more rows than the 372 of a pattern"},
        bad_case{"TableSecondHeaderLine",
                 {{"t.out", with_line(table, 2, "      (Hz)\r\n")}},
                 {"t.out"},
                 2,
                 p + "t.out:2: not the second header line of a table file"},
        bad_case{"PlotWithoutTrailer",
                 {{"p.erb", lines_of(plot_file, 1, 401)}},
                 {"p.erb"},
                 2,
                 p + "p.erb:402: the file ends without the line PLOT"},
        bad_case{"PlotShort",
                 {{"p.erb", lines_of(plot_file, 1, 39)}},
                 {"p.erb"},
                 2,
                 p + "p.erb:40: the plot data ends after 10 rows; a pattern has 372"},
        bad_case{"PlotHeaderOnly",
                 {{"p.erb", lines_of(plot_file, 1, 20)}},
                 {"p.erb"},
                 2,
                 p + "p.erb:21: the file ends in the command header, before the line DATA"},
        bad_case{"PlotBadNumber",
                 {{"p.erb", with_line(plot_file, 10, "XMAX    =    forty\r\n")}},
                 {"p.erb"},
                 2,
                 p + "p.erb:10: XMAX: 'forty' is not a number"},
        bad_case{
            "PlotDamagedRow",
            {{"p.erb", with_line(plot_file, 100, "           8.80    -97,90\r\n")}},
            {"p.erb"},
            2,
            p + "p.erb:100: not a plot data row (five blanks, then ERB number and level in ten "
                "columns each with two decimals): '           8.80    -97,90'"},
        bad_case{"PlotAfterTrailer",
                 {{"p.erb", plot_file + "PLOT\r\n"}},
                 {"p.erb"},
                 2,
                 p + "p.erb:403: more lines after the line PLOT"},
        bad_case{"CsvFieldCount",
                 {{"c.csv", csv_head + lines_of(csv_rows(tone(1000, 60)), 1, 3) + "49,1.8\n"}},
                 {"c.csv"},
                 2,
                 p + "c.csv:5: 2 fields; the header has 3"},
        bad_case{"CsvNotANumber",
                 {{"c.csv", csv_head + "49.0,1.8,-100 dB\n"}},
                 {"c.csv"},
                 2,
                 p + "c.csv:2: level_db: '-100 dB' is not a number"},
        bad_case{"CsvHugeLevel",
                 {{"c.csv", csv_head + "49.0,1.8,1e300\n"}},
                 {"c.csv"},
                 2,
                 p + "c.csv:2: the level 1e+300 is beyond any pattern"},
        bad_case{"CsvDecimalComma",
                 {{"c.csv", csv_head + "49,0,1,8,-100\n"}},
                 {"c.csv"},
                 2,
                 p + "c.csv:2: 5 fields; the header has 3"},
        bad_case{"CsvShort",
                 {{"c.csv", csv_head + lines_of(csv_rows(tone(1000, 60)), 1, 300)}},
                 {"c.csv"},
                 2,
                 p + "c.csv:302: the file ends after 300 rows; a pattern has 372"},
        bad_case{"BatchLastShort",
                 {{"b.csv", batch_head + csv_rows(tone(1000, 60), "a,") +
                                lines_of(csv_rows(tone(1000, 40), "b,"), 1, 10)}},
                 {"b.csv"},
                 2,
                 p + "b.csv:384: the pattern 'b' ends after 10 rows; a pattern has 372"},
        bad_case{"BatchFirstShort",
                 {{"b.csv", batch_head + lines_of(csv_rows(tone(1000, 60), "a,"), 1, 10) +
                                csv_rows(tone(1000, 40), "b,")}},
                 {"b.csv"},
                 2,
                 p + "b.csv:12: the pattern 'a' ends after 10 rows; a pattern has 372"},
        bad_case{"BatchOpenQuote",
                 {{"b.csv", batch_head + "\"a,49,1.8,-100\n"}},
                 {"b.csv"},
                 2,
                 p + "b.csv:2: a quoted field without its closing quote"},
        bad_case{
            "SecondFileBad",
            {{"t.out", table}, {"in.txt", "1,2,3\n"}},
            {"t.out", "in.txt"},
            2,
            p + "in.txt:1: not a table file, a plot file, a pattern CSV, TSV or JSON, or a table "
                "of excitation over time: the first line is '1,2,3'"},
        bad_case{"UnknownOption",
                 {{"t.out", table}},
                 {"t.out", "--frobnicate"},
                 2,
                 p + "unknown option --frobnicate (see sonabrik-plot --help)"},
        bad_case{"UnknownAxis",
                 {{"t.out", table}},
                 {"t.out", "--axis", "semilog"},
                 2,
                 p + "unknown axis \"semilog\": erb, lin or log (see sonabrik-plot --help)"},
        bad_case{"OptionWithoutValue",
                 {{"t.out", table}},
                 {"t.out", "--title"},
                 2,
                 p + "--title needs a value (see sonabrik-plot --help)"},
        bad_case{"NoFile", {}, {}, 2, p + "no file to draw (see sonabrik-plot --help)"},
        bad_case{"MissingFile",
                 {},
                 {"absent.out"},
                 1,
                 p + "absent.out: cannot open: No such file or directory"},
        bad_case{"DirectoryAsFile", {{"d/", ""}}, {"d"}, 1, p + "d: is a directory"},
        bad_case{"TsvFieldCount",
                 {{"t.tsv", tsv_head + "49\t1.8\t-100\t3\n"}},
                 {"t.tsv"},
                 2,
                 p + "t.tsv:2: 4 fields; the header has 3"},
        bad_case{"TsvShort",
                 {{"t.tsv", tsv_head + "49\t1.8\t-100\n"}},
                 {"t.tsv"},
                 2,
                 p + "t.tsv:3: the file ends after 1 rows; a pattern has 372"},
        bad_case{"JsonWrongCount",
                 {{"j.json", "[\n {\"stimulus\": null,\n  \"frequency_hz\": [49],\n  "
                             "\"erb_number\": [1.8], \"level_db\": [-100]}\n]\n"}},
                 {"j.json"},
                 2,
                 p + "j.json:3: pattern 1: \"frequency_hz\" holds 1 values; a pattern has 372"},
        bad_case{"JsonNoLevels",
                 {{"j.json", "[{\"frequency_hz\": [1], \"erb_number\": []}]"}},
                 {"j.json"},
                 2,
                 p + "j.json:1: pattern 1 has no \"level_db\""},
        bad_case{"JsonNotANumber",
                 {{"j.json", json_with(7, "\"7\"")}},
                 {"j.json"},
                 2,
                 p + "j.json:3: pattern 1: value 8 of \"level_db\" is not a number"},
        bad_case{"JsonCutShort",
                 {{"j.json", json_cut()}},
                 {"j.json"},
                 2,
                 p + "j.json:2: the JSON document ends before a value"},
        bad_case{"JsonRowsOutOfOrder",
                 {{"j.json", json_with(371, "1", "frequency_hz")}},
                 {"j.json"},
                 2,
                 p + "j.json:2: the frequency 1 Hz is not above the previous row's 371: rows out "
                     "of order"},
        // A point's line is that of its frequency, wherever it lies.
        bad_case{"JsonRowsOutOfOrderOnALaterLine",
                 {{"j.json", json_with(371, "\n1", "frequency_hz")}},
                 {"j.json"},
                 2,
                 p + "j.json:3: the frequency 1 Hz is not above the previous row's 371: rows out "
                     "of order"},
        bad_case{"JsonTextAfter",
                 {{"j.json", json_with(0, "0") + "]"}},
                 {"j.json"},
                 2,
                 p + "j.json:4: text after the end of the JSON document"},
        bad_case{"JsonObjectWithoutPatterns",
                 {{"j.json", "{\"version\": \"1.0\"}\n"}},
                 {"j.json"},
                 2,
                 p + "j.json:1: a JSON object with neither a pattern's arrays nor an array "
                     "\"patterns\""},
        bad_case{"JsonNumbersOnly",
                 {{"j.json", "\n[1, 2, 3]\n"}},
                 {"j.json"},
                 2,
                 p + "j.json:2: the JSON array holds numbers, not patterns"},
        bad_case{"JsonMixedArray",
                 {{"j.json", json_with(300, "null", "erb_number")}},
                 {"j.json"},
                 2,
                 p + "j.json:2: pattern 1: value 301 of \"erb_number\" is not a number"},
        bad_case{"JsonDeep",
                 {{"j.json", std::string(40, '[') + std::string(40, ']')}},
                 {"j.json"},
                 2,
                 p + "j.json:1: JSON nested deeper than 32 levels"},
        bad_case{"DpiWithSvg",
                 {{"t.out", table}},
                 {"t.out", "--dpi", "300"},
                 2,
                 p + "--dpi: a PNG's resolution, only for a PNG (--format png, or an output file "
                     "named .png) (see sonabrik-plot --help)"},
        bad_case{"LevelRangeEmpty",
                 {{"t.out", table}},
                 {"t.out", "--level-range", "5:5"},
                 2,
                 p + "--level-range: the range '5:5' is empty: both ends are 5 (see "
                     "sonabrik-plot --help)"},
        bad_case{"LevelRangeReversed",
                 {{"t.out", table}},
                 {"t.out", "--level-range=60:-20"},
                 2,
                 p + "--level-range: the range '60:-20' is reversed: 60 is above -20 (see "
                     "sonabrik-plot --help)"},
        bad_case{"RangeNotANumber",
                 {{"t.out", table}},
                 {"t.out", "--erb-range", "a:10"},
                 2,
                 p + "--erb-range: 'a' is not a number (see sonabrik-plot --help)"},
        bad_case{"RangeWithoutEnds",
                 {{"t.out", table}},
                 {"t.out", "--frequency-range", ":"},
                 2,
                 p + "--frequency-range: ':' gives neither end of the range (see sonabrik-plot "
                     "--help)"},
        bad_case{"RangeWithoutColon",
                 {{"t.out", table}},
                 {"t.out", "--frequency-range", "100"},
                 2,
                 p + "--frequency-range: '100' is not a range LO:HI (either end may be left "
                     "out) (see sonabrik-plot --help)"},
        bad_case{"BothHorizontalRanges",
                 {{"t.out", table}},
                 {"t.out", "--frequency-range", "100:", "--erb-range", ":30"},
                 2,
                 p + "a frequency range and an ERB range: give one of them"},
        bad_case{"WidthTooSmall",
                 {{"t.out", table}},
                 {"t.out", "--width", "319"},
                 2,
                 p + "--width: '319' is not a whole number of pixels from 320 to 10000 (see "
                     "sonabrik-plot --help)"},
        bad_case{"UnknownLegend",
                 {{"t.out", table}},
                 {"t.out", "--legend", "left"},
                 2,
                 p + "--legend: unknown legend place \"left\": auto, none, right, below or ends "
                     "(see sonabrik-plot --help)"},
        // One --label for each file, in their order.
        bad_case{"LabelsFewerThanFiles",
                 {{"t.out", table}, {"u.out", table}},
                 {"t.out", "u.out", "--label", "quiet"},
                 2,
                 p + "--label: 1 given for 2 files; give one for each file, in their order (see "
                     "sonabrik-plot --help)"},
        bad_case{"LabelsMoreThanFiles",
                 {{"t.out", table}},
                 {"--label", "quiet", "t.out", "--label", "loud"},
                 2,
                 p + "--label: 2 given for 1 file; give one for each file, in their order (see "
                     "sonabrik-plot --help)"},
        bad_case{"LabelWithoutName",
                 {{"t.out", table}},
                 {"t.out", "--label"},
                 2,
                 p + "--label needs a value (see sonabrik-plot --help)"},
        bad_case{"UnknownFormat",
                 {{"t.out", table}},
                 {"t.out", "--format", "gif"},
                 2,
                 p + "--format: \"gif\" is not one of svg, png, pdf (see sonabrik-plot --help)"},
        bad_case{"ImageTooLarge",
                 {{"t.out", table}},
                 {"t.out", "--format", "png", "--width", "10000", "--dpi", "200"},
                 2,
                 p + (sonabrik::chart_images_available()
                          ? "chart image: 20834 by 1042 pixels at 200 dpi is beyond the 20000 "
                            "pixels a side an image takes"
                          : "PNG and PDF were left out of this build (librsvg and cairo were not "
                            "found when it was configured) (see sonabrik-plot --help)")}),
    [](const auto &info) { return std::string(info.param.name); });

// A pipe (or a device) is written, not replaced by a file; through a
// symbolic link the file it names gets the picture and the link stays.
TEST(PlotProgram, PipeAndSymbolicLinkStayWhatTheyAre) {
  temp_dir dir;
  const auto expected = plot({tone_table}, dir);
  ASSERT_EQ(expected.status, 0) << expected.err;

  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Open for reading without waiting, so that the writer's open does not
  // block; the picture fits in the pipe's buffer.
  const int fd = ::open(dir.file("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  const auto r = plot({tone_table, "-o", "pipe"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fd);
  struct stat st {};
  ASSERT_EQ(::lstat(dir.file("pipe").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  EXPECT_TRUE(got == expected.out) << "the pipe did not get the picture";

  write_bytes(dir.file("real.svg"), "old");
  std::filesystem::create_symlink("real.svg", dir.file("link.svg"));
  const auto l = plot({tone_table, "-o", "link.svg"}, dir);
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.svg"))) << "the link was replaced";
  EXPECT_TRUE(file_bytes(dir.file("real.svg")) == expected.out);
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"link.svg", "pipe", "real.svg"}));
}

TEST(PlotProgram, UnwritableOutputLeavesNothing) {
  temp_dir dir;
  const auto r = plot({tone_table, "-o", "no-such-dir/out.svg"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "sonabrik-plot: no-such-dir/out.svg: cannot create: No such file or directory\n");
  EXPECT_TRUE(listing(dir).empty());
}

// ---- Excitation over time: the heat map.

// Three frames on the 372 points (ERB numbers 1.8 to 38.9, their
// frequencies as the library gives them): the first silent (the floor),
// the second at 20 dB but 50 dB at ERB number 20 (point 183), the third at
// 10 to 16 dB (10 at point 183).  Written by hand in each of the formats sonabrik-pattern writes.
struct over_time {
  std::vector<double> times{0.021333333333333333, 0.031333333333333334, 0.04133333333333333};
  std::vector<double> erb, hz;
  std::vector<std::vector<double>> levels;
  over_time() {
    for (int k = 0; k < 372; ++k) {
      erb.push_back((18.0 + k) / 10);
      hz.push_back(sonabrik::erb_frequency_hz(erb.back()));
    }
    levels = {std::vector<double>(372, -100), std::vector<double>(372, 20),
              std::vector<double>(372, 10)};
    levels[1][182] = 50;
    // A level of its own at each of seven neighbouring points, so that the
    // picture shows where every point lies.
    for (std::size_t k = 0; k < 372; ++k) levels[2][k] += static_cast<double>(k % 7);
  }
  // The long table: header on line 1, frame f's point k on line 2 + 372 f + k.
  std::string long_table(char sep) const {
    std::string out =
        std::string("time_s") + sep + "frequency_hz" + sep + "erb_number" + sep + "level_db\n";
    for (std::size_t f = 0; f < 3; ++f)
      for (std::size_t k = 0; k < 372; ++k)
        out += shortest(times[f]) + sep + shortest(hz[k]) + sep + shortest(erb[k]) + sep +
               shortest(levels[f][k]) + "\n";
    return out;
  }
  // The wide table: header on line 1, frame f on line 2 + f.
  std::string wide_table(char sep) const {
    std::string out = std::string("time_s") + sep + "silent";
    for (const double e : erb) out += sep + ("erb_" + shortest(e));
    out += "\n";
    for (std::size_t f = 0; f < 3; ++f) {
      out += shortest(times[f]) + sep + (f == 0 ? "1" : "0");
      for (const double v : levels[f]) out += sep + shortest(v);
      out += "\n";
    }
    return out;
  }
  // The JSON document: the kind and the other members on line 1, the
  // frequencies on line 2, the ERB numbers on line 3, "frames" on line 4,
  // frame f on line 5 + f.
  std::string json() const {
    const auto list = [](const std::vector<double> &v) {
      std::string out = "[";
      for (std::size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + shortest(v[i]);
      return out + "]";
    };
    std::string out =
        "{\"kind\": \"excitation_over_time\", \"sonabrik_version\": \"1.0\", \"sound\": "
        "\"speech.wav\", \"channel\": 1, \"sample_rate_hz\": 48000, \"field\": \"free\", "
        "\"eardrum_file\": null, \"options\": [\"--sound speech.wav\", \"--rms-level 60\", "
        "\"--over-time\"], \"frame_length\": 2048, \"frame_s\": 0.042666666666666665, \"hop\": "
        "480, \"hop_s\": 0.01,\n";
    out += " \"frequency_hz\": " + list(hz) + ",\n";
    out += " \"erb_number\": " + list(erb) + ",\n";
    out += " \"frames\": [\n";
    for (std::size_t f = 0; f < 3; ++f)
      out += std::string("  {\"time_s\": ") + shortest(times[f]) +
             ", \"silent\": " + (f == 0 ? "true" : "false") + ", \"level_db\": " + list(levels[f]) +
             "}" + (f < 2 ? "," : "") + "\n";
    return out + " ]}\n";
  }
};

// The rectangles of a heat map's cells ("Mx yhWvHh-Wz" in each colour's
// path) and the colour of the one that covers a point.
std::optional<std::string> cell_colour(const std::string &svg, double x, double y) {
  const auto from = svg.find("<g id=\"cells\""), to = svg.find("</g>", from);
  for (auto at = svg.find("<path ", from); at < to; at = svg.find("<path ", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    const std::string d = picture::attribute(element, "<path", "d");
    int rx = 0, ry = 0, w = 0, h = 0, n = 0;
    for (std::size_t i = 0;
         std::sscanf(d.c_str() + i, "M%d %dh%dv%dh-%*dz%n", &rx, &ry, &w, &h, &n) == 4 && n > 0;
         i += static_cast<std::size_t>(n), n = 0)
      if (x >= rx && x < rx + w && y >= ry && y < ry + h)
        return picture::attribute(element, "<path", "fill");
  }
  return std::nullopt;
}

std::string hex_of(const sonabrik::rgb_colour &c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

// Where a value lies, between the outermost numbers printed along an axis
// (the text's x across, its middle up).
double placed(const std::string &svg, const std::string &group, double v) {
  const auto t = picture::group_texts(svg, group);
  const auto value = [](std::string s) {
    if (s.rfind(minus, 0) == 0) s.replace(0, minus.size(), "-");
    return std::stod(s);
  };
  const bool across = group == "x-numbers";
  const double a = value(t.front().content), b = value(t.back().content);
  const double pa = across ? t.front().x : t.front().y - 4,
               pb = across ? t.back().x : t.back().y - 4;
  return pa + (v - a) * (pb - pa) / (b - a);
}

// Every format of the same frames draws the same bytes, on the ERB axis and
// on the logarithmic one; and the picture is the data: the levels run from
// 10 to 50 dB (the floor left out), so 50 dB at ERB number 20 in the
// second frame is the light end, its 20 dB a quarter up the ramp (slice 16
// of 64), the third frame's 10 dB there and the silent first frame the dark
// end.
TEST(PlotHeatmap, EveryFormatDrawsTheSamePicture) {
  temp_dir dir;
  const over_time o;
  const std::vector<std::pair<std::string, std::string>> files{{"long.csv", o.long_table(',')},
                                                               {"long.tsv", o.long_table('\t')},
                                                               {"wide.csv", o.wide_table(',')},
                                                               {"wide.tsv", o.wide_table('\t')},
                                                               {"frames.json", o.json()}};
  for (const auto &[name, bytes] : files) write_bytes(dir.file(name), bytes);
  for (const auto &options :
       {std::vector<std::string>{}, std::vector<std::string>{"--axis", "log", "--title", "Log"}}) {
    std::string first;
    for (const auto &[name, bytes] : files) {
      auto args = options;
      args.insert(args.begin(), name);
      const std::string svg = drawn(dir, args, name + (options.empty() ? ".svg" : ".log.svg"));
      if (first.empty()) first = svg;
      EXPECT_TRUE(svg == first) << name << " draws another picture than " << files[0].first;
    }
  }
  const std::string svg = file_bytes(dir.file("long.csv.svg"));
  EXPECT_EQ(numbers(svg, "level-numbers").front(), "10");
  EXPECT_EQ(numbers(svg, "level-numbers").back(), "50");
  const auto at = [&](double t, double erb) {
    return cell_colour(svg, std::floor(placed(svg, "x-numbers", t)) + 0.5,
                       std::floor(placed(svg, "y-numbers", erb)) + 0.5);
  };
  const auto ramp = sonabrik::ramp_table();
  EXPECT_EQ(at(o.times[1], 20), hex_of(ramp.back()));
  EXPECT_EQ(at(o.times[1], 10), hex_of(sonabrik::ramp_colour(16.0 / 63)));
  EXPECT_EQ(at(o.times[2], 20), hex_of(ramp.front()));
  EXPECT_EQ(at(o.times[0], 20), hex_of(ramp.front()));
  // As a PNG, the same picture rendered.
  if (!sonabrik::chart_images_available()) GTEST_SKIP() << left_out;
  const auto r = plot({"frames.json", "--dpi", "192", "-o", "heat.png"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto im = picture::decode(file_bytes(dir.file("heat.png")));
  ASSERT_EQ(im.width, 1600);
  const auto &px = im.at(static_cast<int>(2 * placed(svg, "x-numbers", o.times[1])),
                         static_cast<int>(2 * placed(svg, "y-numbers", 20)));
  EXPECT_TRUE(std::abs(px.r - ramp.back().r) <= 2 && std::abs(px.g - ramp.back().g) <= 2 &&
              std::abs(px.b - ramp.back().b) <= 2);
}

// The options of a heat map: the ranges of each axis and of the colours,
// the size; a frequency range on the ERB axis becomes its ERB numbers.
TEST(PlotHeatmap, RangesAndSize) {
  temp_dir dir;
  const over_time o;
  write_bytes(dir.file("frames.json"), o.json());
  const std::string svg =
      drawn(dir,
            {"frames.json", "--time-range", "0.03:0.04", "--level-range", "0:100",
             "--frequency-range", "1000:2000", "--width", "600", "--height", "400"},
            "h.svg");
  EXPECT_NE(svg.find("width=\"600\" height=\"400\""), std::string::npos);
  EXPECT_EQ(numbers(svg, "x-numbers").front(), "0.030");
  EXPECT_EQ(numbers(svg, "x-numbers").back(), "0.040");
  EXPECT_EQ(numbers(svg, "level-numbers").front(), "0");
  EXPECT_EQ(numbers(svg, "level-numbers").back(), "100");
  const auto y = picture::group_texts(svg, "y-numbers");
  EXPECT_NEAR(std::stod(y.front().content), sonabrik::erb_number(1000), 1.01);
  EXPECT_NEAR(std::stod(y.back().content), sonabrik::erb_number(2000), 1.01);
}

const over_time frames;
std::string long_lines(std::size_t from, std::size_t count) {
  return lines_of(frames.long_table(','), from, count);
}

// Line numbers: the long table's frame f (from 0) holds lines 2 + 372 f to
// 373 + 372 f; the wide table's frame f is line 2 + f; the JSON document's
// frames array opens on line 4 and frame f is line 5 + f.
INSTANTIATE_TEST_SUITE_P(
    OverTime, BadInput,
    testing::Values(
        bad_case{"LongFrameCut",
                 {{"long.csv", long_lines(1, 473)}},
                 {"long.csv"},
                 2,
                 p + "long.csv:474: the frame at " + shortest(frames.times[1]) +
                     " s ends after 100 rows; a frame has 372"},
        bad_case{"LongPointsDiffer",
                 {{"long.csv", with_line(frames.long_table(','), 750,
                                         shortest(frames.times[2]) + ",62.5,7,10\n")}},
                 {"long.csv"},
                 2,
                 p + "long.csv:750: the frequency 62.5 Hz is not the " + shortest(frames.hz[4]) +
                     " Hz of row 5 of the first frame: every frame has the same points"},
        bad_case{"LongFramesOutOfOrder",
                 {{"long.csv", long_lines(1, 373) + long_lines(746, 372) + long_lines(374, 372)}},
                 {"long.csv"},
                 2,
                 p + "long.csv:746: the time " + shortest(frames.times[1]) +
                     " s is not after the previous frame's " + shortest(frames.times[2]) +
                     " s: frames out of order"},
        bad_case{"LongTooManyRows",
                 {{"long.csv", long_lines(1, 373) + long_lines(373, 1)}},
                 {"long.csv"},
                 2,
                 p + "long.csv:374: more rows at " + shortest(frames.times[0]) +
                     " s than the 372 of a frame"},
        bad_case{"WideBadColumnName",
                 {{"wide.csv",
                   with_line(frames.wide_table(','), 1,
                             lines_of(frames.wide_table(','), 1, 1)
                                 .replace(lines_of(frames.wide_table(','), 1, 1).find("erb_2,"), 5,
                                          "erb_x"))}},
                 {"wide.csv"},
                 2,
                 p + "wide.csv:1: column 5, 'erb_x', is not erb_ and an ERB number (erb_1.8)"},
        bad_case{
            "WideRowShort",
            {{"wide.csv", lines_of(frames.wide_table(','), 1, 2) +
                              lines_of(frames.wide_table(','), 3, 1)
                                  .substr(0, lines_of(frames.wide_table(','), 3, 1).rfind(',')) +
                              "\n"}},
            {"wide.csv"},
            2,
            p + "wide.csv:3: 373 fields; the header has 374"},
        bad_case{
            "WideSilentFlag",
            {{"wide.tsv",
              with_line(frames.wide_table('\t'), 2,
                        "0.02\tyes" +
                            lines_of(frames.wide_table('\t'), 2, 1)
                                .substr(lines_of(frames.wide_table('\t'), 2, 1).find("\t-100")))}},
            {"wide.tsv"},
            2,
            p + "wide.tsv:2: silent: 'yes' is neither 0 nor 1"},
        // The library's reader refuses the JSON document (formats_test.cpp
        // has its refusals); the program names the file and the line, and
        // checks the grid's points as every pattern's.  A document damaged
        // before it says what it is goes to the pattern reader.
        bad_case{"JsonCut",
                 {{"frames.json", lines_of(frames.json(), 1, 5) + "  {\"time_s\": 0.03"}},
                 {"frames.json"},
                 2,
                 p + "frames.json:6: neither ',' nor '}' after a member of a JSON object"},
        bad_case{
            "JsonGridOutOfOrder",
            {{"frames.json",
              with_line(frames.json(), 2,
                        lines_of(frames.json(), 2, 1)
                            .replace(lines_of(frames.json(), 2, 1).find(shortest(frames.hz[1])),
                                     shortest(frames.hz[1]).size(), shortest(frames.hz[0])))}},
            {"frames.json"},
            2,
            p + "frames.json:2: the frequency " + shortest(frames.hz[0]) +
                " Hz is not above the previous row's " + shortest(frames.hz[0]) +
                ": rows out of order"},
        bad_case{"JsonDamagedBeforeItsKind",
                 {{"frames.json", "{\"x\": [1,, 2],\n" + frames.json().substr(1)}},
                 {"frames.json"},
                 2,
                 p + "frames.json:1: not a JSON value: ','"},
        bad_case{"WithPatterns",
                 {{"t.out", table}, {"frames.json", frames.json()}},
                 {"t.out", "frames.json"},
                 2,
                 p + "frames.json: excitation over time is drawn alone, as a heat map: give it "
                     "without other files"},
        bad_case{"LegendForHeatmap",
                 {{"frames.json", frames.json()}},
                 {"frames.json", "--legend", "right"},
                 2,
                 p + "--legend is for charts of patterns; a heat map has its colour bar (see "
                     "sonabrik-plot --help)"},
        bad_case{"LabelForHeatmap",
                 {{"frames.json", frames.json()}},
                 {"frames.json", "--label", "speech"},
                 2,
                 p + "--label names the curves of a chart of patterns; a heat map has none (see "
                     "sonabrik-plot --help)"},
        bad_case{"TimeRangeForPatterns",
                 {{"t.out", table}},
                 {"t.out", "--time-range", "0:1"},
                 2,
                 p + "--time-range is for a heat map of excitation over time; these files hold "
                     "patterns (see sonabrik-plot --help)"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
