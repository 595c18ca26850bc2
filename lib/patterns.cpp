// The sound fields and their corrections, and the excitation pattern: the
// correction functions, a component list corrected for a field, and the
// pattern of a stimulus, each computed by the interactive program's own
// routines and their failures turned into exceptions.
#include "sonabrik/sonabrik.hpp"

#include "corrections/addcorr.hpp"
#include "corrections/eardrum.hpp"
#include "corrections/interp.hpp"
#include "corrections/transfer.hpp"
#include "excitation/excitpat.hpp"
#include "excitation/levelchk.hpp"
#include "lib/internal.hpp"
#include "stimulus/complist.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

namespace sonabrik {

// Applies the sound-field corrections and computes excitation patterns through the program's
// routines. excitation_pattern copies the stimulus into a LIST, sorts it, checks its range,
// corrects it and passes it to compute, which checks the levels and runs EXCITPAT.
// excitation_pattern_corrected joins at compute with a list that is already sorted and corrected.
// The routines return failures as values that test true, and these become exceptions here.
static_assert(lowest_level_db == LOWEST_LEVEL && highest_level_db == HIGHEST_LEVEL,
              "the interface states the level check's own bounds");

using internal::from_list;
using internal::LIST;
using internal::require_finite;
using internal::to_list;

namespace {

// An eardrum table in the layout the routines take, with its points at 1 to count. The default,
// with count 0, is what is passed when there is no eardrum correction.
struct THR_TABLE {
  std::int32_t count = 0;
  THR_ARRAY freq{};
  THR_ARRAY corr{};
};

THR_TABLE to_thr(const eardrum_table &t) {
  // The table's fields are open to the caller, so it goes through make_eardrum_table again. The
  // loop below relies on the result having columns of equal length that fit the fixed arrays.
  const eardrum_table checked = make_eardrum_table(t.frequency_hz, t.correction_db);
  THR_TABLE r;
  r.count = static_cast<std::int32_t>(checked.frequency_hz.size());
  for (std::size_t k = 0; k < checked.frequency_hz.size(); ++k) {
    r.freq[k + 1] = checked.frequency_hz[k];
    r.corr[k + 1] = checked.correction_db[k];
  }
  return r;
}

// A correction table that cannot be interpolated at a frequency, as the
// corrections return it: its scheme divides by differences of the table
// points' distances from the frequency, and two of those rounded to the same
// double (the frequency far from the table, or two points within a few ulps).
[[noreturn]] void refuse(const CORR_FAILURE &bad) {
  const char *table = "the eardrum correction";
  switch (bad.table) {
  case CORR_TABLE::MIDDLE_EAR:
    table = "the middle-ear correction";
    break;
  case CORR_TABLE::FRONTAL:
    table = "the free-field correction";
    break;
  case CORR_TABLE::DIFFUSE:
    table = "the diffuse-field correction";
    break;
  case CORR_TABLE::EARDRUM:
    break;
  }
  throw error(std::string(table) + " cannot be interpolated at " + shortest_text(bad.interp.x) +
              " Hz: the table points " + shortest_text(bad.interp.first) + " and " +
              shortest_text(bad.interp.second) + " Hz are not told apart from there");
}

// The range check of the run: at least one component, all from 20 to
// 18000 Hz; the list is sorted.
void check_range(const LIST &l) {
  // An empty list has to be refused first: new_list leaves the arrays unset, so the limit tests
  // below would read entries that were never written.
  if (l.count == 0) throw error("the stimulus has no component");
  if (l.freq[1] < lowest_frequency_hz)
    throw error("the lowest component is " + shortest_text(l.freq[1]) +
                " Hz: the lowest allowed is 20 Hz");
  if (l.freq[l.count] > highest_frequency_hz)
    throw error("the highest component is " + shortest_text(l.freq[l.count]) +
                " Hz: the highest allowed is 18000 Hz");
  // Comparisons with a NaN are false, so one passes both limit tests above; this loop finds it
  // wherever it sits.
  for (std::int32_t i = 1; i <= l.count; ++i)
    if (std::isnan(l.freq[i])) throw error("a component frequency is not a number");
}

// Takes one row from EXCITPAT. The context is the address of the cursor, not the cursor itself, so
// the step forward lasts until the next row. Nothing here checks the bound: more than
// pattern_points rows would run past the end of the pattern.
void store_point(void *context, const double &fc, const double &e, const double &el) {
  auto &cursor = *static_cast<pattern_point **>(context);
  *cursor++ = pattern_point{fc, e, el};
}

// Skips the range and level checks, so that floor_pattern can pass the empty list that compute
// refuses.
pattern compute_unchecked(LIST &l) {
  // Every entry is written before it is read.
  auto erb_level = std::make_unique_for_overwrite<COMP_ARRAY>();
  pattern p;
  pattern_point *cursor = p.data();
  EXCITPAT(l.freq, l.level, *erb_level, l.count, ROW_SINK{store_point, &cursor});
  return p;
}

pattern compute(LIST &l) {
  // excitation_pattern has made this check already, but excitation_pattern_corrected comes here
  // without it.
  check_range(l);
  // The levels are tested as corrected: a component given at 995 dB and raised by 10 dB is refused
  // at 1005 dB.
  if (const LEVEL_FAILURE bad = LEVELCHK(l.freq, l.level, l.count))
    throw error("the component at " + shortest_text(bad.freq) + " Hz has the level " +
                shortest_text(bad.level) + " dB after the corrections, outside -1000 to 1000 dB");
  return compute_unchecked(l);
}

} // namespace

pattern internal::floor_pattern() {
  // Only the count is initialised, to 0, so the unset arrays are not to be read.
  LIST none;
  return compute_unchecked(none);
}

// The match is exact, so "Free" is refused. The names are those field_name returns, and the two
// functions must change together.
field parse_field(std::string_view name) {
  if (name == "free") return field::free;
  if (name == "diffuse") return field::diffuse;
  if (name == "headphones") return field::headphones;
  throw error("sound field '" + std::string(name) + "' is not one of free, diffuse, headphones");
}

std::string_view field_name(field f) {
  switch (f) {
  case field::free:
    return "free";
  case field::diffuse:
    return "diffuse";
  case field::headphones:
    return "headphones";
  }
  // Reached only by a value outside the three enumerators, such as one made by a cast.
  return "free";
}

// MID_CORR writes its result into corr and returns the failure. refuse does not return, so corr is
// handed back only after success.
double middle_ear_correction_db(double hz) {
  double corr = 0.0;
  if (const POLINT_FAILURE bad = MID_CORR(hz, corr))
    refuse(CORR_FAILURE{bad, CORR_TABLE::MIDDLE_EAR});
  return corr;
}
double free_field_correction_db(double hz) {
  double corr = 0.0;
  if (const POLINT_FAILURE bad = SHAW_COR(hz, corr)) refuse(CORR_FAILURE{bad, CORR_TABLE::FRONTAL});
  return corr;
}
double diffuse_field_correction_db(double hz) {
  double corr = 0.0;
  if (const POLINT_FAILURE bad = DIFF_COR(hz, corr)) refuse(CORR_FAILURE{bad, CORR_TABLE::DIFFUSE});
  return corr;
}
double eardrum_correction_db(const eardrum_table &table, double hz) {
  require_finite(hz, "the frequency of an eardrum correction");
  // The table is checked and copied on each call, so asking for many frequencies repeats that
  // work.
  const THR_TABLE t = to_thr(table);
  double corr = 0.0;
  if (const POLINT_FAILURE bad = THR_CORR(hz, t.count, t.freq, t.corr, corr))
    refuse(CORR_FAILURE{bad, CORR_TABLE::EARDRUM});
  return corr;
}

// Does no sorting or range check of its own; a list meant for excitation_pattern_corrected has to
// be put in order with sorted.
component_list corrected(const component_list &list, field f,
                         const std::optional<eardrum_table> &eardrum) {
  if (eardrum && f != field::headphones)
    throw error("an eardrum correction is used only with headphones");
  auto l = to_list(list);
  THR_TABLE t;
  if (eardrum) t = to_thr(*eardrum);
  // Two flags carry the three fields: free is true and false, diffuse is true and true, headphones
  // is false and false. So free_field here means either field, not the free one alone.
  const bool free_field = f != field::headphones;
  const bool diffuse = f == field::diffuse;
  const bool with_eardrum = eardrum.has_value();
  if (const CORR_FAILURE bad = ADDCORR(l->freq, l->level, l->count, free_field, diffuse,
                                       with_eardrum, t.count, t.freq, t.corr))
    refuse(bad);
  return from_list(*l);
}

pattern excitation_pattern(const component_list &stimulus, field f,
                           const std::optional<eardrum_table> &eardrum) {
  if (eardrum && f != field::headphones)
    throw error("an eardrum correction is used only with headphones");
  auto l = to_list(stimulus);
  SORTFQ(l->freq, l->level, l->count);
  // Needs the sorted list, as it tests the limits at the two ends only. Coming before the
  // corrections, it reports a frequency out of range as such, not as a failed interpolation.
  check_range(*l);
  THR_TABLE t;
  if (eardrum) t = to_thr(*eardrum);
  if (const CORR_FAILURE bad =
          ADDCORR(l->freq, l->level, l->count, f != field::headphones, f == field::diffuse,
                  eardrum.has_value(), t.count, t.freq, t.corr))
    refuse(bad);
  return compute(*l);
}

pattern excitation_pattern_corrected(const component_list &sorted_corrected) {
  auto l = to_list(sorted_corrected);
  // Equal neighbours are accepted. A NaN passes this comparison and is refused by check_range
  // inside compute.
  for (std::int32_t i = 2; i <= l->count; ++i)
    if (l->freq[i] < l->freq[i - 1])
      throw error("the component list is not sorted by frequency at " + shortest_text(l->freq[i]) +
                  " Hz");
  return compute(*l);
}

} // namespace sonabrik
