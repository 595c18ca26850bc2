// Many patterns at once: each the very pattern of its stimulus alone, in
// order, on any number of threads, and the first failure reported.
#include "sonabrik/sonabrik.hpp"

#include "sonabrik/sonabrik.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sonabrik::component_list;

std::uint64_t bits_of(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

// The first point k that differs is reported and ends this helper only, since ASSERT returns from
// the function it stands in; the caller goes on to its next pattern. The values are compared as
// raw 64 bits, so even a difference in the last bit fails, and 0.0 does not pass for -0.0.
void expect_same_pattern(const sonabrik::pattern &a, const sonabrik::pattern &b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    ASSERT_EQ(bits_of(a[k].frequency_hz), bits_of(b[k].frequency_hz)) << k;
    ASSERT_EQ(bits_of(a[k].erb_number), bits_of(b[k].erb_number)) << k;
    ASSERT_EQ(bits_of(a[k].level_db), bits_of(b[k].level_db)) << k;
  }
}

// Forty stimuli of different sizes: single tones, harmonic complexes and
// noise bands, so that threads finish them at different times.
std::vector<component_list> mixed_stimuli() {
  std::vector<component_list> s;
  // k % 4 picks the kind, so each kind comes ten times. The tones run from 250 Hz (k = 0) to 9250
  // Hz (k = 36), and the white bands end at 200 Hz (k = 2) up to 2000 Hz (k = 38), so their costs
  // differ widely.
  for (int k = 0; k < 40; ++k) {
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

struct batch_case {
  sonabrik::field field;
  bool eardrum;
};

// Each stimulus is first computed by itself, and those patterns are the reference for every batch.
// The comparison is bit for bit, so a batch may not even add its terms in another order.
TEST(LibraryBatch, EachPatternIsItsStimulusAloneOnAnyNumberOfThreads) {
  const auto stimuli = mixed_stimuli();
  const sonabrik::eardrum_table table = sonabrik::make_eardrum_table(
      std::vector<double>{100, 1000, 10000}, std::vector<double>{3, -2, 6});
  for (const batch_case c :
       {batch_case{sonabrik::field::free, false}, batch_case{sonabrik::field::diffuse, false},
        batch_case{sonabrik::field::headphones, true}}) {
    const std::optional<sonabrik::eardrum_table> eardrum =
        c.eardrum ? std::optional(table) : std::nullopt;
    std::vector<sonabrik::pattern> alone;
    for (const auto &s : stimuli)
      alone.push_back(sonabrik::excitation_pattern(s, c.field, eardrum));
    // 1 is the serial run, 3 does not divide the 40 stimuli evenly, 0 names no number of threads,
    // and 1000 asks for far more threads than there are stimuli.
    for (const unsigned jobs : {1u, 3u, 8u, 0u, 1000u}) {
      SCOPED_TRACE("field " + std::string(sonabrik::field_name(c.field)) + ", jobs " +
                   std::to_string(jobs));
      const auto batch = sonabrik::excitation_patterns(stimuli, c.field, eardrum, jobs);
      // An ASSERT, because the loop below indexes both lists by the batch's size.
      ASSERT_EQ(batch.size(), stimuli.size());
      for (std::size_t i = 0; i < batch.size(); ++i) expect_same_pattern(batch[i], alone[i]);
    }
  }
}

// An empty list is no error, even when 8 threads are asked for: it gives an empty result.
TEST(LibraryBatch, NoStimulusNoPattern) {
  EXPECT_TRUE(sonabrik::excitation_patterns({}, sonabrik::field::free, std::nullopt, 8).empty());
}

TEST(LibraryBatch, TheFirstFailureIsReportedWhateverTheThreads) {
  // Stimuli 3 (10 Hz, below the range) and 30 (empty) fail; every other
  // one is a 1 kHz tone.
  std::vector<component_list> stimuli(40, component_list{{1000.0}, {60.0}});
  stimuli[3] = component_list{{10.0}, {60.0}};
  stimuli[30] = component_list{};
  std::string alone;
  try {
    sonabrik::excitation_pattern(stimuli[3]);
  } catch (const sonabrik::error &e) {
    alone = e.what();
  }
  // Had the single call not thrown, the text would be empty and the comparisons below would prove
  // nothing.
  ASSERT_FALSE(alone.empty());
  for (const unsigned jobs : {1u, 2u, 8u, 40u}) {
    // Which thread reaches its failing stimulus first varies from run to run, so each number of
    // threads is tried 20 times.
    for (int round = 0; round < 20; ++round) {
      try {
        sonabrik::excitation_patterns(stimuli, sonabrik::field::free, std::nullopt, jobs);
        ADD_FAILURE() << "no failure with jobs " << jobs;
      } catch (const sonabrik::batch_error &e) {
        ASSERT_EQ(e.index(), 3u) << "jobs " << jobs;
        EXPECT_EQ(e.message(), alone);
        // The index counts from 0 but the text counts from 1: index 3 reads "stimulus 4".
        // message() is the bare text of the single call, without that prefix.
        EXPECT_EQ(std::string(e.what()), "stimulus 4: " + alone);
      }
    }
  }
  // A batch failure is a library error like any other.
  EXPECT_THROW(sonabrik::excitation_patterns(std::vector<component_list>{{}}), sonabrik::error);
}

// This overload takes a count and a function that makes stimulus i, in place of a finished list.
// The list's own batch, with the eardrum table and the number of threads left at their defaults,
// is the reference.
TEST(LibraryBatch, StimuliMadeOnTheThreads) {
  const auto stimuli = mixed_stimuli();
  const auto given = sonabrik::excitation_patterns(stimuli, sonabrik::field::diffuse);
  for (const unsigned jobs : {1u, 8u}) {
    // The function only reads the shared list, so several threads may call it at once without a
    // lock.
    const auto made = sonabrik::excitation_patterns(
        stimuli.size(), [&](std::size_t i) { return stimuli[i]; }, sonabrik::field::diffuse,
        std::nullopt, jobs);
    ASSERT_EQ(made.size(), given.size());
    for (std::size_t i = 0; i < made.size(); ++i) expect_same_pattern(made[i], given[i]);
  }
  // What make() throws is its stimulus's failure; the first one counts.
  const auto make = [](std::size_t i) {
    // Items 5 and 20 both fail. Item 5 must be the one reported, even if another thread meets 20
    // earlier.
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

// The engine on plain items: what it guarantees of the order, the window
// and the roles, on any number of threads.  Each item's work takes a time
// of its own (a few spins, more for some), so the threads finish out of
// order.
struct stream_record {
  // Guards most_held. The list of given items is filled without it, which relies on the engine
  // giving one item at a time.
  std::mutex lock;
  std::vector<std::size_t> given;
  std::size_t most_held = 0;
  std::size_t most_weight_held = 0;
  bool overlapped = false;
};

// 7919 leaves 2 when divided by 13, so the long spin of 20000 steps falls on every 13th item (0,
// 13, 26); the others take 200 to 599 steps, item 1 for instance 231. The volatile keeps the loop
// from being optimised away.
void spin(std::size_t i) {
  volatile std::uint64_t x = 0;
  const std::size_t n = (i * 7919) % 13 == 0 ? 20000 : 200 + (i * 31) % 400;
  for (std::size_t k = 0; k < n; ++k) x = x + k;
}

// The slots form a ring that records each item's state: the take writes i into slot i % w, the
// work turns it into i + N, and the give expects that value. If the engine held more than w items,
// item i + w would land in the slot of item i too early, and one of the checks would throw.
TEST(LibraryBatch, TheEngineGivesInOrderWithinItsWindow) {
  constexpr std::size_t N = 5000;
  for (const unsigned jobs : {1u, 2u, 3u, 8u, 16u}) {
    for (const std::size_t window : {std::size_t{1}, std::size_t{5}, std::size_t{0}}) {
      SCOPED_TRACE("jobs " + std::to_string(jobs) + ", window " + std::to_string(window));
      sonabrik::batch_plan plan;
      plan.jobs = jobs;
      plan.most_items = window;
      const std::size_t w = sonabrik::batch_window(plan);
      // A window of 0 leaves the size to the engine: 64 items for 1, 2 or 3 jobs, 128 for 8 jobs
      // and 256 for 16.
      EXPECT_EQ(w, window != 0 ? window : std::max<std::size_t>(64, 16 * jobs));
      stream_record rec;
      std::atomic<std::size_t> held{0};
      std::atomic<int> taking{0}, giving{0}, working{0};
      std::atomic<int> most_working{0};
      std::vector<std::size_t> slots(w);
      sonabrik::run_batch(
          [&](std::size_t i) {
            // fetch_add returns the value before the addition, so anything but 0 means that
            // another take is still running. The give makes the same test with its own counter.
            if (taking.fetch_add(1) != 0) rec.overlapped = true;
            // The call that ends the stream (i = N) brings no item, so it must neither touch a
            // slot nor count as held.
            if (i < N) {
              slots[i % w] = i;
              // Held items are those taken and not yet given: the count rises here and falls in
              // the give.
              const std::size_t h = held.fetch_add(1) + 1;
              const std::lock_guard<std::mutex> hold(rec.lock);
              rec.most_held = std::max(rec.most_held, h);
            }
            taking.fetch_sub(1);
            return i < N;
          },
          [&](std::size_t i) {
            const int now = working.fetch_add(1) + 1;
            // Keeps the maximum without a lock. A failed exchange reloads m with the current
            // value, so the loop ends once this count is stored or another thread has stored one
            // at least as high.
            for (int m = most_working.load();
                 now > m && !most_working.compare_exchange_weak(m, now);) {
            }
            spin(i);
            working.fetch_sub(1);
            if (slots[i % w] != i) throw std::logic_error("slot overwritten");
            // Item numbers stay below N, so i + N cannot be mistaken for an item just taken: item
            // 7 becomes 5007.
            slots[i % w] = i + N; // worked
          },
          [&](std::size_t i) {
            if (giving.fetch_add(1) != 0) rec.overlapped = true;
            if (slots[i % w] != i + N) throw std::logic_error("given before worked");
            rec.given.push_back(i);
            held.fetch_sub(1);
            giving.fetch_sub(1);
          },
          plan);
      // Checked first, so that the loop below cannot read past the end of the list.
      ASSERT_EQ(rec.given.size(), N);
      for (std::size_t i = 0; i < N; ++i) ASSERT_EQ(rec.given[i], i);
      EXPECT_LE(rec.most_held, w);
      EXPECT_FALSE(rec.overlapped) << "two takes or two gives at once";
      EXPECT_LE(most_working.load(), static_cast<int>(jobs)) << "more items worked than jobs";
    }
  }
}

TEST(LibraryBatch, TheEngineBoundsTheWeightHeld) {
  // Item i weighs 1 + i % 10; at most 40 held, one item always allowed.
  constexpr std::size_t N = 3000;
  for (const unsigned jobs : {1u, 4u, 16u}) {
    sonabrik::batch_plan plan;
    plan.jobs = jobs;
    // At 39 held, an item of weight 10 may still come in and make 49, which is why the check at
    // the end allows 10 above this bound.
    plan.most_weight = 40;
    // Must stay the same formula as in the take and the give below, or the test would measure
    // another weight than the one the engine bounds.
    plan.weight = [](std::size_t i) { return 1 + i % 10; };
    std::atomic<std::size_t> held{0};
    std::size_t most = 0;
    std::mutex lock;
    std::size_t count = 0;
    sonabrik::run_batch(
        [&](std::size_t i) {
          if (i >= N) return false;
          // fetch_add returns the old total, so the item's own weight is added once more to get
          // the total that includes it.
          const std::size_t h = held.fetch_add(1 + i % 10) + 1 + i % 10;
          const std::lock_guard<std::mutex> hold(lock);
          most = std::max(most, h);
          return true;
        },
        [&](std::size_t i) { spin(i); },
        [&](std::size_t i) {
          held.fetch_sub(1 + i % 10);
          ++count;
        },
        plan);
    EXPECT_EQ(count, N);
    // The bound, and the one item taken while below it.
    EXPECT_LE(most, 40u + 10u) << "jobs " << jobs;
  }
}

// A fault planted in the source, the work or the sink: the lowest item at
// fault is thrown, every item below it is given, none at or after it.
struct fault_case {
  // The item at which each step throws. 1'000'000 lies beyond the 2000 items, so a step with that
  // value does not throw.
  std::size_t take_at, work_at, give_at;
  // The lowest item at fault, and so also the number of items that must have been given: with 300,
  // items 0 to 299.
  std::size_t first;
  const char *what;
  // A second fault of the work, right after the first, met first on
  // several threads: the first one's item waits a while before it throws.
  std::size_t later_work_at = 1'000'000;
};

// The cases put the lowest fault in each of the three steps in turn, some with a higher fault in
// another step, and include the very first item (0) and the very last (1999).
TEST(LibraryBatch, TheEngineReportsTheFirstFaultInItemOrder) {
  constexpr std::size_t NONE = 1'000'000, N = 2000;
  for (const fault_case c :
       {fault_case{700, 300, NONE, 300, "work"}, fault_case{300, 700, NONE, 300, "take"},
        fault_case{NONE, 900, 400, 400, "give"}, fault_case{NONE, 400, 900, 400, "work"},
        fault_case{0, NONE, NONE, 0, "take"}, fault_case{NONE, 0, NONE, 0, "work"},
        fault_case{NONE, NONE, 1999, 1999, "give"}, fault_case{NONE, 10, NONE, 10, "work", 11},
        fault_case{NONE, 1500, NONE, 1500, "work", 1501}}) {
    for (const unsigned jobs : {1u, 3u, 8u}) {
      for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("first " + std::to_string(c.first) + ", jobs " + std::to_string(jobs));
        sonabrik::batch_plan plan;
        plan.jobs = jobs;
        std::vector<std::size_t> given;
        try {
          sonabrik::run_batch(
              [&](std::size_t i) {
                if (i == c.take_at) throw std::runtime_error("take");
                return i < N;
              },
              [&](std::size_t i) {
                // The uneven work comes before the fault, so that faults of different items arise
                // out of order on several threads.
                spin(i);
                if (i == c.work_at) {
                  // With faults at 10 and 11, the pause of 2 ms lets another thread throw for item
                  // 11 while item 10 still sleeps. The engine must report "work" all the same, not
                  // "later work".
                  if (c.later_work_at != NONE)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                  throw std::runtime_error("work");
                }
                if (i == c.later_work_at) throw std::runtime_error("later work");
              },
              [&](std::size_t i) {
                // Throws before the item is recorded, so an item whose give fails does not count
                // as given, as with faults of the other two steps.
                if (i == c.give_at) throw std::runtime_error("give");
                given.push_back(i);
              },
              plan);
          ADD_FAILURE() << "no fault thrown";
        } catch (const std::runtime_error &e) {
          EXPECT_EQ(std::string(e.what()), c.what);
        }
        ASSERT_EQ(given.size(), c.first);
        for (std::size_t i = 0; i < given.size(); ++i) ASSERT_EQ(given[i], i);
      }
    }
  }
}

// The 400 items go round the 40 stimuli ten times, through a window of 10, so the stream has to
// reuse its places many times over.
TEST(LibraryBatch, AStreamOfPatternsIsEachStimulusAlone) {
  const auto mixed = mixed_stimuli();
  constexpr std::size_t N = 400;
  std::vector<sonabrik::pattern> alone;
  for (std::size_t i = 0; i < N; ++i)
    alone.push_back(
        sonabrik::excitation_pattern(mixed[i % mixed.size()], sonabrik::field::diffuse));
  for (const unsigned jobs : {1u, 3u, 8u}) {
    sonabrik::batch_plan plan;
    plan.jobs = jobs;
    plan.most_items = 10;
    std::size_t made = 0, given = 0;
    sonabrik::stream_patterns(
        [&]() -> std::optional<component_list> {
          // The counter has no lock, which relies on the source being called by one thread at a
          // time. It stays at N once the end is reached, so asking again gives the end again.
          if (made == N) return std::nullopt;
          return mixed[made++ % mixed.size()];
        },
        [&](std::size_t i, const sonabrik::pattern &p) {
          // On a mismatch this returns from the callback only. The count is then not raised, so
          // the check after the stream fails as well.
          ASSERT_EQ(i, given);
          expect_same_pattern(p, alone[i]);
          ++given;
        },
        sonabrik::field::diffuse, std::nullopt, plan);
    EXPECT_EQ(given, N) << "jobs " << jobs;
  }
  // A refused stimulus: the patterns before it, then its batch_error.
  std::size_t made = 0, given = 0;
  try {
    sonabrik::stream_patterns(
        [&]() -> std::optional<component_list> {
          const std::size_t i = made++;
          // An end well past the refused stimulus, so that the test finishes even if the refusal
          // at 77 were missed.
          if (i == 1000) return std::nullopt;
          return i == 77 ? component_list{{10.0}, {60.0}} : component_list{{1000.0}, {60.0}};
        },
        [&](std::size_t, const sonabrik::pattern &) { ++given; });
    ADD_FAILURE() << "no failure";
  } catch (const sonabrik::batch_error &e) {
    EXPECT_EQ(e.index(), 77u);
  }
  // Items 0 to 76 come before the refused one, which makes 77.
  EXPECT_EQ(given, 77u);
}

// The C interface's batch: every row the single pattern's, in both
// layouts, and the first stimulus at fault named.
TEST(LibraryBatch, TheCInterfaceBatchIsTheSinglePatterns) {
  const auto mixed = mixed_stimuli();
  const std::size_t n = mixed.size();
  // These point into the stimuli's own arrays, so that list has to live and stay unchanged while
  // they are used.
  std::vector<const double *> hz(n), db(n);
  std::vector<std::size_t> counts(n);
  for (std::size_t i = 0; i < n; ++i) {
    hz[i] = mixed[i].frequency_hz.data();
    db[i] = mixed[i].level_db.data();
    counts[i] = mixed[i].size();
  }
  const double table_hz[] = {100, 1000, 10000}, table_db[] = {3, -2, 6};
  constexpr std::size_t P = SONABRIK_PATTERN_POINTS;
  for (const unsigned jobs : {0u, 1u, 7u}) {
    for (const bool rows : {true, false}) {
      std::vector<double> levels(n * P), grid_hz(P), grid_erb(P);
      // Neither 0 nor the 40 expected on success, so the check below shows that the call itself
      // wrote the value.
      std::size_t failed = 99;
      char message[256];
      ASSERT_EQ(sonabrik_patterns(n, hz.data(), db.data(), counts.data(), SONABRIK_HEADPHONES,
                                  table_hz, table_db, 3, jobs, grid_hz.data(), grid_erb.data(),
                                  levels.data(), rows ? P : 1, rows ? 1 : n, &failed, message,
                                  sizeof message),
                SONABRIK_OK)
          << message;
      EXPECT_EQ(failed, n);
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<double> one_hz(P), one_erb(P), one_db(P);
        ASSERT_EQ(sonabrik_pattern(hz[i], db[i], counts[i], SONABRIK_HEADPHONES, table_hz, table_db,
                                   3, one_hz.data(), one_erb.data(), one_db.data(), message,
                                   sizeof message),
                  SONABRIK_OK);
        for (std::size_t k = 0; k < P; ++k) {
          // With 40 stimuli, point 3 of stimulus 2 lies at 2 * P + 3 when each stimulus is a row,
          // and at 2 + 3 * 40 = 122 when each is a column.
          ASSERT_EQ(bits_of(levels[rows ? i * P + k : i + k * n]), bits_of(one_db[k]))
              << i << " " << k;
          // The batch fills its frequency grid once, and it must match the grid of every single
          // pattern.
          ASSERT_EQ(bits_of(grid_hz[k]), bits_of(one_hz[k]));
          ASSERT_EQ(bits_of(grid_erb[k]), bits_of(one_erb[k]));
        }
      }
    }
  }
  // Stimuli 5 and 9 out of range: stimulus 5 is named, with the message a
  // single pattern of it gives.
  const double low = 10.0, sixty = 60.0;
  hz[5] = hz[9] = &low;
  db[5] = db[9] = &sixty;
  counts[5] = counts[9] = 1;
  char alone[256], message[256];
  ASSERT_EQ(sonabrik_pattern(&low, &sixty, 1, SONABRIK_FREE_FIELD, nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr, alone, sizeof alone),
            SONABRIK_BAD_INPUT);
  for (const unsigned jobs : {1u, 8u}) {
    std::vector<double> levels(n * P);
    std::size_t failed = 0;
    EXPECT_EQ(sonabrik_patterns(n, hz.data(), db.data(), counts.data(), SONABRIK_FREE_FIELD,
                                nullptr, nullptr, 0, jobs, nullptr, nullptr, levels.data(), P, 1,
                                &failed, message, sizeof message),
              SONABRIK_BAD_INPUT);
    EXPECT_EQ(failed, 5u);
    // The text carries no "stimulus 6:" in front: the C interface tells the place through the
    // index alone.
    EXPECT_STREQ(message, alone);
  }
}

} // namespace
