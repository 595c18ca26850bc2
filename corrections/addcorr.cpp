// The corrections of each sound field, in the order the sums are formed.
#include "corrections/addcorr.hpp"

#include "corrections/transfer.hpp"

void ADDCORR(std::span<const double> COMP_FREQ, std::span<double> COMP_LEVEL,
             const std::int32_t &COMP_COUNT, const bool &FREE_FIELD, const bool &DIFFUSE,
             const bool &EARDRUM_CORR, const std::int32_t &THR_COUNT, const THR_ARRAY &THR_FREQ,
             const THR_ARRAY &THR_CORR_DB) {
  if (FREE_FIELD) {
    for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
      const double f = COMP_FREQ[i];
      const double M = MID_CORR(f);
      const double S = DIFFUSE ? DIFF_COR(f) : SHAW_COR(f);
      COMP_LEVEL[i] = S + COMP_LEVEL[i] + M;
    }
    return;
  }
  // Headphones are taken to be calibrated at the eardrum: the middle ear,
  // and the eardrum table only when one was given.
  for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
    const double M = MID_CORR(COMP_FREQ[i]);
    COMP_LEVEL[i] = M + COMP_LEVEL[i];
  }
  if (EARDRUM_CORR) {
    for (std::int32_t i = 1; i <= COMP_COUNT; ++i) {
      const double T = THR_CORR(COMP_FREQ[i], THR_COUNT, THR_FREQ, THR_CORR_DB);
      COMP_LEVEL[i] = T + COMP_LEVEL[i];
    }
  }
}
