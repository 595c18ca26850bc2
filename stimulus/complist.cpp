// The component list: appending and the sort.
#include "stimulus/complist.hpp"

#include "stimulus/combs.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

COMP_OVERFLOW APPEND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
                     const std::int32_t &N_COMP_, const double &freq, const double &level) {
  // A full list stores nothing beyond it.
  if (!ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level))
    return COMP_OVERFLOW{N_COMP_ + 1, N_COMP_};
  return COMP_OVERFLOW{};
}

namespace {

// The positions 1..COMP_COUNT as the leaves of a tournament: leaf k is node
// leaves + k - 1, node v holds the winner of its children 2v and 2v + 1,
// and the root, node 1, the winner of all.  A node keeps its winner's
// position and frequency; position 0, with a frequency that is not a
// number, stands for no entry.
constexpr std::int32_t MAX_LEAVES = 2048;
static_assert(MAX_LEAVES >= N_COMP);

struct SORT_TREE {
  std::int32_t leaves;
  std::array<std::int32_t, 2 * MAX_LEAVES> who;
  std::array<double, 2 * MAX_LEAVES> freq;
};

// The winner of two, a left of b in the list: the lower frequency, and of
// equal ones the left; an entry against no entry.  That is the first
// minimum the selection sort's scan finds, and this rule, unlike the scan,
// can be applied to whole halves in any grouping.
void PLAY(SORT_TREE &t, const std::int32_t &v) {
  const double fa = t.freq[2 * v], fb = t.freq[2 * v + 1];
  const bool right = !(fa <= fb) && fb == fb;
  t.freq[v] = right ? fb : fa;
  t.who[v] = right ? t.who[2 * v + 1] : t.who[2 * v];
}

// Leaf k takes the entry at position `who` (k, or 0 for none) with its
// frequency, and the games above it are played again, the winner carried
// up from each game to the next.
void REPLAY(SORT_TREE &t, const std::int32_t &k, const std::int32_t &who, const double &freq) {
  std::int32_t v = t.leaves + k - 1;
  std::int32_t w = who;
  double f = who == 0 ? std::numeric_limits<double>::quiet_NaN() : freq;
  t.who[v] = w;
  t.freq[v] = f;
  for (; v > 1; v /= 2) {
    const std::int32_t sib = v ^ 1;
    const double fs = t.freq[sib];
    // The carried entry plays its sibling, the left one first.
    const bool left = (v & 1) == 0;
    const double fa = left ? f : fs, fb = left ? fs : f;
    const bool right = !(fa <= fb) && fb == fb;
    // Without a branch: which of the two wins is as good as random.
    const bool take = right == left;
    const std::int32_t ws = t.who[sib];
    w = take ? ws : w;
    f = take ? fs : f;
    t.who[v / 2] = w;
    t.freq[v / 2] = f;
  }
}

} // namespace

// The straight selection sort's result, in n log n steps.  At step i the
// selection sort scans entries i..COMP_COUNT for the first of the lowest
// frequencies, starting from entry i and replacing it only by a strictly
// lower one, and exchanges entry i with it.  The tournament holds entries
// i..COMP_COUNT and gives the same position m at its root; the exchange is
// made as the selection sort makes it, and the two leaves are played again.
// A frequency that is not a number is never lower than any other and no
// other is lower than it: as entry i it stays in place (the scan cannot
// replace it), and elsewhere it never wins, so it has no leaf.
void SORTFQ(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT) {
  if (COMP_COUNT <= 1) return;
  const std::int32_t count = COMP_COUNT;
  SORT_TREE t;
  t.leaves = static_cast<std::int32_t>(std::bit_ceil(static_cast<std::uint32_t>(count)));
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (std::int32_t k = 1; k <= t.leaves; ++k) {
    const bool entry = k <= count && !std::isnan(COMP_FREQ[k]);
    t.who[t.leaves + k - 1] = entry ? k : 0;
    t.freq[t.leaves + k - 1] = entry ? COMP_FREQ[k] : none;
  }
  for (std::int32_t v = t.leaves - 1; v >= 1; --v) PLAY(t, v);
  for (std::int32_t i = 1; i <= count - 1; ++i) {
    const std::int32_t m = std::isnan(COMP_FREQ[i]) ? i : t.who[1];
    const double min_freq = COMP_FREQ[m];
    const double min_level = COMP_LEVEL[m];
    // Entry i moves to where the minimum was; this exchange is what makes
    // the order among equal frequencies depend on their positions.
    COMP_FREQ[m] = COMP_FREQ[i];
    COMP_LEVEL[m] = COMP_LEVEL[i];
    COMP_FREQ[i] = min_freq;
    COMP_LEVEL[i] = min_level;
    // Position i is done; position m now holds what entry i held.
    REPLAY(t, i, 0, none);
    if (m != i) REPLAY(t, m, std::isnan(COMP_FREQ[m]) ? 0 : m, COMP_FREQ[m]);
  }
}
