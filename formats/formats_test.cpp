// The JSON documents of the library, the patterns and the excitation over
// time: the writer's bytes as docs/pattern.md lays them out, the readers'
// round trip of them, the readers' refusals with their lines, and the
// memory they take for what they keep and pass over.
#include "sonabrik/json.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <malloc.h>
#include <new>
#include <optional>
#include <string>
#include <vector>

// The largest single allocation since it was last cleared, and the bytes
// the allocations hold now and held at most since that was last cleared,
// for the tests of the reader's memory.
namespace {
std::atomic<std::size_t> largest_allocation{0};
std::atomic<std::size_t> live_bytes{0}, peak_bytes{0};

void freeing(void *p) {
  if (p != nullptr) live_bytes -= malloc_usable_size(p);
  std::free(p);
}
} // namespace

// The replaced operator new takes its memory from malloc, so its delete
// frees it; GCC cannot see that the two were replaced together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void *operator new(std::size_t n) {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (n > seen && !largest_allocation.compare_exchange_weak(seen, n)) {
  }
  if (void *p = std::malloc(n == 0 ? 1 : n)) {
    const std::size_t now = live_bytes += malloc_usable_size(p);
    seen = peak_bytes.load(std::memory_order_relaxed);
    while (now > seen && !peak_bytes.compare_exchange_weak(seen, now)) {
    }
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void *p) noexcept {
  freeing(p);
}
void operator delete(void *p, std::size_t) noexcept {
  freeing(p);
}

namespace {

using sonabrik::json_error;
using sonabrik::pattern_point;

// n numbers "1, 2, ..., n" (rising, so that they pass as frequencies).
std::string numbers(std::size_t n) {
  std::string s;
  for (std::size_t k = 1; k <= n; ++k) s += (k > 1 ? ", " : "") + std::to_string(k);
  return s;
}

// A pattern object of the schema's arrays, every one of 372 numbers unless
// given otherwise, with `extra` members after "stimulus".
std::string object(const std::string &stimulus = "null", const std::string &extra = "",
                   const std::string &level = "[" + numbers(372) + "]") {
  return "{\"stimulus\": " + stimulus + "," + extra + "\n \"frequency_hz\": [" + numbers(372) +
         "],\n \"erb_number\": [" + numbers(372) + "],\n \"level_db\": " + level + "}";
}

TEST(JsonWriter, ThePatternObjectAsTheSchemaLaysItOut) {
  // Two points: the ERB numbers a few ulps from their decimals, as the
  // model's sums of steps leave them; the floor an integer.
  const std::vector<pattern_point> p = {{49.5, std::nextafter(1.8, 2.0), -100},
                                        {1000, std::nextafter(15.6, 0.0), 60.25}};
  const std::vector<std::string> options = {"--tone 1000:60", "--white 100:200:20"};
  sonabrik::pattern_origin origin;
  origin.sound_field = sonabrik::field::headphones;
  origin.eardrum_file = "e\x01\"q\".txt";
  origin.options = options;
  const std::string version(sonabrik::version());
  // The quote and backslash escaped, a control character as \u00XX, valid
  // UTF-8 as it is and a byte that is not UTF-8 as U+FFFD.
  EXPECT_EQ(sonabrik::json_pattern(p, "a\"b\\c\xC3\xA9\xFF", origin, true),
            "  {\"stimulus\": \"a\\\"b\\\\c\xC3\xA9\xEF\xBF\xBD\",\n"
            "   \"sonabrik_version\": \"" +
                version +
                "\",\n"
                "   \"field\": \"headphones\",\n"
                "   \"eardrum_file\": \"e\\u0001\\\"q\\\".txt\",\n"
                "   \"options\": [\"--tone 1000:60\", \"--white 100:200:20\"],\n"
                "   \"frequency_hz\": [49.5, 1000],\n"
                "   \"erb_number\": [1.8, 15.6],\n"
                "   \"level_db\": [-100, 60.25]}");
  // After the first, a pattern follows a comma; unnamed, no eardrum file
  // and no options are null, null and [].
  EXPECT_EQ(sonabrik::json_pattern(std::span(p).first(1), std::nullopt, {}, false),
            ",\n  {\"stimulus\": null,\n   \"sonabrik_version\": \"" + version +
                "\",\n   \"field\": \"free\",\n   \"eardrum_file\": null,\n   \"options\": [],\n"
                "   \"frequency_hz\": [49.5],\n   \"erb_number\": [1.8],\n   \"level_db\": "
                "[-100]}");
  EXPECT_EQ(sonabrik::json_head() + sonabrik::json_tail(), "[\n\n]\n");
}

TEST(JsonWriter, AValueThatIsNotFiniteIsRefusedNamingItsArray) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  const char *names[] = {"frequency_hz", "erb_number", "level_db"};
  for (const double v : bad)
    for (int k = 0; k < 3; ++k) {
      std::vector<pattern_point> p = {{100, 3, 10}, {200, 4, 20}};
      (k == 0 ? p[1].frequency_hz : k == 1 ? p[1].erb_number : p[1].level_db) = v;
      try {
        sonabrik::json_pattern(p, std::nullopt, {}, true);
        ADD_FAILURE() << names[k];
      } catch (const sonabrik::error &e) {
        EXPECT_EQ(std::string(e.what()), std::string("the pattern's ") + names[k] +
                                             " holds a value that is not finite, which JSON "
                                             "cannot hold");
      }
    }
}

