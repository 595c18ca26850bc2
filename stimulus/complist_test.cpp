#include "stimulus/complist.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

struct SORT_CASE {
  std::vector<double> freq, level;
  std::vector<double> sorted_freq, sorted_level;
};

// The order among equal frequencies follows from the exchange of entry i
// with the minimum's position: 500(a),500(b),100(c) exchanges a and c first.
const SORT_CASE SORT_CASES[] = {
    {{}, {}, {}, {}},
    {{700}, {9}, {700}, {9}},
    {{1000, 200, 200, 50}, {1, 2, 3, 4}, {50, 200, 200, 1000}, {4, 2, 3, 1}},
    {{500, 500, 100}, {1, 2, 3}, {100, 500, 500}, {3, 2, 1}},
};

TEST(SortfqTest, OrdersByFrequencyExactlyAsTheSelectionSortDoes) {
  for (const SORT_CASE &c : SORT_CASES) {
    test_list list;
    list.count = static_cast<std::int32_t>(c.freq.size());
    for (std::size_t k = 0; k < c.freq.size(); ++k) {
      list.freq[k + 1] = c.freq[k];
      list.level[k + 1] = c.level[k];
    }
    SORTFQ(list.freq, list.level, list.count);
    ASSERT_EQ(list.count, static_cast<std::int32_t>(c.freq.size()));
    for (std::size_t k = 0; k < c.freq.size(); ++k) {
      EXPECT_EQ(list.freq[k + 1], c.sorted_freq[k]) << "entry " << k + 1;
      EXPECT_EQ(list.level[k + 1], c.sorted_level[k]) << "entry " << k + 1;
    }
  }
}

// The straight selection sort, step by step as the list's definition gives
// it: the reference for SORTFQ, which reaches the same result another way.
void selectsort(COMP_ARRAY &freq, COMP_ARRAY &level, const std::int32_t count) {
  for (std::int32_t i = 1; i <= count - 1; ++i) {
    double min_freq = freq[i];
    double min_level = level[i];
    std::int32_t m = i;
    for (std::int32_t j = i + 1; j <= count; ++j) {
      if (freq[j] < min_freq) {
        min_freq = freq[j];
        min_level = level[j];
        m = j;
      }
    }
    freq[m] = freq[i];
    level[m] = level[i];
    freq[i] = min_freq;
    level[i] = min_level;
  }
}

std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Random lists whose frequencies come from a few values, so that most have
// equal ones: each level is the entry's first position, so equal levels
// after the sort mean the very same permutation.  Some lists also hold
// frequencies that are not numbers (which the scan never takes as a
// minimum nor replaces), infinities and both zeros.
struct RANDOM_SORT_CASE {
  const char *what;
  std::vector<double> values; // the frequencies drawn from
  std::vector<std::int32_t> counts;
};

TEST(SortfqTest, SameAsTheSelectionSortOnRandomListsWithEqualFrequencies) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const RANDOM_SORT_CASE cases[] = {
      {"two values", {100.0, 200.0}, {2, 3, 4, 5, 8, 17, 100, N_COMP}},
      {"five values", {50.0, 100.0, 100.5, 1000.0, 18000.0}, {3, 6, 9, 64, 777, N_COMP}},
      {"many values", {}, {2, 31, 500, 2047, N_COMP}},
      {"not numbers, infinities, zeros",
       {nan, 100.0, 100.0, inf, -inf, 0.0, -0.0, 20.0},
       {2, 3, 4, 7, 50, 333, N_COMP}},
      {"mostly not numbers", {nan, nan, nan, 5.0, 7.0}, {2, 3, 10, 100, N_COMP}},
  };
  std::mt19937 random(15);
  for (const RANDOM_SORT_CASE &c : cases) {
    for (const std::int32_t count : c.counts) {
      for (int round = 0; round < 20; ++round) {
        test_list list, ref;
        list.count = count;
        for (std::int32_t k = 1; k <= count; ++k) {
          const double f = c.values.empty()
                               ? std::uniform_real_distribution<double>(20.0, 18000.0)(random)
                               : c.values[random() % c.values.size()];
          list.freq[k] = ref.freq[k] = f;
          list.level[k] = ref.level[k] = k;
        }
        SORTFQ(list.freq, list.level, list.count);
        selectsort(ref.freq, ref.level, count);
        ASSERT_EQ(list.count, count);
        for (std::int32_t k = 1; k <= count; ++k) {
          ASSERT_EQ(bits_of(list.freq[k]), bits_of(ref.freq[k]))
              << c.what << ", " << count << " entries, round " << round << ", entry " << k;
          ASSERT_EQ(list.level[k], ref.level[k])
              << c.what << ", " << count << " entries, round " << round << ", entry " << k;
        }
      }
    }
  }
}

TEST(AppendTest, AcceptsExactlyTheCapacityAndReturnsTheOverflowOfTheNextOne) {
  for (const std::int32_t appends : {N_COMP, N_COMP + 1}) {
    test_list list;
    COMP_OVERFLOW last{};
    const dialogue_result r = run_dialogue("", [&] {
      for (std::int32_t k = 1; k <= appends; ++k)
        last = APPEND(list.freq, list.level, list.count, N_COMP, 100.0 + k, 0.5 * k);
    });
    // The builder writes nothing and never stops the run.
    EXPECT_FALSE(r.stopped);
    EXPECT_EQ(r.console, "");
    if (appends == N_COMP) {
      EXPECT_FALSE(last);
    } else {
      EXPECT_TRUE(last);
      EXPECT_EQ(last.count, N_COMP + 1);
      EXPECT_EQ(last.capacity, N_COMP);
    }
    EXPECT_EQ(list.count, N_COMP);
    // Nothing beyond the capacity is stored; what is stored is in order.
    EXPECT_EQ(list.freq[N_COMP], 100.0 + N_COMP);
    EXPECT_EQ(list.level[N_COMP], 0.5 * N_COMP);
    EXPECT_EQ(list.freq[1], 101.0);
  }
}

// The dialogues' report of the overflow a builder returns.
TEST(ErrorTest, TheOverflowOfAFullListStopsTheRun) {
  test_list list;
  for (std::int32_t k = 1; k <= N_COMP; ++k)
    ASSERT_FALSE(APPEND(list.freq, list.level, list.count, N_COMP, 100.0 + k, 0.0));
  const dialogue_result r = run_dialogue(
      "", [&] { ERROR(APPEND(list.freq, list.level, list.count, N_COMP, 50.0, 0.0)); });
  expect_overflow_stop(r);
  const dialogue_result quiet = run_dialogue("", [&] { ERROR(COMP_OVERFLOW{}); });
  EXPECT_FALSE(quiet.stopped);
  EXPECT_EQ(quiet.console, "");
}

TEST(ErrorTest, ReturnsQuietlyUnlessTheCountExceedsTheCapacity) {
  for (const std::int32_t count : {-5, 0, 2047, 2048}) {
    const dialogue_result r = run_dialogue("", [&] { ERROR(count, N_COMP); });
    EXPECT_FALSE(r.stopped) << count;
    EXPECT_EQ(r.console, "") << count;
  }
  // The capacity is the item of the message, whatever the count.
  const std::int32_t capacity = 7;
  const dialogue_result r = run_dialogue("", [&] { ERROR(100000, capacity); });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, " max    7 Components: increase N_COMP in source and recompile\r\n");
}

} // namespace
