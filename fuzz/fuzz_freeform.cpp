// The free-form read of the correction file: any bytes, read as lists of
// values of the length the first byte gives.
#include "fuzz/fuzz_support.hpp"
#include "recio/record.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view answers(reinterpret_cast<const char *>(data) + 1, size - 1);
  QUIET_STREAMS(answers);
  std::array<double, 101> values{};
  const std::size_t n = data[0] % 101;
  try {
    for (int k = 0; k < 8; ++k) {
      READ_LIST(ANSWERS_IN, std::span<double>(values.data(), n));
      // A value read is a number: never a NaN.
      for (std::size_t v = 0; v < n; ++v)
        if (std::isnan(values[v])) __builtin_trap();
    }
  } catch (const STOP_RUN &stop) {
    if (stop.status != STATUS_FAILURE) __builtin_trap();
  }
  RELEASE_FILES();
  return 0;
}