// The model's patterns written and read back: the same doubles, bit for
// bit (the ERB numbers as the grid's decimals, 1.8 + 0.1 k as printed with
// one decimal), the names, and each frequency's line as the layout puts
// it: "[" on line 1, a pattern's eight members a line each.
TEST(JsonReader, ReadsBackWhatTheWriterWrote) {
  const auto one = [](double hz, double db) {
    return sonabrik::excitation_pattern(sonabrik::tones(std::vector{hz}, std::vector{db}));
  };
  const sonabrik::pattern a = one(1000, 60), b = one(500, 40);
  const std::string doc =
      sonabrik::json_head() + sonabrik::json_pattern(a, "quiet \xE2\x80\x94 one", {}, true) +
      sonabrik::json_pattern(b, std::nullopt, {}, false) + sonabrik::json_tail();
  const auto read = sonabrik::read_json_patterns(doc);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].stimulus, "quiet \xE2\x80\x94 one");
  EXPECT_EQ(read[0].stimulus_line, 2u);
  EXPECT_FALSE(read[1].stimulus);
  EXPECT_FALSE(read[0].alone);
  const sonabrik::pattern *given[] = {&a, &b};
  const std::size_t frequency_line[] = {7, 15};
  for (int n = 0; n < 2; ++n) {
    ASSERT_EQ(read[n].points.size(), sonabrik::pattern_points);
    ASSERT_EQ(read[n].lines.size(), sonabrik::pattern_points);
    for (std::size_t k = 0; k < sonabrik::pattern_points; ++k) {
      char decimal[16];
      std::snprintf(decimal, sizeof decimal, "%.1f", 1.8 + 0.1 * static_cast<double>(k));
      const pattern_point &q = read[n].points[k], &p = (*given[n])[k];
      EXPECT_EQ(std::bit_cast<std::uint64_t>(q.frequency_hz),
                std::bit_cast<std::uint64_t>(p.frequency_hz));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(q.erb_number),
                std::bit_cast<std::uint64_t>(std::strtod(decimal, nullptr)));
      EXPECT_EQ(std::bit_cast<std::uint64_t>(q.level_db), std::bit_cast<std::uint64_t>(p.level_db));
      EXPECT_EQ(read[n].lines[k], frequency_line[n]);
    }
  }
}

// The other shapes a document takes, and members passed over.
TEST(JsonReader, AnObjectOfPatternsOrOnePatternAloneAndOtherMembersPassedOver) {
  const auto wrapped = sonabrik::read_json_patterns(
      "{\"made_by\": {\"x\": [1, [2, {\"y\": null}]]},\n \"patterns\": [" +
      object("\"a\"", " \"notes\": \"\\u00e9\\ud83d\\ude00\",") + ", " + object("\"b\"") + "]}");
  ASSERT_EQ(wrapped.size(), 2u);
  EXPECT_EQ(wrapped[0].stimulus, "a");
  EXPECT_EQ(wrapped[1].stimulus, "b");
  // The first member of a name counts: "level_db" true came first.
  EXPECT_THROW(
      {
        try {
          sonabrik::read_json_patterns("[" + object("null", " \"level_db\": true,") + "]");
        } catch (const json_error &e) {
          EXPECT_EQ(std::string(e.what()), "pattern 1: \"level_db\" is not an array");
          EXPECT_EQ(e.line, 1u);
          throw;
        }
      },
      json_error);
  const auto alone = sonabrik::read_json_patterns(object("\"x\""));
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_TRUE(alone[0].alone);
  EXPECT_EQ(alone[0].stimulus, "x");
  EXPECT_EQ(alone[0].points[371].level_db, 372);
}

