#include "corrections/eardrum.hpp"

#include "corrections/interp.hpp"
#include "recio/record.hpp"
#include "recio/units.hpp"

#include <cstddef>
#include <span>

// The reads stay on the lines that the run-time failure report names: line
// 15 for the count, lines 26 and 27 for the frequencies and the
// corrections.
THR_FAILURE READ_THR(std::int32_t &n, THR_ARRAY &freqs, THR_ARRAY &corrs, const TEXT<40> &name) {
  if (!OPEN_READ(CORR_FILE, TRIMMED(name))) return THR_FAILURE::OPEN;
  READ(CORR_FILE, "(I10)", n);
  if (const THR_FAILURE bad = THR_COUNT_CHECK(n); bad != THR_FAILURE::NONE) {
    // The file is let go; the caller reports the count, as the program
    // reports it with the file's name.
    CLOSE(CORR_FILE);
    return bad;
  }
  // The frequencies from the line after the count, then the corrections
  // from the line after the last frequency: each list read on as many
  // lines as it takes.
  const auto count = static_cast<std::size_t>(n);
  READ_LIST(CORR_FILE, std::span<double>(freqs.data() + 1, count));
  READ_LIST(CORR_FILE, std::span<double>(corrs.data() + 1, count));
  CLOSE(CORR_FILE);
  return THR_FAILURE::NONE;
}

THR_FAILURE THR_COUNT_CHECK(std::int32_t n) {
  if (n > N_THR) return THR_FAILURE::TOO_MANY;
  // The three-point interpolation needs at least three points.
  if (n < 3) return THR_FAILURE::TOO_FEW;
  return THR_FAILURE::NONE;
}

POLINT_FAILURE THR_CORR(const double &f, const std::int32_t &n, const THR_ARRAY &freqs,
                        const THR_ARRAY &corrs, double &corr) {
  std::int32_t j = 0;
  LOCATE(freqs.data(), n, f, j);
  const std::int32_t m = 3;
  const std::int32_t k = WINDOW(j, n, m);
  corr = 0.0;
  double dy = 0.0;
  return POLINT(freqs.data() + k - 1, corrs.data() + k - 1, m, f, corr, dy);
}
