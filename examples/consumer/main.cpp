// The excitation pattern of a harmonic complex over headphones, and its
// highest point.
#include <sonabrik/sonabrik.hpp>

#include <cstdio>

int main() {
  try {
    const auto tone = sonabrik::harmonics(200, 1000, 200, 60).components;
    const sonabrik::pattern p = sonabrik::excitation_pattern(tone, sonabrik::field::headphones);
    // Starting from the first point requires a pattern with at least one.
    const sonabrik::pattern_point *peak = &p[0];
    // q is a reference because its address is kept after the iteration; on equal levels the
    // earlier point stays.
    for (const auto &q : p)
      if (q.level_db > peak->level_db) peak = &q;
    std::printf("%zu points; the highest is %.1f dB at %.1f Hz (ERB number %.1f)\n", p.size(),
                peak->level_db, peak->frequency_hz, peak->erb_number);
    return 0;
  } catch (const sonabrik::error &e) {
    // Failures go to stderr, keeping stdout for the result.
    std::fprintf(stderr, "consumer: %s\n", e.what());
    return 1;
  }
}
