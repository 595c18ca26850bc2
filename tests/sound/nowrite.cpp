// Without libsndfile no sound file is written; the tests that need one skip
// themselves before they ask.
#include "tests/sound/write.hpp"

#include <stdexcept>

void WRITE_SOUND(const std::string &, SOUND_FORMAT, std::span<const double>, int, int) {}

std::vector<double> SINES(std::span<const double>, std::span<const double>, double, std::size_t n) {
  return std::vector<double>(n, 0.0);
}

std::vector<double> BAND_NOISE(double, double, double, std::size_t n, std::uint64_t) {
  return std::vector<double>(n, 0.0);
}
