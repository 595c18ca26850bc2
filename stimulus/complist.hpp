// The component list: every stimulus reduced to sinusoids, each with a
// frequency in Hz and a level in dB SPL.  The arrays are owned by the run
// sequence and passed by reference; they are indexed from 1 (entry 0 is
// never used).
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::int32_t N_COMP = 2048;

using COMP_ARRAY = std::array<double, N_COMP + 1>;

// Ends the run with the overflow message when count exceeds capacity;
// otherwise returns without any effect.
void ERROR(const std::int32_t &count, const std::int32_t &capacity);

// Appends one component: the count goes up by one, a count beyond N_COMP
// ends the run through ERROR, and the frequency and level are stored.
void APPEND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
            const std::int32_t &N_COMP_, const double &freq, const double &level);

// Straight selection sort of entries 1..COMP_COUNT by ascending frequency,
// each level moving with its frequency.  Not stable.
void SORTFQ(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT);
