// Without libsndfile no sound file is written; the tests that need one skip
// themselves before they ask.
#include "tests/sound/write.hpp"

#include <stdexcept>

void write_sound(const std::string &, sound_format, std::span<const double>, int, int) {}

std::vector<double> sum_of_sines(std::span<const double>, std::span<const double>, double,
                                 std::size_t n) {
  return std::vector<double>(n, 0.0);
}

std::vector<double> band_noise(double, double, double, std::size_t n, std::uint64_t) {
  return std::vector<double>(n, 0.0);
}
