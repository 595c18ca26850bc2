#include "stimulus/complist.hpp"
#include "stimulus/test_support.hpp"

#include <gtest/gtest.h>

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
    TEST_LIST list;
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

TEST(AppendTest, AcceptsExactlyTheCapacityAndStopsOnTheNextOne) {
  for (const std::int32_t appends : {N_COMP, N_COMP + 1}) {
    TEST_LIST list;
    const DIALOGUE_RESULT r = RUN_DIALOGUE("", [&] {
      for (std::int32_t k = 1; k <= appends; ++k)
        APPEND(list.freq, list.level, list.count, N_COMP, 100.0 + k, 0.5 * k);
    });
    if (appends == N_COMP) {
      EXPECT_FALSE(r.stopped);
      EXPECT_EQ(r.console, "");
    } else {
      EXPECT_OVERFLOW_STOP(r);
    }
    // Nothing beyond the capacity is stored; what is stored is in order.
    EXPECT_EQ(list.freq[N_COMP], 100.0 + N_COMP);
    EXPECT_EQ(list.level[N_COMP], 0.5 * N_COMP);
    EXPECT_EQ(list.freq[1], 101.0);
  }
}

TEST(ErrorTest, ReturnsQuietlyUnlessTheCountExceedsTheCapacity) {
  for (const std::int32_t count : {-5, 0, 2047, 2048}) {
    const DIALOGUE_RESULT r = RUN_DIALOGUE("", [&] { ERROR(count, N_COMP); });
    EXPECT_FALSE(r.stopped) << count;
    EXPECT_EQ(r.console, "") << count;
  }
  // The capacity is the item of the message, whatever the count.
  const std::int32_t capacity = 7;
  const DIALOGUE_RESULT r = RUN_DIALOGUE("", [&] { ERROR(100000, capacity); });
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, " max    7 Components: increase N_COMP in source and recompile\r\n");
}

} // namespace
