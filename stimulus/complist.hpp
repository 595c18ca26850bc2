// The component list: every stimulus reduced to sinusoids, each with a
// frequency in Hz and a level in dB SPL.  The arrays are owned by the run
// sequence and passed by reference; they are indexed from 1 (entry 0 is
// never used).
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int32_t N_COMP = 2048;

using COMP_ARRAY = std::array<double, N_COMP + 1>;

// A list that would grow beyond its capacity: the count it would reach and
// the capacity; a count within the capacity is no failure.
struct COMP_OVERFLOW {
  std::int32_t count = 0;
  std::int32_t capacity = 0;
  explicit operator bool() const { return count > capacity; }
};

// Appends one component: the count goes up by one and the frequency and
// level are stored; a full list is left as it is and the overflow returned
// (count N_COMP_ + 1).  Writes nothing.
[[nodiscard]] COMP_OVERFLOW APPEND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
                                   std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_,
                                   const double &freq, const double &level);

// Straight selection sort of entries 1..COMP_COUNT by ascending frequency,
// each level moving with its frequency.  Not stable.
void SORTFQ(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT);
