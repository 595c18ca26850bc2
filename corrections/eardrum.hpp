// The headphone eardrum correction file and its interpolation.
#pragma once

#include "corrections/interp.hpp"
#include "recio/text.hpp"

#include <array>
#include <cstdint>

inline constexpr std::int32_t N_THR = 100;

// Entries 1..N_THR; entry 0 unused.
using THR_ARRAY = std::array<double, N_THR + 1>;

// Why a correction file gives no table: it cannot be opened, or its count
// holds more points than the table or fewer than the three-point
// interpolation needs.
enum class THR_FAILURE { NONE, OPEN, TOO_MANY, TOO_FEW };

// The check of a file's count, n points.
[[nodiscard]] THR_FAILURE THR_COUNT_CHECK(std::int32_t n);

// Reads the named correction file into the table, or returns why it
// cannot (the file closed again); a record that cannot be read ends the run
// as every read does.
[[nodiscard]] THR_FAILURE READ_THR(std::int32_t &n, THR_ARRAY &freqs, THR_ARRAY &corrs,
                                   const TEXT<40> &name);

// Sets corr to the correction in dB at f, by three-point interpolation in
// the table, or returns the interpolation's failure (two table frequencies
// in the window not told apart from f).
[[nodiscard]] POLINT_FAILURE THR_CORR(const double &f, const std::int32_t &n,
                                      const THR_ARRAY &freqs, const THR_ARRAY &corrs, double &corr);
