// Many patterns at once: each the very pattern of its stimulus alone, in
// order, on any number of threads, and the first failure reported.
#include "sonabrik/sonabrik.hpp"

#include <bit>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using sonabrik::component_list;

// Comparing bits is stricter than == on doubles: 0.0 and -0.0 count as different, and a NaN
// matches a NaN with the same bits.
std::uint64_t BITS(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// A failed ASSERT_EQ returns from this helper only, so the caller's loop still goes on to the next
// pattern; the streamed k names the point that differs.
void EXPECT_SAME_PATTERN(const sonabrik::pattern &a, const sonabrik::pattern &b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(BITS(a[k].frequency_hz), BITS(b[k].frequency_hz)) << k;
    ASSERT_EQ(BITS(a[k].erb_number), BITS(b[k].erb_number)) << k;
    ASSERT_EQ(BITS(a[k].level_db), BITS(b[k].level_db)) << k;
  }
}

// Forty stimuli of different sizes: single tones, harmonic complexes and
// noise bands, so that threads finish them at different times.
std::vector<component_list> MIXED_STIMULI() {
  std::vector<component_list> s;
  for (int k = 0; k < 40; ++k) {
    // The case fixes which k reach each builder, and so keeps the arguments in range: the highest
    // tone is 250 * 37 = 9250 Hz at k = 36, and the narrowest white band is 100 to 200 Hz at k =
    // 2. With k = 0 that band would have no width and be refused.
    switch (k % 4) {
    case 0:
      s.push_back(sonabrik::tones(std::vector<double>{250.0 * (k + 1)}, std::vector<double>{60.0}));
      break;
    case 1:
      s.push_back(sonabrik::harmonics(100, 5000, 100, k).components);
      break;
    case 2:
      s.push_back(sonabrik::white_band(100, 100 + 50 * k, 30).components);
      break;
    default:
      s.push_back(sonabrik::pink_band(500, 8000, 20 + k).components);
    }
  }
  return s;
}

struct BATCH_CASE {
  sonabrik::field field;
  bool eardrum;
};

TEST(LibraryBatch, EachPatternIsItsStimulusAloneOnAnyNumberOfThreads) {
  const auto stimuli = MIXED_STIMULI();
  const sonabrik::eardrum_table table = sonabrik::make_eardrum_table(
      std::vector<double>{100, 1000, 10000}, std::vector<double>{3, -2, 6});
  for (const BATCH_CASE c :
       {BATCH_CASE{sonabrik::field::free, false}, BATCH_CASE{sonabrik::field::diffuse, false},
        BATCH_CASE{sonabrik::field::headphones, true}}) {
    // The table goes only with the headphones field; the other two fields must be given none.
    const std::optional<sonabrik::eardrum_table> eardrum =
        c.eardrum ? std::optional(table) : std::nullopt;
    std::vector<sonabrik::pattern> alone;
    for (const auto &s : stimuli)
      alone.push_back(sonabrik::excitation_pattern(s, c.field, eardrum));
    // 0 leaves the number to the hardware, and 1000 is cut to the number of stimuli: 39 helpers
    // and the calling thread for 40 stimuli.
    for (const unsigned jobs : {1u, 3u, 8u, 0u, 1000u}) {
      SCOPED_TRACE("field " + std::string(sonabrik::field_name(c.field)) + ", jobs " +
                   std::to_string(jobs));
      const auto batch = sonabrik::excitation_patterns(stimuli, c.field, eardrum, jobs);
      ASSERT_EQ(batch.size(), stimuli.size());
      for (std::size_t i = 0; i < batch.size(); ++i) EXPECT_SAME_PATTERN(batch[i], alone[i]);
    }
  }
}

TEST(LibraryBatch, NoStimulusNoPattern) {
  // With n = 0 the batch code takes min(8, max(0, 1)) - 1 = 0 helpers, and the calling thread
  // stops at its first index.
  EXPECT_TRUE(sonabrik::excitation_patterns({}, sonabrik::field::free, std::nullopt, 8).empty());
}

TEST(LibraryBatch, TheFirstFailureIsReportedWhateverTheThreads) {
  // Stimuli 3 (10 Hz, below the range) and 30 (empty) fail; every other
  // one is a 1 kHz tone.
  std::vector<component_list> stimuli(40, component_list{{1000.0}, {60.0}});
  // If 30 fails first, the later failure of 3 replaces it, being lower; once 3 is recorded,
  // threads that draw a higher index stop.
  stimuli[3] = component_list{{10.0}, {60.0}};
  stimuli[30] = component_list{};
  std::string alone;
  try {
    sonabrik::excitation_pattern(stimuli[3]);
  } catch (const sonabrik::error &e) {
    alone = e.what();
  }
  ASSERT_FALSE(alone.empty());
  for (const unsigned jobs : {1u, 2u, 8u, 40u}) {
    // Threads interleave differently from run to run, so one round could miss an order that
    // reports the wrong stimulus.
    for (int round = 0; round < 20; ++round) {
      try {
        sonabrik::excitation_patterns(stimuli, sonabrik::field::free, std::nullopt, jobs);
        // Without this line, a call that throws nothing would pass unnoticed.
        ADD_FAILURE() << "no failure with jobs " << jobs;
      } catch (const sonabrik::batch_error &e) {
        ASSERT_EQ(e.index(), 3u) << "jobs " << jobs;
        EXPECT_EQ(e.message(), alone);
        // index() counts from 0 but the text from 1, hence 3 and "stimulus 4".
        EXPECT_EQ(std::string(e.what()), "stimulus 4: " + alone);
      }
    }
  }
  // A batch failure is a library error like any other.
  EXPECT_THROW(sonabrik::excitation_patterns(std::vector<component_list>{{}}), sonabrik::error);
}

TEST(LibraryBatch, StimuliMadeOnTheThreads) {
  const auto stimuli = MIXED_STIMULI();
  const auto given = sonabrik::excitation_patterns(stimuli, sonabrik::field::diffuse);
  for (const unsigned jobs : {1u, 8u}) {
    // The lambda may run on several threads at once; it only reads the shared list and returns a
    // copy.
    const auto made = sonabrik::excitation_patterns(
        stimuli.size(), [&](std::size_t i) { return stimuli[i]; }, sonabrik::field::diffuse,
        std::nullopt, jobs);
    ASSERT_EQ(made.size(), given.size());
    for (std::size_t i = 0; i < made.size(); ++i) EXPECT_SAME_PATTERN(made[i], given[i]);
  }
  // What make() throws is its stimulus's failure; the first one counts.
  const auto make = [](std::size_t i) {
    // On one thread, the failure at 5 ends the loop before 20 is made; on eight, both may throw
    // and the lower index must win.
    if (i == 5 || i == 20) throw sonabrik::error("no stimulus " + std::to_string(i));
    return component_list{{1000.0}, {60.0}};
  };
  for (const unsigned jobs : {1u, 8u}) {
    try {
      sonabrik::excitation_patterns(40, make, sonabrik::field::free, std::nullopt, jobs);
      ADD_FAILURE() << "no failure with jobs " << jobs;
    } catch (const sonabrik::batch_error &e) {
      EXPECT_EQ(e.index(), 5u);
      EXPECT_EQ(std::string(e.what()), "stimulus 6: no stimulus 5");
    }
  }
}

} // namespace
