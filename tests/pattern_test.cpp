// sonabrik-pattern, run as a separate process: the golden cases' tables
// from option descriptions, the CSV, TSV and JSON formats read back to the
// bit, batches on one and on many threads, and every kind of bad input.
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string CASES = std::string(SONABRIK_SOURCE_DIR) + "/tests/golden/cases/";
const std::string TABLE_START = "   Frequency     ERB     Excitation\r\n";

// The program's three streams are files in `capture`, away from the working
// directory, whose listing the tests check.
run_setup away(const temp_dir &capture, long long file_limit = -1) {
  run_setup setup;
  setup.capture_dir = capture.path;
  setup.file_limit = file_limit;
  return setup;
}

// Runs the program in `cwd` with `input` on standard input.
program_result run(const std::vector<std::string> &args, const std::string &cwd,
                   const std::string &input = "", long long file_limit = -1) {
  temp_dir capture;
  return run_program(args, input, cwd, away(capture, file_limit));
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The names in a folder.
std::vector<std::string> listing(const std::string &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Lines ended by LF; the text must end with one.
std::vector<std::string_view> lines(std::string_view text) {
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return split(text, '\n');
}

double number(std::string_view text) {
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(r.ec == std::errc() && r.ptr == text.data() + text.size()) << text;
  return v;
}

std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

std::string shortest(double v) {
  char buf[32];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// One line on standard error, naming the program.
void expect_one_message(const std::string &err) {
  EXPECT_EQ(err.rfind("sonabrik-pattern: ", 0), 0u) << err;
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), '\n') << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

// ---- The golden cases' tables.

struct golden_case {
  std::string name;              // folder under tests/golden/cases
  std::string table;             // the table file under expected/files
  std::vector<std::string> args; // "{case}" stands for the case's folder
  std::string components = {};   // written to comps.csv when not empty
};

// Each case's answers turned into options.  Levels are as entered; every
// dialogue that adds several components adds them in the order the options
// give them (the sort puts equal frequencies in an order that depends on
// it).
const std::vector<golden_case> GOLDEN_CASES = {
    {"diffuse-1000hz-60db", "excit.out", {"--tone", "1000:58.8", "--field", "diffuse"}},
    // Harmonics 200 to 1000 Hz at 60 dB (the removal of 650 Hz matches
    // none), the added 1500 Hz at 50 dB, a white band 100 to 1000 Hz at
    // 30 dB.
    {"diffuse-mixed",
     "excit.out",
     {"--harmonics", "200:1000:200:60", "--tone", "1500:50", "--white", "100:1000:30", "--field",
      "diffuse"}},
    // Harmonics 500 to 2000 Hz less 1000 Hz, plus 2250 Hz, all at 50 dB:
    // a removal has no option, so the tone is a components file.
    {"example-mixed",
     "excit.out",
     {"--components", "comps.csv", "--white", "100:5000:10"},
     "frequency_hz,level_db\n500,50\n1500,50\n2000,50\n2250,50\n"},
    {"example-noise", "excit.out", {"--white", "100:1000:30"}},
    // A blank reference frequency is 1000 Hz.
    {"example-pink", "pink.out", {"--pink", "100:10000:30", "--field", "diffuse"}},
    {"example-third",
     "excit.out",
     {"--third", "13:50", "--third", "14:60", "--third", "15:50", "--field", "headphones"}},
    {"example-tone", "excit.out", {"--harmonics", "200:1000:200:60"}},
    {"example-tone-p-q", "excit.out", {"--harmonics", "200:1000:200:60"}},
    {"free-1000-1050hz", "excit.out", {"--tone", "1000:60", "--tone", "1050:59.944444"}},
    {"free-1000hz-140db", "excit.out", {"--tone", "1000:140"}},
    {"free-1000hz-30db-log-plot", "excit.out", {"--tone", "1000:30"}},
    {"free-1000hz-60db-erb-plot", "excit.out", {"--tone", "1000:60"}},
    {"free-1000hz-90db-lin-plot", "excit.out", {"--tone", "1000:90"}},
    {"free-20hz-80db", "table.txt", {"--tone", "20:119.15"}},
    {"headphones-1000hz-60db", "excit.out", {"--tone", "1000:62.6", "--field", "headphones"}},
    {"headphones-file-1000hz-60db",
     "excit.out",
     {"--tone", "1000:56.6", "--field", "headphones", "--eardrum",
      "{case}/in/eardrum-correction-table.txt"}},
    // The inharmonic tone of 3000 and 500 Hz, then pink noise.
    {"headphones-mixed",
     "excit.out",
     {"--tone", "3000:70", "--tone", "500:65", "--pink", "100:10000:30", "--field", "headphones"}},
    {"option-I-q", "excit.out", {"--tone", "1000:60"}},
    // The limits asked again count only by the last answer; the two combs
    // share 1005, 1015 and 1025 Hz.
    {"pink-band-figures",
     "excit.out",
     {"--pink", "20:18000:20:500", "--pink", "1000:1030:30", "--field", "headphones"}},
    {"range-edges", "excit.out", {"--tone", "18000:60", "--tone", "20:60"}},
    {"third-octaves", "excit.out", {"--third", "2:50", "--third", "14:60"}},
    // Six bands; the first three answers of band 1 are refused and asked
    // again.  100 to 135 Hz overlaps 100 to 1000 Hz at 105, 115, 125 Hz.
    {"white-band-figures",
     "excit.out",
     {"--white", "100:1000:30", "--white", "1000:1030:40", "--white", "1000:1031:40", "--white",
      "100:135:20", "--white", "500:520.5:30", "--white", "500:525.5:30"}},
};

void PrintTo(const golden_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternGolden : ::testing::TestWithParam<golden_case> {};

TEST_P(PatternGolden, TableIsTheInteractiveProgramsByteForByte) {
  const golden_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (const auto at = a.find("{case}"); at != std::string::npos) a.replace(at, 6, CASES + c.name);
    args.push_back(a);
  }
  if (!c.components.empty()) write_bytes(dir.file("comps.csv"), c.components);
  const program_result r =
      run(args + std::vector<std::string>{"--format", "table", "-o", "out.txt"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = file_bytes(CASES + c.name + "/expected/files/" + c.table);
  ASSERT_EQ(expected.rfind(TABLE_START, 0), 0u) << c.name;
  EXPECT_TRUE(file_bytes(dir.file("out.txt")) == expected) << c.name;
  EXPECT_EQ(r.out, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternGolden, ::testing::ValuesIn(GOLDEN_CASES),
                         [](const ::testing::TestParamInfo<golden_case> &info) {
                           std::string n = info.param.name;
                           for (char &ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

// A golden case added later with a complete table needs its entry above.
TEST(PatternGoldenCover, EveryCompleteTableOfTheGoldenCasesIsMapped) {
  std::map<std::string, std::string> mapped;
  for (const auto &c : GOLDEN_CASES) mapped[c.name] = c.table;
  for (const auto &dir : fs::directory_iterator(CASES)) {
    const fs::path files = dir.path() / "expected" / "files";
    if (!fs::is_directory(files)) continue;
    for (const auto &f : fs::directory_iterator(files)) {
      const std::string text = file_bytes(f.path().string());
      if (text.rfind(TABLE_START, 0) != 0 ||
          records_of(text).size() != 2 + sonabrik::pattern_points)
        continue;
      const std::string name = dir.path().filename().string();
      EXPECT_EQ(mapped[name], f.path().filename().string()) << name;
    }
  }
}

// ---- Formats.

// Harmonics 200 to 1000 Hz at 60 dB, a tone of 1000 Hz at 40 dB and a
// white band 100 to 1000 Hz at 30 dB, diffuse field, as the library
// computes it.  The two components at 1000 Hz come out of the sort in an
// order that depends on the order the options give them, and the last bits
// of the pattern with it.
const std::vector<std::string> MIXED = {"--harmonics", "200:1000:200:60", "--tone",  "1000:40",
                                        "--white",     "100:1000:30",     "--field", "diffuse"};
sonabrik::pattern mixed_pattern() {
  const std::vector<double> hz{1000}, db{40};
  return sonabrik::excitation_pattern(
      sonabrik::concat(sonabrik::concat(sonabrik::harmonics(200, 1000, 200, 60).components,
                                        sonabrik::tones(hz, db)),
                       sonabrik::white_band(100, 1000, 30).components),
      sonabrik::field::diffuse);
}

// The ERB number of point k as a reader writes it: the grid's decimal,
// 1.8 for the first point and 0.1 more for each after (38.9 for the last),
// in its shortest text ("2", not "2.0").
std::string grid_decimal(std::size_t k) {
  const std::string tenths = std::to_string(18 + k);
  const std::string whole = tenths.substr(0, tenths.size() - 1);
  return tenths.back() == '0' ? whole : whole + "." + tenths.back();
}

struct TextFormat {
  const char *name;
  char sep;
};
void PrintTo(const TextFormat &f, std::ostream *os) {
  *os << f.name;
}

struct PatternText : ::testing::TestWithParam<TextFormat> {};

// The frequencies and levels read back to the library's doubles; the ERB
// numbers are the grid's decimals (359 of the 372 computed sums are not).
TEST_P(PatternText, HeaderThenOneRowAPointReadingBackToTheSameDoubles) {
  const auto [fmt, sep] = GetParam();
  temp_dir dir;
  const program_result r = run(MIXED + std::vector<std::string>{"--format", fmt}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find('\r'), std::string::npos);
  const auto rows = lines(r.out);
  const std::string s(1, sep);
  EXPECT_EQ(rows[0], "frequency_hz" + s + "erb_number" + s + "level_db");
  const sonabrik::pattern p = mixed_pattern();
  ASSERT_EQ(rows.size(), 1 + p.size());
  for (std::size_t k = 0; k < p.size(); ++k) {
    const auto f = split(rows[k + 1], sep);
    ASSERT_EQ(f.size(), 3u) << rows[k + 1];
    EXPECT_EQ(bits(number(f[0])), bits(p[k].frequency_hz)) << rows[k + 1];
    EXPECT_EQ(f[1], grid_decimal(k)) << rows[k + 1];
    EXPECT_EQ(bits(number(f[2])), bits(p[k].level_db)) << rows[k + 1];
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PatternText,
                         ::testing::Values(TextFormat{"csv", ','}, TextFormat{"tsv", '\t'}),
                         [](const auto &info) { return std::string(info.param.name); });

// Components pooled in the order given: 1000 Hz at 60 and at 40 dB, then
// 500 Hz.  The sort moves the second 1000 Hz component ahead of the first,
// and the pattern's last bits follow the order (given in the other order,
// they differ).
TEST(PatternOrder, ComponentsArePooledInTheOrderGivenBeforeTheSort) {
  const auto library = [](std::vector<double> hz, std::vector<double> db) {
    return sonabrik::excitation_pattern(sonabrik::tones(hz, db));
  };
  const sonabrik::pattern given = library({1000, 1000, 500}, {60, 40, 30});
  const sonabrik::pattern swapped = library({1000, 1000, 500}, {40, 60, 30});
  bool differ = false;
  for (std::size_t k = 0; k < given.size(); ++k)
    differ = differ || bits(given[k].level_db) != bits(swapped[k].level_db);
  ASSERT_TRUE(differ);
  temp_dir dir;
  write_bytes(dir.file("c.csv"), "frequency_hz,level_db\n1000,40\n500,30\n");
  const program_result r = run({"--tone", "1000:60", "--components", "c.csv"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 1 + given.size());
  for (std::size_t k = 0; k < given.size(); ++k)
    EXPECT_EQ(bits(number(split(rows[k + 1], ',')[2])), bits(given[k].level_db)) << rows[k + 1];
}

// The numbers of a JSON array named `key`, from `from` on.
std::vector<double> json_array(const std::string &text, const std::string &key, std::size_t from) {
  const std::string open = "\"" + key + "\": [";
  const std::size_t at = text.find(open, from);
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return {};
  const std::size_t start = at + open.size();
  const std::size_t end = text.find(']', start);
  std::vector<double> v;
  for (const auto f : split(std::string_view(text).substr(start, end - start), ','))
    v.push_back(number(f.substr(f.front() == ' ' ? 1 : 0)));
  return v;
}

void expect_json_pattern(const std::string &text, std::size_t from, const sonabrik::pattern &p) {
  const auto fq = json_array(text, "frequency_hz", from);
  const auto erb = json_array(text, "erb_number", from);
  const auto level = json_array(text, "level_db", from);
  ASSERT_EQ(fq.size(), p.size());
  ASSERT_EQ(erb.size(), p.size());
  ASSERT_EQ(level.size(), p.size());
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_EQ(bits(fq[k]), bits(p[k].frequency_hz)) << k;
    EXPECT_EQ(bits(erb[k]), bits(number(grid_decimal(k)))) << k;
    EXPECT_EQ(bits(level[k]), bits(p[k].level_db)) << k;
  }
}

TEST(PatternJson, AnArrayOfOneObjectWithoutANameForOneStimulus) {
  temp_dir dir;
  const program_result r = run(MIXED + std::vector<std::string>{"--format", "json"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("[\n  {\"stimulus\": null,\n   \"sonabrik_version\": \"" +
                            std::string(sonabrik::version()) +
                            "\",\n   \"field\": \"diffuse\",\n   \"eardrum_file\": null,\n   "
                            "\"options\": [\"--harmonics 200:1000:200:60\", \"--tone 1000:40\", "
                            "\"--white 100:1000:30\"],\n   \"frequency_hz\": [",
                        0),
            0u)
      << r.out.substr(0, 300);
  EXPECT_EQ(r.out.substr(r.out.size() - 5), "]}\n]\n");
  EXPECT_EQ(r.out.find('{', 5), std::string::npos); // one object
  expect_json_pattern(r.out, 0, mixed_pattern());
}

// Each pattern says where it came from: the library's version, the sound
// field, the eardrum file's name as given and every stimulus option in the
// order given (the batch file among them; the stimulus names its rows).
// CSV stays plain.
TEST(PatternJson, EachPatternCarriesWhereItCameFrom) {
  temp_dir dir;
  write_bytes(dir.file("b.csv"), "stimulus,frequency_hz,level_db\nx,1000,60\ny,500,50\n");
  write_bytes(dir.file("e\x01 \"q\".txt"), "3\n100 1000 10000\n0 1 3\n");
  const std::vector<std::string> args = {
      "--tone",     "2000:30", "--components", "b.csv",     "--white",
      "100:200:20", "--field", "headphones",   "--eardrum", "e\x01 \"q\".txt"};
  const program_result r = run(args + std::vector<std::string>{"--format", "json"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string where = "   \"sonabrik_version\": \"" + std::string(sonabrik::version()) +
                            "\",\n   \"field\": \"headphones\",\n   \"eardrum_file\": "
                            "\"e\\u0001 \\\"q\\\".txt\",\n   \"options\": [\"--tone 2000:30\", "
                            "\"--components b.csv\", \"--white 100:200:20\"],\n";
  EXPECT_NE(r.out.find("{\"stimulus\": \"x\",\n" + where), std::string::npos)
      << r.out.substr(0, 400);
  EXPECT_NE(r.out.find("{\"stimulus\": \"y\",\n" + where), std::string::npos);
  const program_result csv = run(args, dir.path);
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out.rfind("stimulus,frequency_hz,erb_number,level_db\nx,", 0), 0u);
  EXPECT_EQ(csv.out.find("sonabrik_version"), std::string::npos);
}

TEST(PatternJson, OneNamedObjectPerStimulusOfABatchInOrder) {
  temp_dir dir;
  write_bytes(dir.file("b.csv"), "stimulus,frequency_hz,level_db\n"
                                 "b\\2,1000,60\n"
                                 "a,500,50\n");
  const program_result r = run({"--components", "b.csv", "--format", "json"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::size_t first = r.out.find("{\"stimulus\": \"b\\\\2\",");
  const std::size_t second = r.out.find("},\n  {\"stimulus\": \"a\",");
  ASSERT_NE(first, std::string::npos) << r.out.substr(0, 100);
  ASSERT_NE(second, std::string::npos);
  const auto one = [](double hz, double db) {
    return sonabrik::excitation_pattern(sonabrik::tones(std::vector{hz}, std::vector{db}));
  };
  expect_json_pattern(r.out, first, one(1000, 60));
  expect_json_pattern(r.out, second, one(500, 50));
}

// ---- Pictures.

// The picture is the library's chart of the same patterns, byte for byte,
// named by stimulus in a batch; the axis and the title reach it.
TEST(PatternSvg, TheLibrarysChartOfThePatterns) {
  temp_dir dir;
  const auto one = [](double hz, double db) {
    return sonabrik::excitation_pattern(sonabrik::tones(std::vector{hz}, std::vector{db}));
  };
  const program_result single =
      run({"--tone", "1000:60", "--format", "svg", "--axis", "log", "--title", "a<b & \"c\""},
          dir.path);
  ASSERT_EQ(single.status, 0) << single.err;
  sonabrik::chart_options options;
  options.x_axis = sonabrik::axis::log;
  options.title = "a<b & \"c\"";
  const std::vector<sonabrik::chart_series> tone{sonabrik::pattern_series("", one(1000, 60))};
  EXPECT_EQ(single.out, sonabrik::svg_chart(tone, options));
  EXPECT_NE(single.out.find("a&lt;b &amp; &quot;c&quot;"), std::string::npos);

  write_bytes(dir.file("b.csv"), "stimulus,frequency_hz,level_db\n"
                                 "loud,1000,80\n"
                                 "soft,1000,40\n");
  const program_result batch =
      run({"--components", "b.csv", "--format", "svg", "-o", "p.svg"}, dir.path);
  ASSERT_EQ(batch.status, 0) << batch.err;
  const std::vector<sonabrik::chart_series> two{sonabrik::pattern_series("loud", one(1000, 80)),
                                                sonabrik::pattern_series("soft", one(1000, 40))};
  EXPECT_EQ(file_bytes(dir.file("p.svg")), sonabrik::svg_chart(two));
}

TEST(PatternSvg, PictureOptionsOnlyWithThePicture) {
  temp_dir dir;
  for (const std::vector<std::string> &args :
       {std::vector<std::string>{"--tone", "1000:60", "--axis", "log"},
        std::vector<std::string>{"--tone", "1000:60", "--format", "csv", "--title", "t"},
        std::vector<std::string>{"--tone", "1000:60", "--format", "svg", "--axis", "bark"}}) {
    const program_result r = run(args, dir.path);
    EXPECT_EQ(r.status, 2) << args[2];
    expect_one_message(r.err);
    EXPECT_EQ(r.out, "");
  }
}

// ---- Batches.

// A level sweep of the harmonic complex 200 to 1000 Hz: stimulus i at
// 20 + 0.07 i dB.
double sweep_level(int i) {
  return 20 + 0.07 * i;
}
std::string sweep_csv(int n) {
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < n; ++i)
    for (int hz = 200; hz <= 1000; hz += 200)
      csv += "sweep-" + std::to_string(i) + "," + std::to_string(hz) + "," +
             shortest(sweep_level(i)) + "\n";
  return csv;
}

TEST(PatternBatch, ThousandStimuliGiveTheSameBytesOnOneAndOnEightThreads) {
  temp_dir dir;
  write_bytes(dir.file("sweep.csv"), sweep_csv(1000));
  const program_result one =
      run({"--components", "sweep.csv", "--jobs", "1", "-o", "one.csv"}, dir.path);
  const program_result eight =
      run({"--components", "sweep.csv", "--jobs=8", "-o", "eight.csv"}, dir.path);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(eight.status, 0) << eight.err;
  const std::string text = file_bytes(dir.file("one.csv"));
  EXPECT_TRUE(text == file_bytes(dir.file("eight.csv")));
  const auto rows = lines(text);
  ASSERT_EQ(rows.size(), 1 + 1000 * sonabrik::pattern_points);
  EXPECT_EQ(rows[0], "stimulus,frequency_hz,erb_number,level_db");
  // Stimulus i is the pattern of the same complex described by options,
  // in the order of the file.
  for (const int i : {0, 517, 999}) {
    const program_result single =
        run({"--harmonics", "200:1000:200:" + shortest(sweep_level(i))}, dir.path);
    ASSERT_EQ(single.status, 0) << single.err;
    const auto expected = lines(single.out);
    for (std::size_t k = 0; k < sonabrik::pattern_points; ++k)
      ASSERT_EQ(rows[1 + i * sonabrik::pattern_points + k],
                "sweep-" + std::to_string(i) + "," + std::string(expected[1 + k]))
          << i << " " << k;
  }
}

TEST(PatternBatch, ScatteredRowsJoinTheirStimulusAndOtherOptionsAddToEvery) {
  temp_dir dir;
  write_bytes(dir.file("b.csv"), "stimulus,frequency_hz,level_db\n"
                                 "b,1000,60\n"
                                 "a,505,50\n"
                                 "b,2000,40\n");
  const program_result r = run({"--white", "100:1000:30", "--components", "b.csv", "--tone",
                                "3000:45", "--field", "headphones", "--jobs", "2"},
                               dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 1 + 2 * sonabrik::pattern_points);
  // The comb of the white band has a component at 505 Hz too.
  const std::vector<std::vector<std::string>> same = {
      {"b", "--white", "100:1000:30", "--tone", "1000:60", "--tone", "2000:40", "--tone",
       "3000:45"},
      {"a", "--white", "100:1000:30", "--tone", "505:50", "--tone", "3000:45"}};
  for (std::size_t s = 0; s < same.size(); ++s) {
    const std::vector<std::string> args(same[s].begin() + 1, same[s].end());
    const program_result single =
        run(args + std::vector<std::string>{"--field", "headphones"}, dir.path);
    ASSERT_EQ(single.status, 0) << single.err;
    const auto expected = lines(single.out);
    for (std::size_t k = 0; k < sonabrik::pattern_points; ++k)
      ASSERT_EQ(rows[1 + s * sonabrik::pattern_points + k],
                same[s][0] + "," + std::string(expected[1 + k]));
  }
}

// Of two refused stimuli the first is named, whatever the thread count.
TEST(PatternBatch, TheFirstRefusedStimulusIsNamedOnAnyNumberOfThreads) {
  temp_dir dir;
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 600; ++i)
    csv.append("s")
        .append(std::to_string(i))
        .append(i == 123 || i == 400 ? ",1000,1001\n" : ",1000,60\n");
  write_bytes(dir.file("b.csv"), csv);
  for (const char *jobs : {"1", "8"}) {
    const program_result r = run({"--components", "b.csv", "--jobs", jobs}, dir.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "sonabrik-pattern: b.csv:125: stimulus 's123': the component at 1000 Hz, "
                     "1001 dB, has the level 1001 dB after the corrections, outside -1000 to "
                     "1000 dB\n");
    EXPECT_EQ(r.out, "");
  }
}

// Names in quoted CSV fields, as CSV writers quote them (the package's
// Patterns.to_csv, pandas, R): commas, doubled quotes and blanks at the
// ends kept inside the quotes, blanks around the quotes dropped, a quote
// within an unquoted field and every character of a tab-separated field
// its own.  Each stimulus is the pattern of its tone alone, its name as
// given in the tab-separated output.
TEST(PatternBatch, QuotedNamesAreReadAsCsvQuotesThemAndTsvTakesEveryCharacter) {
  struct named_tone {
    std::string field; // as the file holds it
    std::string name;  // as the name reads
    std::string tone;
  };
  const std::vector<named_tone> csv_names = {
      {"\"1 kHz, 60 dB\"", "1 kHz, 60 dB", "1000:60"},
      {"\"say \"\"hi\"\"\"", "say \"hi\"", "500:50"},
      {"\" leading blank\"", " leading blank", "2000:40"},
      {" \"trailing blank \" ", "trailing blank ", "3000:45"},
      // "Größe, “quoted”" in UTF-8.
      {"\"Gr\xc3\xb6\xc3\x9f"
       "e, \xe2\x80\x9cquoted\xe2\x80\x9d\"",
       "Gr\xc3\xb6\xc3\x9f"
       "e, \xe2\x80\x9cquoted\xe2\x80\x9d",
       "250:70"},
      {"5\" inside", "5\" inside", "4000:30"},
      {"\"\"\"\"", "\"", "125:65"},
  };
  const std::vector<named_tone> tsv_names = {
      {"\"x\"", "\"x\"", "1000:60"},
      {"a, b", "a, b", "500:50"},
  };
  for (const bool tsv : {false, true}) {
    SCOPED_TRACE(tsv ? "tab-separated" : "comma-separated");
    const auto &names = tsv ? tsv_names : csv_names;
    const std::string sep = tsv ? "\t" : ",";
    // The header quoted too in the CSV, as R writes it.
    std::string file =
        tsv ? "stimulus\tfrequency_hz\tlevel_db\n" : "\"stimulus\",\"frequency_hz\",\"level_db\"\n";
    for (const named_tone &n : names) {
      const std::size_t colon = n.tone.find(':');
      file += n.field + sep +
              (tsv ? n.tone.substr(0, colon) : "\"" + n.tone.substr(0, colon) + "\"") + sep +
              n.tone.substr(colon + 1) + "\n";
    }
    temp_dir dir;
    write_bytes(dir.file("b.csv"), file);
    const program_result r = run({"--components", "b.csv", "--format", "tsv"}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = lines(r.out);
    ASSERT_EQ(rows.size(), 1 + names.size() * sonabrik::pattern_points);
    for (std::size_t s = 0; s < names.size(); ++s) {
      const program_result single = run({"--tone", names[s].tone, "--format", "tsv"}, dir.path);
      ASSERT_EQ(single.status, 0) << single.err;
      const auto expected = lines(single.out);
      for (std::size_t k = 0; k < sonabrik::pattern_points; ++k)
        ASSERT_EQ(rows[1 + s * sonabrik::pattern_points + k],
                  names[s].name + "\t" + std::string(expected[1 + k]))
            << s << " " << k;
    }
  }
}

// The CSV written from such names quotes them again, so that a CSV reader
// (here a small one after RFC 4180) gets each name back.
TEST(PatternBatch, NamesThatNeedQuotesAreQuotedInTheCsvWritten) {
  const std::vector<std::string> names = {"1 kHz, 60 dB", "say \"hi\"", " leading blank", "plain"};
  std::string file = "stimulus,frequency_hz,level_db\n";
  for (const std::string &n : names) {
    std::string field = "\"";
    for (const char c : n) field += c == '"' ? std::string("\"\"") : std::string(1, c);
    file += field + "\",1000,60\n";
  }
  temp_dir dir;
  write_bytes(dir.file("b.csv"), file);
  const program_result r = run({"--components", "b.csv"}, dir.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = lines(r.out);
  ASSERT_EQ(rows.size(), 1 + names.size() * sonabrik::pattern_points);
  // The first field of a row and what follows it.
  const auto first_field = [](std::string_view row) {
    std::string name;
    std::size_t i = 0;
    if (!row.empty() && row[0] == '"') {
      for (i = 1; i < row.size(); ++i) {
        if (row[i] == '"' && i + 1 < row.size() && row[i + 1] == '"') {
          name += '"';
          ++i;
        } else if (row[i] == '"') {
          ++i;
          break;
        } else {
          name += row[i];
        }
      }
    } else {
      i = row.find(',');
      name = std::string(row.substr(0, i));
    }
    return std::make_pair(name, row.substr(i));
  };
  for (std::size_t s = 0; s < names.size(); ++s) {
    const auto [name, rest] = first_field(rows[1 + s * sonabrik::pattern_points]);
    EXPECT_EQ(name, names[s]);
    EXPECT_EQ(rest.substr(0, 1), ",");
  }
}

// ---- Input forms.

TEST(PatternInput, StandardInputCrLfAndEqualsFormsReadLikeAFileAndSeparateValues) {
  temp_dir dir;
  const std::string lf = "frequency_hz,level_db\n1000,60\n1050,59.944444\n";
  write_bytes(dir.file("lf.csv"), lf);
  write_bytes(dir.file("crlf.csv"), "\xEF\xBB\xBF"
                                    "frequency_hz,level_db\r\n1000,60\r\n1050,59.944444");
  const std::string expected = file_bytes(CASES + "free-1000-1050hz/expected/files/excit.out");
  const std::vector<std::vector<std::string>> forms = {
      {"--components", "lf.csv", "--format", "table"},
      {"--components", "crlf.csv", "--format", "table"},
      {"--components=-", "--format=table"},
      {"--tone=1000:60", "--tone", "1050:59.944444", "--format=table", "--output=-"},
      {"--tone", "1000:60", "--tone=1050:59.944444", "--format", "table", "-o-"},
  };
  for (const auto &args : forms) {
    const program_result r = run(args, dir.path, lf);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == expected) << args[0] << " " << args[1];
  }
}

TEST(PatternInput, HelpAndVersionGoToStandardOutput) {
  temp_dir dir;
  const program_result help = run({"--tone", "1000:60", "--help"}, dir.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: sonabrik-pattern [OPTION]...\n", 0), 0u);
  EXPECT_NE(help.out.find("--components FILE"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const program_result version = run({"--version"}, dir.path);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "sonabrik-pattern (sonabrik) " + std::string(sonabrik::version()) + "\n");
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{});
}

// The warnings of the white-band dialogue, for bands 3 to 5 of the golden
// case: 1000 to 1031 Hz required 54.91 dB, actual 54.77 dB; 100 to 135 Hz
// 35.44 and 34.77; 500 to 520.5 Hz 43.12 and 43.01.
TEST(PatternInput, WhiteBandPowerWarningsOneLineEachStatusZero) {
  temp_dir dir;
  const program_result r = run(GOLDEN_CASES.back().args, dir.path);
  EXPECT_EQ(r.status, 0);
  const std::string tail = " dB; try making the spacing an integer divisor of the bandwidth\n";
  EXPECT_EQ(r.err,
            "sonabrik-pattern: --white 1000:1031:40: warning: required total power 54.91 "
            "dB, actual 54.77" +
                tail +
                "sonabrik-pattern: --white 100:135:20: warning: required total power 35.44 "
                "dB, actual 34.77" +
                tail +
                "sonabrik-pattern: --white 500:520.5:30: warning: required total power 43.12 "
                "dB, actual 43.01" +
                tail);
  EXPECT_EQ(lines(r.out).size(), 1 + sonabrik::pattern_points);
}

// ---- Bad input: status 2, one message line, no output file.

struct bad_case {
  const char *name;
  std::vector<std::string> args;
  std::map<std::string, std::string> files; // written to the working directory first
  std::vector<std::string> named;           // texts the message names
};

std::string rows_of(int n) {
  std::string csv = "frequency_hz,level_db\n";
  for (int i = 0; i < n; ++i) csv += std::to_string(100 + i) + ",40\n";
  return csv;
}

std::string batch_of(int n) {
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < n; ++i) csv += "x," + std::to_string(100 + i) + ",40\n";
  return csv;
}

const std::string HEAD = "frequency_hz,level_db\n1000,60\n";
const std::vector<std::string> CSV = {"--components", "c.csv"};

const std::vector<bad_case> BAD_CASES = {
    {"DecimalCommaInOption",
     {"--tone", "1000:60,5"},
     {},
     {"--tone 1000:60,5: '60,5'", "decimal comma"}},
    {"DecimalCommaInFile",
     CSV,
     {{"c.csv", HEAD + "1000,60,5\n"}},
     {"c.csv:3: ", "'1000,60,5'", "decimal comma"}},
    {"UnknownOption", {"--tone", "1000:60", "--level", "60"}, {}, {"'--level' is not an option"}},
    {"StrayArgument", {"--tone", "1000:60", "60"}, {}, {"'60' is not an option"}},
    {"MissingValue", {"--tone"}, {}, {"--tone needs a value F:L"}},
    {"NotANumberInFile", CSV, {{"c.csv", HEAD + "1000,abc\n"}}, {"c.csv:3: 'abc' is not a number"}},
    {"NanInFile", CSV, {{"c.csv", HEAD + "nan,60\n"}}, {"c.csv:3: 'nan' is not a finite number"}},
    {"InfinityInOption",
     {"--white", "100:inf:30"},
     {},
     {"--white 100:inf:30: 'inf' is not a finite number"}},
    {"EmptyFieldInFile", CSV, {{"c.csv", HEAD + "1000,\n"}}, {"c.csv:3: '' is not a number"}},
    {"EmptyFieldInOption", {"--tone", ":60"}, {}, {"--tone :60: '' is not a number"}},
    {"TrailingJunk", CSV, {{"c.csv", HEAD + "1000,60dB\n"}}, {"c.csv:3: '60dB' is not a number"}},
    // Spaces around a field are taken; inside a number they are not.
    {"BlankInsideANumber",
     CSV,
     {{"c.csv", HEAD + " 10 00,60\n"}},
     {"c.csv:3: '10 00' is not a number"}},
    {"BeyondDoubles", {"--tone", "1000:1e999"}, {}, {"--tone 1000:1e999: '1e999'"}},
    {"WhiteBandDownward",
     {"--white", "1000:100:30"},
     {},
     {"--white 1000:100:30: ", "lower limit must be below"}},
    {"PinkBandEmpty",
     {"--pink", "500:500:30"},
     {},
     {"--pink 500:500:30: ", "lower limit must be below"}},
    // The golden case range-low: 19.96 Hz.
    {"ToneBelow20Hz",
     {"--tone", "19.96:60"},
     {},
     {"--tone 19.96:60: the frequency '19.96' Hz is outside 20 to 18000 Hz"}},
    // The golden case range-high: 18000.5 Hz, entered second.
    {"RowAbove18000Hz",
     CSV,
     {{"c.csv", HEAD + "18000.5,60\n"}},
     {"c.csv:3: the frequency '18000.5' Hz is outside"}},
    {"HarmonicAbove18000Hz",
     {"--harmonics", "100:20000:100:60"},
     {},
     {"--harmonics 100:20000:100:60: the harmonic at 18100 Hz is outside"}},
    {"HarmonicsBeyondCounting",
     {"--harmonics", "20:18000:0.000001:60"},
     {},
     {"--harmonics 20:18000:0.000001:60: harmonics: more than 2048 components"}},
    {"NoHarmonic",
     {"--harmonics", "1000:200:100:60"},
     {},
     {"--harmonics 1000:200:100:60: no harmonic"}},
    // The golden case overflow: two white bands of 20 to 18000 Hz.
    {"OptionsOverCapacity",
     {"--white", "20:18000:0", "--white", "20:18000:0"},
     {},
     {"--white 20:18000:0: more than 2048 components"}},
    {"FileOverCapacity",
     CSV,
     {{"c.csv", rows_of(2049)}},
     {"c.csv:2050: more than 2048 components"}},
    {"BatchStimulusOverCapacity",
     {"--components", "b.csv"},
     {{"b.csv", batch_of(2049)}},
     {"b.csv:2050: the stimulus 'x' has more than 2048 components"}},
    {"BatchWithOptionsOverCapacity",
     {"--components", "b.csv", "--tone", "1000:60"},
     {{"b.csv", batch_of(2048)}},
     {"b.csv:2: stimulus 'x' with --tone 1000:60: more than 2048 components in all"}},
    {"TooFewColumns",
     CSV,
     {{"c.csv", HEAD + "1000\n"}},
     {"c.csv:3: 1 field where 2 are expected: '1000'"}},
    {"TooManyColumnsInBatch",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\nx,1000,60,1\n"}},
     {"b.csv:2: 4 fields where 3 are expected: 'x,1000,60,1'"}},
    {"BadHeader", CSV, {{"c.csv", "freq,level\n1000,60\n"}}, {"c.csv:1: the header 'freq,level'"}},
    {"EmptyFile", CSV, {{"c.csv", ""}}, {"c.csv:1: empty file"}},
    {"HeaderOnly", CSV, {{"c.csv", "frequency_hz,level_db\n"}}, {"c.csv:2: no component"}},
    {"EmptyLine", CSV, {{"c.csv", HEAD + "\n1000,60\n"}}, {"c.csv:3: empty line"}},
    // A quoted field ends on its line, and only blanks follow its closing
    // quote; inside it a name still holds no control character.
    {"QuoteNotClosed",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\n\"x,1000,60\n"}},
     {"b.csv:2: the quoted field '\"x,1000,60' is not closed on its line"}},
    {"QuoteNotClosedInALaterStimulus",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\nx,1000,60\ny,\"500,60\n"}},
     {"b.csv:3: the quoted field '\"500,60' is not closed on its line"}},
    {"TextAfterTheClosingQuote",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\n\"a\"b,1000,60\n"}},
     {"b.csv:2: the quoted field '\"a\"' is followed by 'b' before the next comma"}},
    {"QuotedHeaderNotClosed",
     CSV,
     {{"c.csv", "\"frequency_hz,level_db\n1000,60\n"}},
     {"c.csv:1: the quoted field", "is not closed on its line"}},
    {"ControlCharacterInAQuotedName",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\n\"a\tb\",1000,60\n"}},
     {"b.csv:2: the stimulus name 'a\\tb' holds a control character"}},
    {"QuotedEmptyName",
     {"--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\n\"\",1000,60\n"}},
     {"b.csv:2: empty stimulus name"}},
    {"LevelBeyondTheComputation",
     CSV,
     {{"c.csv", HEAD + "1000,1001\n"}},
     {"c.csv:3: the component at 1000 Hz, 1001 dB, has the level 1001 dB after the corrections"}},
    {"BatchInTableFormat",
     {"--components", "b.csv", "--format", "table"},
     {{"b.csv", "stimulus,frequency_hz,level_db\nx,1000,60\ny,500,60\n"}},
     {"--format table: b.csv holds 2 stimuli"}},
    {"TwoBatchFiles",
     {"--components", "b.csv", "--components", "b.csv"},
     {{"b.csv", "stimulus,frequency_hz,level_db\nx,1000,60\n"}},
     {"--components b.csv: a second batch file"}},
    {"EardrumWithoutHeadphones",
     {"--tone", "1000:60", "--eardrum", "e.txt"},
     {{"e.txt", "3\n100 200 300\n0 0 0\n"}},
     {"--eardrum e.txt: ", "--field headphones"}},
    // The golden cases corrfile-short and corrfile-too-many.
    {"EardrumFileShort",
     {"--tone", "1000:60", "--field", "headphones", "--eardrum", "short.txt"},
     {{"short.txt", "4\n125 250 500\n"}},
     {"correction file short.txt, line 3: the file ends before all its values are read"}},
    {"EardrumFileTooMany",
     {"--tone", "1000:60", "--field", "headphones", "--eardrum", "big.txt"},
     {{"big.txt", "101\n"}},
     {"correction file big.txt, line 1: more than 100 points"}},
    // Two table points that are one double apart are the same distance from
    // 18000 Hz: no polynomial passes through both.
    {"EardrumPointsTooClose",
     {"--tone", "18000:60", "--field", "headphones", "--eardrum", "close.txt"},
     {{"close.txt", "3\n1000 1000.0000000000001 2000\n0 1 3\n"}},
     {"the eardrum correction cannot be interpolated at 18000 Hz"}},
    {"NoStimulus", {"--field", "diffuse"}, {}, {"no stimulus"}},
    {"UnknownField",
     {"--tone", "1000:60", "--field", "ear"},
     {},
     {"--field ear: 'ear' is not one of"}},
    {"UnknownFormat",
     {"--tone", "1000:60", "--format", "xml"},
     {},
     {"--format xml: 'xml' is not one of"}},
    {"FieldTwice",
     {"--tone", "1000:60", "--field", "free", "--field", "diffuse"},
     {},
     {"--field is given twice"}},
    {"NoThreads",
     {"--tone", "1000:60", "--jobs", "0"},
     {},
     {"--jobs 0: '0' is not a whole number"}},
    {"BandOutOfRange",
     {"--third", "27:50"},
     {},
     {"--third 27:50: the band '27' is not a whole number from 1 to 26"}},
    {"ToneWithoutLevel", {"--tone", "1000"}, {}, {"--tone 1000: 1 field where --tone takes F:L"}},
};

void PrintTo(const bad_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternBadInput : ::testing::TestWithParam<bad_case> {};

TEST_P(PatternBadInput, StatusTwoOneLineNamingWhereAndWhatAndNoOutputFile) {
  const bad_case &c = GetParam();
  temp_dir dir;
  std::vector<std::string> before;
  for (const auto &[name, text] : c.files) {
    write_bytes(dir.file(name), text);
    before.push_back(name);
  }
  std::sort(before.begin(), before.end());
  const program_result r = run(std::vector<std::string>{"-o", "out.csv"} + c.args, dir.path);
  EXPECT_EQ(r.status, 2) << r.err;
  expect_one_message(r.err);
  for (const std::string &n : c.named) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(listing(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PatternBadInput, ::testing::ValuesIn(BAD_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Files that cannot be read or written: status 1.

struct file_case {
  const char *name;
  std::vector<std::string> args;
  std::string named;
};

const std::vector<file_case> FILE_CASES = {
    {"MissingComponentsFile",
     {"--components", "absent.csv", "-o", "out.csv"},
     "absent.csv: cannot open"},
    {"FolderAsComponentsFile", {"--components", "folder", "-o", "out.csv"}, "folder: cannot read"},
    // The golden case corrfile-missing.
    {"MissingEardrumFile",
     {"--tone", "1000:60", "--field", "headphones", "--eardrum", "absent.txt", "-o", "out.csv"},
     "absent.txt"},
    {"FolderAsEardrumFile",
     {"--tone", "1000:60", "--field", "headphones", "--eardrum", "folder", "-o", "out.csv"},
     "cannot read correction file folder"},
    {"OutputFolderMissing",
     {"--tone", "1000:60", "-o", "nowhere/out.csv"},
     "nowhere/out.csv: cannot create"},
    {"OutputDeviceFull", {"--tone", "1000:60", "-o", "/dev/full"}, "/dev/full: cannot write"},
};

void PrintTo(const file_case &c, std::ostream *os) {
  *os << c.name;
}

struct PatternFiles : ::testing::TestWithParam<file_case> {};

TEST_P(PatternFiles, StatusOneOneLineNamingTheFileAndNothingLeft) {
  const file_case &c = GetParam();
  temp_dir dir;
  fs::create_directory(dir.file("folder"));
  const program_result r = run(c.args, dir.path);
  EXPECT_EQ(r.status, 1) << r.err;
  expect_one_message(r.err);
  EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"folder"});
}

INSTANTIATE_TEST_SUITE_P(Kinds, PatternFiles, ::testing::ValuesIn(FILE_CASES),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The output file appears whole or not at all.

TEST(PatternOutput, ReplacesTheFileWholeAndLeavesNoTemporary) {
  temp_dir dir;
  write_bytes(dir.file("out.csv"), "old\n");
  const program_result bad = run({"--tone", "1000:6O", "-o", "out.csv"}, dir.path);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(file_bytes(dir.file("out.csv")), "old\n");
  const program_result good = run({"--tone", "1000:60", "-o", "out.csv"}, dir.path);
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.out, "");
  EXPECT_EQ(file_bytes(dir.file("out.csv")), run({"--tone", "1000:60"}, dir.path).out);
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"out.csv"});
}

TEST(PatternOutput, AWriteRefusedForTheFileSizeLimitKeepsTheOldFile) {
  temp_dir dir;
  write_bytes(dir.file("out.csv"), "old\n");
  write_bytes(dir.file("sweep.csv"), sweep_csv(20));
  const program_result r =
      run({"--components", "sweep.csv", "-o", "out.csv"}, dir.path, "", 100000);
  EXPECT_EQ(r.status, 1) << r.err;
  expect_one_message(r.err);
  EXPECT_NE(r.err.find("out.csv: cannot write"), std::string::npos) << r.err;
  EXPECT_EQ(file_bytes(dir.file("out.csv")), "old\n");
  EXPECT_EQ(listing(dir.path), (std::vector<std::string>{"out.csv", "sweep.csv"}));
}

TEST(PatternOutput, TerminatedDuringTheComputationLeavesNoFile) {
  temp_dir dir;
  // 400 stimuli, each with the 1798 components of a white band: long
  // enough to be stopped while its temporary file is open.
  std::string csv = "stimulus,frequency_hz,level_db\n";
  for (int i = 0; i < 400; ++i) csv += std::to_string(i) + ",1000,60\n";
  write_bytes(dir.file("b.csv"), csv);
  temp_dir capture;
  const running_program running =
      start_program({"--components", "b.csv", "--white", "20:18000:0", "-o", "out.csv"}, "",
                    dir.path, away(capture));
  bool seen = false;
  for (int wait = 0; wait < 3000 && !seen; ++wait) {
    for (const auto &n : listing(dir.path)) seen = seen || n.rfind(".out.csv.", 0) == 0;
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(seen);
  ::kill(running.pid, SIGTERM);
  const program_result r = finish_program(running);
  EXPECT_EQ(r.signal, SIGTERM) << r.status << r.err;
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"b.csv"});
}

} // namespace