TEST(JsonReader, RefusesADamagedDocumentAtItsLine) {
  const std::string good = object();
  struct refused {
    std::string doc;
    std::size_t line;
    std::string what;
  };
  const std::vector<refused> cases = {
      {"", 1, "the JSON document ends before a value"},
      {"[\n" + good + ",\n]", 6, "not a JSON value: ']'"},
      {"[" + good + "] x", 4, "text after the end of the JSON document"},
      {"[" + good + ",\n" + good + "\n", 9, "neither ',' nor ']' after an element of a JSON array"},
      {"[{\"a\" 1}]", 1, "no ':' after the member name 'a'"},
      {"[{\"a\": \"\\q\"}]", 1, "an unknown escape \\q in a JSON string"},
      {"[{\"a\": \"\\u12\"}]", 1, "\\u without four hexadecimal digits in a JSON string"},
      {"[{\"a\": \"x\ny\"}]", 1, "a control character inside a JSON string"},
      {std::string(34, '[') + std::string(34, ']'), 1, "JSON nested deeper than 32 levels"},
      {"[]", 1, "no pattern in the JSON array"},
      {"[1,\n 2]", 1, "the JSON array holds numbers, not patterns"},
      {"{\"a\": 1}", 1, "a JSON object with neither a pattern's arrays nor an array \"patterns\""},
      {"\"x\"", 1, "the JSON document is neither an array of patterns nor an object"},
      {"[" + good + ",\n 7]", 5, "pattern 2 is not a JSON object with the pattern's arrays"},
      {"[{\"frequency_hz\": [], \"erb_number\": []}]", 1, "pattern 1 has no \"level_db\""},
      {"[" + object("null", "", "[" + numbers(371) + "]") + "]", 4,
       "pattern 1: \"level_db\" holds 371 values; a pattern has 372"},
      {"[" + object("3") + "]", 1, "pattern 1: \"stimulus\" is neither a text nor null"},
      {"[" + object("null", "", "[" + numbers(10) + ",\n\"x\"," + numbers(361) + "]") + "]", 5,
       "pattern 1: value 11 of \"level_db\" is not a number"},
      {"[" + object("\"a\"") + ",\n" + object("\"a\"") + "]", 5, "the stimulus 'a' again"},
  };
  for (const auto &c : cases) {
    try {
      sonabrik::read_json_patterns(c.doc);
      ADD_FAILURE() << c.what;
    } catch (const json_error &e) {
      EXPECT_EQ(std::string(e.what()), c.what);
      EXPECT_EQ(e.line, c.line) << c.what;
    }
  }
}

// Members passed over are never built: a text of 4 MB and an array of a
// million arrays beside a pattern, or a million values in its arrays past
// their 372, take no allocation near their size.
TEST(JsonReader, MembersPassedOverAreNotKept) {
  const std::string big_text = "\"" + std::string(4u << 20, 'x') + "\"";
  std::string big_array = "[0";
  for (int k = 0; k < 1000000; ++k) big_array += ",[1]";
  big_array += "]";
  std::string many_numbers = "[" + numbers(372);
  for (int k = 0; k < 1000000; ++k) many_numbers += ",1";
  many_numbers += "]";
  const std::vector<std::string> docs = {
      "[" + object("null", " \"notes\": " + big_text + ", \"more\": " + big_array + ",") + "]",
      "[" + object("null", "", big_array) + "]",
      "[" + object("null", "", many_numbers) + "]",
  };
  for (std::size_t n = 0; n < docs.size(); ++n) {
    largest_allocation = 0;
    try {
      sonabrik::read_json_patterns(docs[n]);
    } catch (const json_error &) {
      // The last two are refused for their counts, once read.
    }
    EXPECT_LT(largest_allocation.load(), std::size_t{64} << 10) << n;
  }
}

// What is passed over is still checked as JSON, after a refused pattern
// too, so that a fault of the syntax is named before any of the patterns;
// a member's name is matched whole however long it is.
TEST(JsonReader, WhatIsPassedOverIsCheckedAfterARefusalToo) {
  const auto nested = [](int n) { return std::string(n, '[') + "1" + std::string(n, ']'); };
  const std::string long_name(300, 'x');
  struct test_case {
    const char *what;
    std::string doc;
    std::size_t handed; // the patterns handed over before the refusal
    std::size_t line;
    std::string refusal; // empty: the document is read
  };
  const std::vector<test_case> cases = {
      // The innermost 1 of 30 arrays in a member of a pattern in the
      // document's array lies 32 levels deep.
      {"32 levels in a member passed over",
       "[" + object("null", " \"x\": " + nested(30) + ",") + "]", 1, 0, ""},
      {"33 levels in a member passed over",
       "[" + object("null", " \"x\": " + nested(31) + ",") + "]", 0, 1,
       "JSON nested deeper than 32 levels"},
      {"a member passed over, damaged on its line",
       "[" + object("null", "\n \"notes\": [1, 2,, 3],") + "]", 0, 2, "not a JSON value: ','"},
      {"damaged after a refused pattern", "[{},\n {\"a\": tru}]", 0, 2, "not a JSON value: 't'"},
      {"too deep after a refused pattern", "[{},\n {\"x\": " + nested(40) + "}]", 0, 2,
       "JSON nested deeper than 32 levels"},
      {"damaged after a stimulus named again",
       "[" + object("\"a\"") + ",\n" + object("\"a\"") + ",\n{\"x\": [1, 2}]", 0, 9,
       "neither ',' nor ']' after an element of a JSON array"},
      {"the first refusal after its patterns",
       "[" + object("\"a\"") + ",\n" + object("\"b\"") + ",\n{},\n" + object("\"a\"") + "]", 2, 9,
       "pattern 3 has no \"frequency_hz\""},
      {"a long name cut in the message", "[{\"" + long_name + "\" 1}]", 0, 1,
       "no ':' after the member name '" + long_name.substr(0, 80) + "...'"},
      {"a long name that begins as a pattern's is not that name",
       "[" + object("null", " \"frequency_hz" + long_name + "\": true,") + "]", 1, 0, ""},
  };
  for (const test_case &c : cases) {
    std::size_t handed = 0;
    try {
      sonabrik::read_json_patterns(c.doc, [&](sonabrik::json_pattern_read &&) { ++handed; });
      EXPECT_EQ(c.refusal, "") << c.what << ": read";
    } catch (const json_error &e) {
      EXPECT_EQ(std::string(e.what()), c.refusal) << c.what;
      EXPECT_EQ(e.line, c.line) << c.what;
    }
    EXPECT_EQ(handed, c.handed) << c.what;
  }
}

