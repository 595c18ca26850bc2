// The transmission corrections of the sound field, added in place to every
// component level.
#pragma once

#include "corrections/eardrum.hpp"

#include <cstdint>
#include <span>

// The table whose interpolation failed.
enum class CORR_TABLE { MIDDLE_EAR, FRONTAL, DIFFUSE, EARDRUM };

// The failure of the corrections: the first interpolation that failed, in
// the order the corrections are added, and its table.  The levels of the
// components before it are corrected, the others are not.
struct CORR_FAILURE {
  POLINT_FAILURE interp;
  CORR_TABLE table = CORR_TABLE::MIDDLE_EAR;
  explicit operator bool() const { return interp.failed; }
};

// For i = 1 .. COMP_COUNT (arrays indexed from 1), with f = COMP_FREQ[i]:
// free field (FREE_FIELD, not DIFFUSE): S + level + M with M = MID_CORR(f)
// and S = SHAW_COR(f); diffuse field (FREE_FIELD and DIFFUSE): the same with
// D = DIFF_COR(f); headphones (not FREE_FIELD): M + level for every
// component, then, with EARDRUM_CORR, T + level with T from the eardrum
// table, in a second pass.  Writes nothing: an interpolation that fails
// ends the corrections there and is returned.
CORR_FAILURE ADDCORR(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
                     const std::int32_t &COMP_COUNT, const bool &FREE_FIELD, const bool &DIFFUSE,
                     const bool &EARDRUM_CORR, const std::int32_t &THR_COUNT,
                     const THR_ARRAY &THR_FREQ, const THR_ARRAY &THR_CORR_DB);
