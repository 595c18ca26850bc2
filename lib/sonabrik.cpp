// The library's version and its stimulus builders: tones, harmonic
// complexes, white, pink and level bands, third octaves, and the joining and
// sorting of component lists.  Every list is computed by the interactive
// program's own routine, on the program's fixed-size arrays.
#include "sonabrik/sonabrik.hpp"

#include "lib/internal.hpp"
#include "stimulus/combs.hpp"
#include "stimulus/complist.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>

namespace sonabrik {

using internal::from_list;
using internal::new_list;
using internal::require_finite;
using internal::to_list;

namespace {

// Builds component lists for tones, harmonics, bands and third octaves, and joins and sorts them.
// Most builders check their arguments, let one of the program's generators fill a heap-held LIST
// and convert it with from_list, while tones and concat work on the vectors directly. A generator
// that returns false is reported through overflow, which throws and so never returns to the
// builder. Joining does not sort, so sorted is a separate step.
[[noreturn]] void overflow(const char *what) {
  throw error(std::string(what) + ": more than " + std::to_string(max_components) + " components");
}

// Finiteness is tested first, so the comparisons that follow deal with real numbers and their
// messages can show them.
void check_band(double lo_hz, double hi_hz, const char *what) {
  require_finite(lo_hz, "band's lower limit");
  require_finite(hi_hz, "band's upper limit");
  if (lo_hz < lowest_frequency_hz)
    throw error(std::string(what) + " from " + shortest_text(lo_hz) +
                " Hz: the lowest allowed is 20 Hz");
  if (hi_hz > highest_frequency_hz)
    throw error(std::string(what) + " to " + shortest_text(hi_hz) +
                " Hz: the highest allowed is 18000 Hz");
  // Equal limits are refused too, so a band that passes has a width above 0, which level_band
  // needs to get at least one slice.
  if (!(lo_hz < hi_hz))
    throw error(std::string(what) + " from " + shortest_text(lo_hz) + " to " +
                shortest_text(hi_hz) + " Hz: the lower limit must be below the upper one");
}

} // namespace

std::string_view version() {
  return SONABRIK_VERSION;
}

// Keeps the tones in the order given, repeated frequencies included, and does not test them
// against 20 to 18000 Hz; excitation_pattern does that later.
component_list tones(std::span<const double> frequency_hz, std::span<const double> level_db) {
  if (frequency_hz.size() != level_db.size())
    throw error("tones: " + counted(frequency_hz.size(), "frequency", "frequencies") + " but " +
                counted(level_db.size(), "level", "levels"));
  if (frequency_hz.size() > max_components) overflow("tones");
  for (std::size_t k = 0; k < frequency_hz.size(); ++k) {
    require_finite(frequency_hz[k], "a tone's frequency");
    require_finite(level_db[k], "a tone's level");
  }
  return component_list{{frequency_hz.begin(), frequency_hz.end()},
                        {level_db.begin(), level_db.end()}};
}

harmonic_complex harmonics(double first_hz, double last_hz, double f0_hz, double level_db,
                           std::span<const double> remove_hz, std::span<const double> add_hz) {
  require_finite(first_hz, "the first harmonic");
  require_finite(last_hz, "the last harmonic");
  require_finite(f0_hz, "the fundamental");
  require_finite(level_db, "the level");
  // The fundamental is a divisor below, so zero has to be refused before the count is estimated.
  if (!(f0_hz > 0.0))
    throw error("harmonics: the fundamental must be above 0 Hz, not " + shortest_text(f0_hz));
  if (remove_hz.size() > static_cast<std::size_t>(MAX_TONE_LIST))
    throw error("harmonics: more than 50 removals");
  if (add_hz.size() > static_cast<std::size_t>(MAX_TONE_LIST))
    throw error("harmonics: more than 50 additions");
  // The program's count of harmonics gives none when it is beyond the
  // integer range; such a complex is far over the capacity.
  const double periods = (last_hz - first_hz) / f0_hz + 1.5;
  // Finite arguments can still give an infinite quotient, for instance with a tiny fundamental,
  // and this test refuses that as well.
  if (!(periods < 2147483648.0)) overflow("harmonics");
  auto l = new_list();
  TONE_LIST removed{};
  for (std::size_t r = 0; r < remove_hz.size(); ++r) {
    require_finite(remove_hz[r], "a removed frequency");
    // Stored from index 1, as HARMGEN takes it; the size check above keeps r + 1 at 50 or less.
    removed[r + 1] = remove_hz[r];
  }
  const auto removals = static_cast<std::int32_t>(remove_hz.size());
  if (!HARMGEN(first_hz, last_hz, f0_hz, removed, removals, l->freq, l->level, l->count, N_COMP))
    overflow("harmonics");
  // Additions follow the removals made in HARMGEN, so a frequency named in both lists is not taken
  // out again.
  for (const double f : add_hz) {
    require_finite(f, "an added frequency");
    if (!ADDCOMP(l->freq, l->level, l->count, N_COMP, f, 0.0)) overflow("harmonics");
  }
  // Harmonics and additions all get the one level here, which replaces the 0.0 passed to ADDCOMP.
  for (std::int32_t k = 1; k <= l->count; ++k) l->level[k] = level_db;
  harmonic_complex h;
  h.components = from_list(*l);
  // A removal that matched a harmonic has been overwritten with TONE_REMOVED, so whatever still
  // holds its frequency was not in the complex and is reported to the caller.
  for (std::int32_t r = 1; r <= removals; ++r)
    if (removed[r] != TONE_REMOVED) h.not_there.push_back(removed[r]);
  return h;
}

white_band_result white_band(double lo_hz, double hi_hz, double spectrum_level_db) {
  check_band(lo_hz, hi_hz, "white band");
  require_finite(spectrum_level_db, "the spectrum level");
  white_band_result w{};
  double spacing = 0.0;
  // Has to run before WHITEGEN, which takes the spacing set here; the required power is kept for
  // the comparison with the actual power below.
  WHITESET(lo_hz, hi_hz, spectrum_level_db, spacing, w.required_power_db);
  auto l = new_list();
  if (!WHITEGEN(lo_hz, hi_hz, spacing, spectrum_level_db, l->freq, l->level, l->count, N_COMP,
                w.actual_power_db))
    overflow("white band");
  w.power_warning = POWEROFF(w.actual_power_db, w.required_power_db);
  w.components = from_list(*l);
  return w;
}

pink_band_result pink_band(double lo_hz, double hi_hz, double level_db, double ref_hz) {
  check_band(lo_hz, hi_hz, "pink band");
  require_finite(level_db, "the spectrum level");
  require_finite(ref_hz, "the reference frequency");
  // The reference has only to be finite and above 0, so it may lie outside the band.
  if (!(ref_hz > 0.0))
    throw error("pink band: the reference frequency must be above 0 Hz, not " +
                shortest_text(ref_hz));
  pink_band_result p{};
  auto l = new_list();
  if (!PINKGEN(ref_hz, level_db, lo_hz, hi_hz, l->freq, l->level, l->count, N_COMP,
               p.overall_level_db))
    overflow("pink band");
  p.components = from_list(*l);
  return p;
}

component_list level_band(double lo_hz, double hi_hz, double level_db) {
  check_band(lo_hz, hi_hz, "band");
  require_finite(level_db, "the band level");
  constexpr double widest_slice_hz = 10.0;
  // At most 1798 slices between 20 and 18000 Hz.
  const auto slices = static_cast<std::int32_t>(std::ceil((hi_hz - lo_hz) / widest_slice_hz));
  auto l = new_list();
  if (!BANDGEN(lo_hz, hi_hz, slices, level_db, l->freq, l->level, l->count, N_COMP))
    overflow("band");
  return from_list(*l);
}

component_list third_octaves(std::span<const double> levels_by_band) {
  if (levels_by_band.size() != static_cast<std::size_t>(THIRD_BANDS))
    throw error("third octaves: " + std::to_string(levels_by_band.size()) +
                " band levels given, 26 needed");
  THIRD_LEVELS levels{};
  for (std::size_t i = 0; i < levels_by_band.size(); ++i) {
    if (std::isnan(levels_by_band[i]))
      throw error("third octaves: a band level is not a number (band " + std::to_string(i + 1) +
                  ")");
    if (std::isinf(levels_by_band[i]))
      throw error("third octaves: the level of band " + std::to_string(i + 1) + " is infinite");
    // The caller's bands count from 0 and the program's from 1, so levels_by_band[0] is band 1. An
    // infinite or NaN level has been refused by now, with its band named.
    levels[i + 1] = levels_by_band[i];
  }
  auto l = new_list();
  if (!THIRDGEN(levels, l->freq, l->level, l->count, N_COMP)) overflow("third octaves");
  return from_list(*l);
}

component_list third_octave(int band, double level_db) {
  if (band < 1 || band > third_octave_bands)
    throw error("third octave: band " + std::to_string(band) + " is not one of 1 to 26");
  require_finite(level_db, "the band level");
  std::array<double, third_octave_bands> levels;
  // third_octaves wants a finite level for all 26 bands, so the other 25 are given -100 dB instead
  // of being left out.
  levels.fill(-100.0);
  levels[static_cast<std::size_t>(band - 1)] = level_db;
  return third_octaves(levels);
}

double third_octave_centre_hz(int band) {
  if (band < 1 || band > third_octave_bands)
    throw error("third octave: band " + std::to_string(band) + " is not one of 1 to 26");
  THIRD_EDGES edge{};
  THIRDEDG(edge);
  // The centre is the geometric mean of the band's two edges: edges of 900 and 1600 Hz would give
  // 1200 Hz, not 1250. Band 26 reads edge[27], so the edge array must reach one past the last
  // band.
  return std::sqrt(edge[static_cast<std::size_t>(band)] * edge[static_cast<std::size_t>(band) + 1]);
}

component_list concat(const component_list &a, const component_list &b) {
  // This function does not go through to_list, so it has to compare the lengths itself. Without
  // that, the levels of b could end up beside frequencies of a.
  if (a.frequency_hz.size() != a.level_db.size() || b.frequency_hz.size() != b.level_db.size())
    throw error("concat: a component list has unequal frequency and level lists");
  if (a.size() + b.size() > max_components) overflow("the stimulus");
  // The components of b follow those of a, with repeated frequencies kept, so the result may be
  // out of order even when both lists were sorted.
  component_list c = a;
  c.frequency_hz.insert(c.frequency_hz.end(), b.frequency_hz.begin(), b.frequency_hz.end());
  c.level_db.insert(c.level_db.end(), b.level_db.begin(), b.level_db.end());
  return c;
}

component_list sorted(component_list list) {
  auto l = to_list(list);
  // Both arrays are passed so that each level moves with its frequency. to_list has already
  // refused lists of unequal length or beyond the capacity.
  SORTFQ(l->freq, l->level, l->count);
  return from_list(*l);
}

} // namespace sonabrik