// The most the reader's allocations hold at once is that of the patterns
// it keeps.  A pattern kept is its 372 points of three doubles and the line
// of each, 32 bytes a point, which the smallest document spends at least 6
// bytes on ("1," three times): at most 5.3 bytes a byte of the document
// with what the vectors carry, which 6 bounds.  Nothing is kept after the
// first pattern refused (or named again), and what is passed over, the
// names of members included, takes nothing near its size: a document that
// holds no pattern is read in 256 KiB whatever its size.
TEST(JsonReader, TakesTheMemoryOfThePatternsItKeepsAlone) {
  const auto repeated = [](const std::string &s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t k = 0; k < n; ++k) out += s;
    return out;
  };
  std::string ones = "1";
  for (int k = 1; k < 372; ++k) ones += ",1";
  const std::string smallest =
      "{\"frequency_hz\":[" + ones + "],\"erb_number\":[" + ones + "],\"level_db\":[" + ones + "]}";
  std::string named_again = "[" + object("\"a\"") + ",\n" + object("\"a\"");
  for (int k = 0; k < 200; ++k) named_again += ",\n" + object("\"b" + std::to_string(k) + "\"");
  named_again += "]";
  const std::size_t small = std::size_t{256} << 10;
  struct test_case {
    const char *what;
    std::string doc;
    std::size_t handed;
    std::size_t line;
    std::string refusal;
    std::size_t most; // bytes the reader may hold at once
  };
  std::vector<test_case> cases = {
      {"objects that are no pattern", "[" + repeated("{}, ", 1 << 18) + "{}]", 0, 1,
       "pattern 1 has no \"frequency_hz\"", small},
      {"a pattern, then objects with members passed over",
       "[" + object("\"a\"") + ",\n" + repeated("{\"x\": [1, {\"y\": \"z\"}]}, ", 1 << 15) + "{}]",
       1, 5, "pattern 2 has no \"frequency_hz\"", small},
      {"a stimulus named again, then more patterns", named_again, 2, 5, "the stimulus 'a' again",
       small},
      {"a member's name of a megabyte", "[{\"" + std::string(1 << 20, 'n') + "\": 0}]", 0, 1,
       "pattern 1 has no \"frequency_hz\"", small},
      {"the smallest patterns, all kept", "[" + repeated(smallest + ",", 399) + smallest + "]", 400,
       0, "", 0},
  };
  cases.back().most = 6 * cases.back().doc.size();
  for (const test_case &c : cases) {
    std::size_t handed = 0;
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    try {
      sonabrik::read_json_patterns(c.doc, [&](sonabrik::json_pattern_read &&) { ++handed; });
      EXPECT_EQ(c.refusal, "") << c.what << ": read";
    } catch (const json_error &e) {
      EXPECT_EQ(std::string(e.what()), c.refusal) << c.what;
      EXPECT_EQ(e.line, c.line) << c.what;
    }
    EXPECT_EQ(handed, c.handed) << c.what;
    EXPECT_LE(peak_bytes.load() - before, c.most)
        << c.what << ": a document of " << c.doc.size() << " bytes";
  }
}

// ---- Excitation over time.

// The default frames of a sound at 48 kHz.
sonabrik::over_time_grid grid_at_48k(int channel) {
  sonabrik::over_time_grid grid;
  grid.sample_rate_hz = 48000;
  grid.channel = channel;
  grid.frame_length = 2048;
  grid.hop = 480;
  return grid;
}

