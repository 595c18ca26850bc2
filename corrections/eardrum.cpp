#include "corrections/eardrum.hpp"

#include "corrections/interp.hpp"
#include "recio/record.hpp"
#include "recio/units.hpp"

#include <cstddef>
#include <span>

void READ_THR(std::int32_t &n, THR_ARRAY &freqs, THR_ARRAY &corrs, const TEXT<40> &name) {
  if (!OPEN_READ(CORR_FILE, TRIMMED(name))) {
    WRITE(CONSOLE_OUT, "(' error opening threshold correction file ',A)", name);
    STOP();
  }
  READ(CORR_FILE, "(I10)", n);
  if (n > N_THR) {
    WRITE(CONSOLE_OUT, "(' more than 100 points in file ',A)", name);
    STOP();
  }
  // The three-point interpolation needs at least three points.
  if (n < 3) {
    WRITE(CONSOLE_OUT, "(' fewer than 3 points in file ',A)", name);
    STOP();
  }
  const auto count = static_cast<std::size_t>(n);
  READ_LIST(CORR_FILE, std::span<double>(freqs.data() + 1, count));
  READ_LIST(CORR_FILE, std::span<double>(corrs.data() + 1, count));
  CLOSE(CORR_FILE);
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
