// The corrections of each sound field, in the order the sums are formed.
#include "corrections/addcorr.hpp"

#include "corrections/transfer.hpp"

CORR_FAILURE ADDCORR(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
                     const std::int32_t &COMP_COUNT, const bool &FREE_FIELD, const bool &DIFFUSE,
                     const bool &EARDRUM_CORR, const std::int32_t &THR_COUNT,
                     const THR_ARRAY &THR_FREQ, const THR_ARRAY &THR_CORR_DB) {
  if (FREE_FIELD) {
    for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
      const double f = COMP_FREQ[i];
      double M = 0.0;
      double S = 0.0;
      if (const POLINT_FAILURE bad = MID_CORR(f, M))
        return CORR_FAILURE{bad, CORR_TABLE::MIDDLE_EAR};
      if (DIFFUSE) {
        if (const POLINT_FAILURE bad = DIFF_COR(f, S))
          return CORR_FAILURE{bad, CORR_TABLE::DIFFUSE};
      } else {
        if (const POLINT_FAILURE bad = SHAW_COR(f, S))
          return CORR_FAILURE{bad, CORR_TABLE::FRONTAL};
      }
      COMP_LEVEL[i] = S + COMP_LEVEL[i] + M;
    }
    return CORR_FAILURE{};
  }
  // Headphones are taken to be calibrated at the eardrum: the middle ear,
  // and the eardrum table only when one was given.
  for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
    double M = 0.0;
    if (const POLINT_FAILURE bad = MID_CORR(COMP_FREQ[i], M))
      return CORR_FAILURE{bad, CORR_TABLE::MIDDLE_EAR};
    COMP_LEVEL[i] = M + COMP_LEVEL[i];
  }
  if (EARDRUM_CORR) {
    for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
      double T = 0.0;
      if (const POLINT_FAILURE bad = THR_CORR(COMP_FREQ[i], THR_COUNT, THR_FREQ, THR_CORR_DB, T))
        return CORR_FAILURE{bad, CORR_TABLE::EARDRUM};
      COMP_LEVEL[i] = T + COMP_LEVEL[i];
    }
  }
  return CORR_FAILURE{};
}