TEST(JsonWriter, TheOverTimeDocumentAsTheSchemaLaysItOut) {
  const std::vector<pattern_point> p = {{49.5, std::nextafter(1.8, 2.0), -100},
                                        {1000, std::nextafter(15.6, 0.0), 60.25}};
  const sonabrik::over_time_grid grid = grid_at_48k(2);
  const std::vector<std::string> options = {"--sound a\"b.wav", "--rms-level 60", "--over-time"};
  sonabrik::pattern_origin origin;
  origin.sound_field = sonabrik::field::headphones;
  origin.eardrum_file = "e\x01.txt";
  origin.options = options;
  const std::string version(sonabrik::version());
  EXPECT_EQ(sonabrik::json_over_time_head("a\"b\xFF.wav", grid, origin, p),
            "{\"kind\": \"excitation_over_time\",\n"
            " \"sonabrik_version\": \"" +
                version +
                "\",\n"
                " \"sound\": \"a\\\"b\xEF\xBF\xBD.wav\", \"channel\": 2, \"sample_rate_hz\": "
                "48000,\n"
                " \"field\": \"headphones\", \"eardrum_file\": \"e\\u0001.txt\",\n"
                " \"options\": [\"--sound a\\\"b.wav\", \"--rms-level 60\", \"--over-time\"],\n"
                " \"frame_length\": 2048, \"frame_s\": 0.042666666666666665, \"hop\": 480, "
                "\"hop_s\": 0.01,\n"
                " \"frequency_hz\": [49.5, 1000],\n"
                " \"erb_number\": [1.8, 15.6],\n"
                " \"frames\": [\n");
  EXPECT_EQ(sonabrik::json_over_time_frame(0.021333333333333333, true, p, true),
            "  {\"time_s\": 0.021333333333333333, \"silent\": true, \"level_db\": [-100, 60.25]}");
  EXPECT_EQ(sonabrik::json_over_time_frame(0.5, false, std::span(p).first(1), false),
            ",\n  {\"time_s\": 0.5, \"silent\": false, \"level_db\": [-100]}");
  EXPECT_EQ(sonabrik::json_over_time_tail(), "\n ]}\n");
  // No eardrum file: null.
  EXPECT_NE(sonabrik::json_over_time_head("a.wav", grid, {}, p)
                .find("\"field\": \"free\", \"eardrum_file\": null,\n \"options\": [],\n"),
            std::string::npos);
  // A value that is not finite is refused.
  std::vector<pattern_point> bad = p;
  bad[1].level_db = std::numeric_limits<double>::quiet_NaN();
  EXPECT_THROW(sonabrik::json_over_time_frame(0.5, false, bad, true), sonabrik::error);
  EXPECT_THROW(
      sonabrik::json_over_time_frame(std::numeric_limits<double>::infinity(), false, p, true),
      sonabrik::error);
  EXPECT_THROW(sonabrik::json_over_time_head("a.wav", sonabrik::over_time_grid{}, origin, p),
               sonabrik::error);
}

// A document of excitation over time: the kind and `extra` members on line
// 1, the grid's frequencies (1 to 372) on line 2 and its ERB numbers on
// line 3, "frames" opening on line 4 and frame k on line 5 + k.
std::string over_time_doc(const std::vector<std::string> &frames, const std::string &extra = "") {
  std::string out = "{\"kind\": \"excitation_over_time\"," + extra + "\n \"frequency_hz\": [" +
                    numbers(372) + "],\n \"erb_number\": [" + numbers(372) + "],\n \"frames\": [";
  for (std::size_t k = 0; k < frames.size(); ++k) out += (k > 0 ? ",\n  " : "\n  ") + frames[k];
  return out + "\n ]}\n";
}

// A frame at `time`, its levels 1 to 372 unless given otherwise, with
// `extra` members after "silent".
std::string frame(const std::string &time, const std::string &extra = "",
                  const std::string &levels = "[" + numbers(372) + "]") {
  return "{\"time_s\": " + time + ", \"silent\": false," + extra + " \"level_db\": " + levels + "}";
}

// The document with the first `from` in it made `to`.
std::string changed(std::string doc, const std::string &from, const std::string &to) {
  return doc.replace(doc.find(from), from.size(), to);
}

// "read", "nothing" for a document that is not one of excitation over
// time, or the refusal as "LINE: MESSAGE".
std::string over_time_refusal(const std::string &doc) {
  try {
    return sonabrik::read_json_over_time(doc) ? "read" : "nothing";
  } catch (const json_error &e) {
    return std::to_string(e.line) + ": " + e.what();
  }
}

