// The component list: appending, the overflow report, the sort.
#include "stimulus/complist.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"
#include "stimulus/combs.hpp"

void ERROR(const std::int32_t &count, const std::int32_t &capacity) {
  if (count <= capacity) return;
  WRITE(CONSOLE_OUT, "(' max',I5,' Components: increase N_COMP in source',' and recompile')",
        capacity);
  STOP();
}

void APPEND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
            const std::int32_t &N_COMP_, const double &freq, const double &level) {
  // A full list ends the run here, before anything is stored beyond it.
  if (!ADDCOMP(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, freq, level))
    ERROR(N_COMP_ + 1, N_COMP_);
}

void SORTFQ(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT) {
  if (COMP_COUNT <= 1) return;
  for (std::int32_t i = 1; i <= COMP_COUNT - 1; ++i) {
    double min_freq = COMP_FREQ[i];
    double min_level = COMP_LEVEL[i];
    std::int32_t m = i;
    for (std::int32_t j = i + 1; j <= COMP_COUNT; ++j) {
      // Strictly less: the first of several equal minima is kept.
      if (COMP_FREQ[j] < min_freq) {
        min_freq = COMP_FREQ[j];
        min_level = COMP_LEVEL[j];
        m = j;
      }
    }
    // Entry i moves to where the minimum was; this exchange is what makes
    // the order among equal frequencies depend on their positions.
    COMP_FREQ[m] = COMP_FREQ[i];
    COMP_LEVEL[m] = COMP_LEVEL[i];
    COMP_FREQ[i] = min_freq;
    COMP_LEVEL[i] = min_level;
  }
}
