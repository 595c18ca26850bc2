// The components that each kind of stimulus stands for, computed without
// any dialogue or output: the entry dialogues ask, call these and report;
// the library calls them with values it was given.  Each appends to the
// component list and returns false, with nothing stored beyond the
// capacity, when the list would overflow.
#pragma once

#include "stimulus/complist.hpp"

#include <array>
#include <cstdint>

// Appends one component unless the list is full.
bool ADDCOMP(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
             const std::int32_t &N_COMP_, const double &freq, const double &level);

// Size of the removal and addition lists of a complex tone.
inline constexpr std::int32_t MAX_TONE_LIST = 50;
using TONE_LIST = std::array<double, MAX_TONE_LIST + 1>;

// The number of harmonics from first to last with the given fundamental:
// the periods between them rounded to the nearest whole number (halves
// upward), plus one; 0 when the quotient is not finite or leaves the
// integer range.  Below 1 means no harmonic.
std::int32_t HARMCNT(const double &first, const double &last, const double &fund);

// The harmonics first + (k - 1) * fund, k = 1 .. HARMCNT, each at the level
// 0 (the levels are set afterwards).  With removals == 0 the capacity is
// checked once, before anything is stored.  With removals > 0 each harmonic
// equal (exactly) to an entry of removed[1..removals] is dropped and that
// entry set to TONE_REMOVED, so an entry removes one harmonic at most.  A
// negative count of removals generates no harmonic.
inline constexpr double TONE_REMOVED = -1.0;
bool HARMGEN(const double &first, const double &last, const double &fund, TONE_LIST &removed,
             const std::int32_t &removals, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_);

// A white band from lower to upper Hz: its comb spacing (10 Hz, or 1 Hz for
// a band of 30 Hz or less) and its total power in dB for the spectrum level.
void WHITESET(const double &lower, const double &upper, const double &spectrum, double &spacing,
              double &power);

// The comb of a white band: equal-level components at the centres of whole
// spacing-wide slices from the lower limit.  `actual` receives the comb's
// power in dB (minus infinity for a comb with no component).
bool WHITEGEN(const double &lower, const double &upper, const double &spacing,
              const double &spectrum, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
              std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_, double &actual);

// True when a comb's actual power misses the band's total power by more
// than the tolerance of the power check.
bool POWEROFF(const double &actual, const double &power);

// The comb of a pink band from lower to upper Hz whose spectrum level is
// reference_level dB at the reference frequency: spacing 10 Hz, or 1 Hz for
// a band narrower than 30 Hz; levels fall 10 dB per decade.  `overall`
// receives the comb's level in dB (minus infinity with no component).
bool PINKGEN(const double &reference, const double &reference_level, const double &lower,
             const double &upper, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_, double &overall);

// A band from lower to upper Hz at a total level: `slices` equal-level
// components at the centres of as many equal slices of the band, together
// carrying the level.
bool BANDGEN(const double &lower, const double &upper, const std::int32_t &slices,
             const double &total, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
             std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_);

// The 26 third-octave bands: band i runs from edge[i] to edge[i + 1].
inline constexpr std::int32_t THIRD_BANDS = 26;
using THIRD_EDGES = std::array<double, THIRD_BANDS + 2>;
using THIRD_LEVELS = std::array<double, THIRD_BANDS + 1>;
void THIRDEDG(THIRD_EDGES &edge);

// Each band whose level is not below the skip threshold (-99.99999 dB),
// replaced by the components of BANDGEN (10 per band up to band 10, 20 from
// band 11).
bool THIRDGEN(const THIRD_LEVELS &band_level, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
              std::int32_t &COMP_COUNT, const std::int32_t &N_COMP_);