// The model's patterns written and read back: the same doubles, bit for
// bit (the ERB numbers as the grid's decimals), the times, the silent
// flags, and each frequency's line as the layout puts it (line 7).
TEST(JsonOverTimeReader, ReadsBackWhatTheWriterWrote) {
  const auto one = [](double hz, double db) {
    return sonabrik::excitation_pattern(sonabrik::tones(std::vector{hz}, std::vector{db}));
  };
  const sonabrik::pattern frames[] = {one(1000, 60), one(500, 40), one(2000, 0.5)};
  const double times[] = {0.021333333333333333, 0.031333333333333334, 0.04133333333333333};
  const bool silent[] = {false, true, false};
  const sonabrik::over_time_grid grid = grid_at_48k(1);
  const std::vector<std::string> options = {"--sound a.wav", "--rms-level 60", "--over-time"};
  sonabrik::pattern_origin origin;
  origin.options = options;
  std::string doc = sonabrik::json_over_time_head("a.wav", grid, origin, frames[0]);
  for (int f = 0; f < 3; ++f)
    doc += sonabrik::json_over_time_frame(times[f], silent[f], frames[f], f == 0);
  doc += sonabrik::json_over_time_tail();
  const auto read = sonabrik::read_json_over_time(doc);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->frequency_hz.size(), sonabrik::pattern_points);
  ASSERT_EQ(read->erb_number.size(), sonabrik::pattern_points);
  ASSERT_EQ(read->lines.size(), sonabrik::pattern_points);
  ASSERT_EQ(read->time_s.size(), 3u);
  ASSERT_EQ(read->level_db.size(), 3 * sonabrik::pattern_points);
  EXPECT_EQ(read->silent, (std::vector<unsigned char>{0, 1, 0}));
  for (std::size_t k = 0; k < sonabrik::pattern_points; ++k) {
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%.1f", 1.8 + 0.1 * static_cast<double>(k));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->frequency_hz[k]),
              std::bit_cast<std::uint64_t>(frames[0][k].frequency_hz));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->erb_number[k]),
              std::bit_cast<std::uint64_t>(std::strtod(decimal, nullptr)));
    EXPECT_EQ(read->lines[k], 7u);
  }
  for (std::size_t f = 0; f < 3; ++f) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read->time_s[f]),
              std::bit_cast<std::uint64_t>(times[f]));
    const auto levels = read->levels(f);
    for (std::size_t k = 0; k < sonabrik::pattern_points; ++k)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(levels[k]),
                std::bit_cast<std::uint64_t>(frames[f][k].level_db))
          << f << " " << k;
  }
}

// The document says what it is: an object whose first "kind" is the text
// "excitation_over_time", wherever it stands.  Anything else is not read
// (the pattern reader names its faults), a fault of the syntax before the
// kind included; one after the kind is refused.
TEST(JsonOverTimeReader, TheKindTellsTheDocument) {
  const std::string good = over_time_doc({frame("1")});
  const std::string body = good.substr(good.find(',') + 1);
  struct test_case {
    const char *what;
    std::string doc;
    std::string result;
  };
  const std::vector<test_case> cases = {
      {"the document", good, "read"},
      {"the kind last",
       "{" + body.substr(0, body.size() - 2) + ", \"kind\": \"excitation_over_time\"}", "read"},
      {"the first kind counts", "{\"kind\": \"excitation_over_time\", \"kind\": 3," + body, "read"},
      {"a kind before it", "{\"kind\": 3, \"kind\": \"excitation_over_time\"," + body, "nothing"},
      {"no kind", "{" + body, "nothing"},
      {"another kind", "{\"kind\": \"patterns\"," + body, "nothing"},
      {"a kind that begins as it", "{\"kind\": \"excitation_over_timex\"," + body, "nothing"},
      {"a kind of another case", "{\"kind\": \"Excitation_over_time\"," + body, "nothing"},
      {"the kind escaped", "{\"kind\": \"excitation\\u005fover_time\"," + body, "read"},
      {"an array of it", "[" + good + "]", "nothing"},
      {"a pattern document", "[" + object() + "]", "nothing"},
      {"a number", "7", "nothing"},
      {"nothing at all", "", "nothing"},
      {"damaged before the kind", "{\"x\": [1,, 2],\n" + good.substr(1), "nothing"},
      {"cut in the kind", "{\"kind\": \"excitation_over", "nothing"},
      {"damaged after the kind", good.substr(0, good.size() - 2) + ",\n \"x\": tru}",
       "7: not a JSON value: 't'"},
      {"cut after the kind", good.substr(0, good.find("\n \"erb_number\"") + 17),
       "3: the JSON document ends before a value"},
  };
  for (const auto &c : cases) EXPECT_EQ(over_time_refusal(c.doc), c.result) << c.what;
}

// The members the reader does not keep are passed over, checked as JSON:
// the sound and the grid in samples, any other member of the document or
// of a frame; the first member of a name counts, and a frame without
// "silent" is not silent.
TEST(JsonOverTimeReader, OtherMembersPassedOver) {
  const std::string others =
      " \"sonabrik_version\": \"1.0\", \"sound\": \"a\\u00e9\\ud83d\\ude00.wav\", \"channel\": 1,"
      " \"sample_rate_hz\": 48000, \"field\": \"free\", \"eardrum_file\": null, \"options\": "
      "[\"--over-time\"], \"frame_length\": 2048, \"frame_s\": 0.042666666666666665, \"hop\": "
      "480, \"hop_s\": 0.01, \"made_by\": {\"x\": [1, [2, {\"y\": true}]]},";
  const auto read = sonabrik::read_json_over_time(changed(
      over_time_doc({frame("0.5", " \"time_s\": \"again\", \"notes\": [\"n\", {}], \"silent\": 3,"),
                     "{\"level_db\": [" + numbers(372) + "], \"time_s\": 1.5}"},
                    others),
      "\n ]}", "\n ], \"frequency_hz\": \"again\", \"kind\": 3}"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->frequency_hz[371], 372);
  EXPECT_EQ(read->time_s, (std::vector<double>{0.5, 1.5}));
  EXPECT_EQ(read->silent, (std::vector<unsigned char>{0, 0}));
  EXPECT_EQ(read->levels(1)[0], 1);
  // The second "frames" is passed over: the first, empty, counts.
  std::string twice = over_time_doc({});
  twice.insert(twice.size() - 2, ", \"frames\": [" + frame("1") + "]");
  EXPECT_EQ(over_time_refusal(twice), "4: no frame in \"frames\"");
}

// The refusals of a document of excitation over time, each at its line
// and in the order a reader meets them: the syntax first, then the grid,
// "frames", and the first frame refused.
TEST(JsonOverTimeReader, RefusesADamagedDocumentAtItsLine) {
  const auto nested = [](int n) { return std::string(n, '[') + "1" + std::string(n, ']'); };
  const std::string levels = "[" + numbers(372) + "]";
  const std::string good = over_time_doc({frame("1"), frame("2"), frame("3")});
  const auto with_grid = [&](const std::string &array, const std::string &value) {
    std::string doc = good;
    const auto at = doc.find("\"" + array + "\": [") + array.size() + 4;
    return doc.replace(at, doc.find(']', at) + 1 - at, value);
  };
  struct refused {
    const char *what;
    std::string doc;
    std::string refusal; // "LINE: MESSAGE"
  };
  const std::vector<refused> cases = {
      // The syntax.
      {"cut in a frame", good.substr(0, good.find("{\"time_s\": 2") + 12),
       "6: neither ',' nor '}' after a member of a JSON object"},
      {"cut before a frame", good.substr(0, good.find("{\"time_s\": 2")),
       "6: the JSON document ends before a value"},
      {"text after the end", good + "x", "9: text after the end of the JSON document"},
      {"a word misspelt", over_time_doc({frame("1", " \"x\": tru,")}), "5: not a JSON value: 't'"},
      {"a name without ':'", over_time_doc({frame("1", " \"x\" 1,")}),
       "5: no ':' after the member name 'x'"},
      {"an unknown escape", over_time_doc({frame("1")}, " \"sound\": \"\\q\","),
       "1: an unknown escape \\q in a JSON string"},
      {"32 levels in a member passed over",
       over_time_doc({frame("1", " \"x\": " + nested(29) + ",")}), "read"},
      {"33 levels in a member passed over",
       over_time_doc({frame("1", " \"x\": " + nested(30) + ",")}),
       "5: JSON nested deeper than 32 levels"},
      {"damaged after a refused frame", over_time_doc({"{}", frame("1", " \"x\": [1,],")}),
       "6: not a JSON value: ']'"},
      // The grid.
      {"no frequencies", changed(good, "\"frequency_hz\"", "\"f\""), "1: no \"frequency_hz\""},
      {"the frequencies no array", with_grid("frequency_hz", "{}"),
       "2: \"frequency_hz\" is not an array"},
      {"an ERB number no number", with_grid("erb_number", "[1, 2, null, 4]"),
       "3: value 3 of \"erb_number\" is not a number"},
      {"too few frequencies", with_grid("frequency_hz", "[" + numbers(371) + "]"),
       "2: \"frequency_hz\" holds 371 values; a frame has 372"},
      {"too many ERB numbers", with_grid("erb_number", "[" + numbers(373) + "]"),
       "3: \"erb_number\" holds 373 values; a frame has 372"},
      {"the grid before the frames", changed(over_time_doc({"7"}), "\"erb_number\"", "\"e\""),
       "1: no \"erb_number\""},
      // "frames".
      {"no frames", good.substr(0, good.find(",\n \"frames\"")) + "}", "1: no \"frames\""},
      {"the frames no array", good.substr(0, good.find("[\n  {")) + "{}}",
       "4: \"frames\" is not an array"},
      {"no frame", over_time_doc({}), "4: no frame in \"frames\""},
      // The frames.
      {"a frame no object", over_time_doc({frame("1"), "[]"}), "6: frame 2 is not a JSON object"},
      {"no time", over_time_doc({"{\"level_db\": " + levels + "}"}),
       "5: frame 1 has no \"time_s\""},
      {"the time no number", over_time_doc({frame("\"1\"")}),
       "5: frame 1: \"time_s\" is not a number"},
      {"the flag no flag",
       over_time_doc({"{\"time_s\": 1,\n \"silent\": 1, \"level_db\": " + levels + "}"}),
       "6: frame 1: \"silent\" is neither true nor false"},
      {"no levels", over_time_doc({frame("1"), "{\"time_s\": 2}"}),
       "6: frame 2 has no \"level_db\""},
      {"the levels no array", over_time_doc({frame("1"), frame("2", "", "7")}),
       "6: frame 2: \"level_db\" is not an array"},
      {"a level no number",
       over_time_doc({frame("1", "", "[" + numbers(10) + ",\n\"x\"," + numbers(361) + "]")}),
       "6: frame 1: value 11 of \"level_db\" is not a number"},
      {"too few levels", over_time_doc({frame("1"), frame("2", "", "[" + numbers(371) + "]")}),
       "6: frame 2: \"level_db\" holds 371 values; a frame has 372"},
      {"too many levels", over_time_doc({frame("1", "", "[" + numbers(373) + "]")}),
       "5: frame 1: \"level_db\" holds 373 values; a frame has 372"},
      {"a level beyond any pattern",
       over_time_doc({frame("1"), frame("2"),
                      frame("3", "", "[" + numbers(5) + ",\n-2e9," + numbers(366) + "]")}),
       "8: frame 3: the level -2e+09 is beyond any pattern"},
      {"a time beyond any sound", over_time_doc({frame("1e10")}),
       "5: frame 1: the time 1e+10 s is beyond any sound"},
      {"frames out of order", over_time_doc({frame("1"), frame("2"), frame("2")}),
       "7: frame 3: the time 2 s is not after the previous frame's 2 s: frames out of order"},
      {"the first frame refused", over_time_doc({frame("1"), "{}", frame("0")}),
       "6: frame 2 has no \"time_s\""},
  };
  for (const auto &c : cases) EXPECT_EQ(over_time_refusal(c.doc), c.refusal) << c.what;
}

// The most the reader's allocations hold at once is that of the frames it
// keeps.  A frame kept is its time, its flag and its 372 levels, which the
// smallest document spends at least 744 bytes on ("1," each): about 4 bytes
// a byte of the document, and three times as much while the vector of the
// levels grows.  Nothing is kept after the first frame refused, and what
// is passed over, the names of members included, takes nothing near its
// size.
TEST(JsonOverTimeReader, TakesTheMemoryOfTheFramesItKeepsAlone) {
  std::string ones = "1";
  for (int k = 1; k < 372; ++k) ones += ",1";
  const auto smallest = [&](std::size_t n, const std::string &first) {
    std::vector<std::string> frames{first};
    for (std::size_t k = 1; k < n; ++k)
      frames.push_back("{\"time_s\":" + std::to_string(k) + ",\"level_db\":[" + ones + "]}");
    return over_time_doc(frames);
  };
  std::string many = "[" + ones;
  for (int k = 0; k < 1000000; ++k) many += ",1";
  many += "]";
  const std::size_t small = std::size_t{256} << 10;
  struct test_case {
    const char *what;
    std::string doc;
    std::string refusal;
    std::size_t most; // bytes the reader may hold at once
  };
  std::vector<test_case> cases = {
      {"frames after the first refused", smallest(2000, "{}"), "5: frame 1 has no \"time_s\"",
       small},
      {"a text of 4 MB passed over",
       over_time_doc({frame("1")}, " \"sound\": \"" + std::string(4u << 20, 's') + "\","), "read",
       small},
      {"a member's name of a megabyte",
       over_time_doc({frame("1", " \"" + std::string(1 << 20, 'n') + "\": 0,")}), "read", small},
      {"a million levels past the 372", over_time_doc({frame("1", "", many)}),
       "5: frame 1: \"level_db\" holds 1000372 values; a frame has 372", small},
      {"the smallest frames, all kept",
       smallest(2000, "{\"time_s\":0,\"level_db\":[" + ones + "]}"), "read", 0},
  };
  cases.back().most = 12 * cases.back().doc.size();
  for (const test_case &c : cases) {
    const std::size_t before = live_bytes.load();
    peak_bytes = before;
    EXPECT_EQ(over_time_refusal(c.doc), c.refusal) << c.what;
    EXPECT_LE(peak_bytes.load() - before, c.most)
        << c.what << ": a document of " << c.doc.size() << " bytes";
  }
}

} // namespace
