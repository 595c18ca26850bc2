// The library: the interactive program's own routines behind an interface
// of values and exceptions.  Every computation here is a call of the routine
// the program uses, on the program's fixed-size arrays.
#include "sonabrik/sonabrik.hpp"

#include "corrections/addcorr.hpp"
#include "corrections/eardrum.hpp"
#include "corrections/interp.hpp"
#include "corrections/transfer.hpp"
#include "excitation/erbscale.hpp"
#include "excitation/excitpat.hpp"
#include "excitation/excitsum.hpp"
#include "excitation/levelchk.hpp"
#include "output/tablefile.hpp"
#include "recio/record.hpp"
#include "stimulus/combs.hpp"
#include "stimulus/complist.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace sonabrik {

static_assert(lowest_level_db == LOWEST_LEVEL && highest_level_db == HIGHEST_LEVEL,
              "the interface states the level check's own bounds");

namespace {

// A number as a message shows it.
std::string show(double v) {
  return shortest_text(v);
}

void require_finite(double v, const char *what) {
  if (!std::isfinite(v)) throw error(std::string(what) + " is not a finite number: " + show(v));
}

// The program's component list: arrays indexed from 1 with a count.
struct LIST {
  COMP_ARRAY freq;  // entries beyond the count are never read, so they are
  COMP_ARRAY level; // left unset
  std::int32_t count = 0;
};

// Heap-held, since two arrays of 2049 doubles are large for a thread's
// stack in a batch.
std::unique_ptr<LIST> new_list() {
  return std::make_unique_for_overwrite<LIST>();
}

std::unique_ptr<LIST> to_list(const component_list &c) {
  if (c.frequency_hz.size() != c.level_db.size())
    throw error("component list: " + std::to_string(c.frequency_hz.size()) + " frequencies but " +
                std::to_string(c.level_db.size()) + " levels");
  if (c.size() > max_components)
    throw error("component list: " + std::to_string(c.size()) +
                " components, more than the capacity of " + std::to_string(max_components));
  auto l = new_list();
  for (std::size_t k = 0; k < c.size(); ++k) {
    l->freq[k + 1] = c.frequency_hz[k];
    l->level[k + 1] = c.level_db[k];
  }
  l->count = static_cast<std::int32_t>(c.size());
  return l;
}

component_list from_list(const LIST &l) {
  component_list c;
  c.frequency_hz.assign(l.freq.begin() + 1, l.freq.begin() + 1 + l.count);
  c.level_db.assign(l.level.begin() + 1, l.level.begin() + 1 + l.count);
  return c;
}

[[noreturn]] void overflow(const char *what) {
  throw error(std::string(what) + ": more than " + std::to_string(max_components) + " components");
}

void check_band(double lo_hz, double hi_hz, const char *what) {
  require_finite(lo_hz, "band's lower limit");
  require_finite(hi_hz, "band's upper limit");
  if (lo_hz < lowest_frequency_hz)
    throw error(std::string(what) + " from " + show(lo_hz) + " Hz: the lowest allowed is 20 Hz");
  if (hi_hz > highest_frequency_hz)
    throw error(std::string(what) + " to " + show(hi_hz) + " Hz: the highest allowed is 18000 Hz");
  if (!(lo_hz < hi_hz))
    throw error(std::string(what) + " from " + show(lo_hz) + " to " + show(hi_hz) +
                " Hz: the lower limit must be below the upper one");
}

struct THR_TABLE {
  std::int32_t count = 0;
  THR_ARRAY freq{};
  THR_ARRAY corr{};
};

THR_TABLE to_thr(const eardrum_table &t) {
  const eardrum_table checked = make_eardrum_table(t.frequency_hz, t.correction_db);
  THR_TABLE r;
  r.count = static_cast<std::int32_t>(checked.frequency_hz.size());
  for (std::size_t k = 0; k < checked.frequency_hz.size(); ++k) {
    r.freq[k + 1] = checked.frequency_hz[k];
    r.corr[k + 1] = checked.correction_db[k];
  }
  return r;
}

// The eardrum correction at hz is a three-point polynomial through the
// table points of the window about hz.  Its scheme divides by differences of
// the points' distances from hz; when two of those round to the same double
// (hz far from the table, or two points within a few ulps) the program stops
// with a message on the console, which the library turns into an error.
void check_interpolable(const THR_TABLE &t, double hz) {
  constexpr std::int32_t m = 3;
  std::int32_t j = 0;
  LOCATE(t.freq.data(), t.count, hz, j);
  const std::int32_t k = WINDOW(j, t.count, m);
  const double *xa = t.freq.data() + k - 1;
  for (std::int32_t q = 1; q <= m - 1; ++q)
    for (std::int32_t i = 1; i <= m - q; ++i)
      if ((xa[i] - hz) - (xa[i + q] - hz) == 0.0)
        throw error("the eardrum correction cannot be interpolated at " + show(hz) +
                    " Hz: the table points " + show(xa[i]) + " and " + show(xa[i + q]) +
                    " Hz are not told apart from there");
}

void check_interpolable(const THR_TABLE &t, const LIST &l) {
  for (std::int32_t i = 1; i <= l.count; ++i) check_interpolable(t, l.freq[i]);
}

// The range check of the run: at least one component, all from 20 to
// 18000 Hz; the list is sorted.
void check_range(const LIST &l) {
  if (l.count == 0) throw error("the stimulus has no component");
  if (l.freq[1] < lowest_frequency_hz)
    throw error("the lowest component is " + show(l.freq[1]) + " Hz: the lowest allowed is 20 Hz");
  if (l.freq[l.count] > highest_frequency_hz)
    throw error("the highest component is " + show(l.freq[l.count]) +
                " Hz: the highest allowed is 18000 Hz");
  for (std::int32_t i = 1; i <= l.count; ++i)
    if (std::isnan(l.freq[i])) throw error("a component frequency is not a number");
}

void check_levels(const LIST &l) {
  const std::int32_t bad = LEVELBAD(l.level, l.count);
  if (bad != 0)
    throw error("the component at " + show(l.freq[bad]) + " Hz has the level " +
                show(l.level[bad]) + " dB after the corrections, outside -1000 to 1000 dB");
}

void store_point(void *context, const double &fc, const double &e, const double &el) {
  auto &cursor = *static_cast<pattern_point **>(context);
  *cursor++ = pattern_point{fc, e, el};
}

pattern compute(LIST &l) {
  check_range(l);
  check_levels(l);
  // Every entry is written before it is read.
  auto erb_level = std::make_unique_for_overwrite<COMP_ARRAY>();
  pattern p;
  pattern_point *cursor = p.data();
  EXCITPAT(l.freq, l.level, *erb_level, l.count, ROW_SINK{store_point, &cursor});
  return p;
}

} // namespace

std::string_view version() {
  return SONABRIK_VERSION;
}

component_list tones(std::span<const double> frequency_hz, std::span<const double> level_db) {
  if (frequency_hz.size() != level_db.size())
    throw error("tones: " + std::to_string(frequency_hz.size()) + " frequencies but " +
                std::to_string(level_db.size()) + " levels");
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
  if (!(f0_hz > 0.0))
    throw error("harmonics: the fundamental must be above 0 Hz, not " + show(f0_hz));
  if (remove_hz.size() > static_cast<std::size_t>(MAX_TONE_LIST))
    throw error("harmonics: more than 50 removals");
  if (add_hz.size() > static_cast<std::size_t>(MAX_TONE_LIST))
    throw error("harmonics: more than 50 additions");
  // The program's count of harmonics gives none when it is beyond the
  // integer range; such a complex is far over the capacity.
  const double periods = (last_hz - first_hz) / f0_hz + 1.5;
  if (!(periods < 2147483648.0)) overflow("harmonics");
  auto l = new_list();
  TONE_LIST removed{};
  for (std::size_t r = 0; r < remove_hz.size(); ++r) {
    require_finite(remove_hz[r], "a removed frequency");
    removed[r + 1] = remove_hz[r];
  }
  const auto removals = static_cast<std::int32_t>(remove_hz.size());
  if (!HARMGEN(first_hz, last_hz, f0_hz, removed, removals, l->freq, l->level, l->count, N_COMP))
    overflow("harmonics");
  for (const double f : add_hz) {
    require_finite(f, "an added frequency");
    if (!ADDCOMP(l->freq, l->level, l->count, N_COMP, f, 0.0)) overflow("harmonics");
  }
  for (std::int32_t k = 1; k <= l->count; ++k) l->level[k] = level_db;
  harmonic_complex h;
  h.components = from_list(*l);
  for (std::int32_t r = 1; r <= removals; ++r)
    if (removed[r] != TONE_REMOVED) h.not_there.push_back(removed[r]);
  return h;
}

white_band_result white_band(double lo_hz, double hi_hz, double spectrum_level_db) {
  check_band(lo_hz, hi_hz, "white band");
  require_finite(spectrum_level_db, "the spectrum level");
  white_band_result w{};
  double spacing = 0.0;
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
  if (!(ref_hz > 0.0))
    throw error("pink band: the reference frequency must be above 0 Hz, not " + show(ref_hz));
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
  levels.fill(-100.0);
  levels[static_cast<std::size_t>(band - 1)] = level_db;
  return third_octaves(levels);
}

double third_octave_centre_hz(int band) {
  if (band < 1 || band > third_octave_bands)
    throw error("third octave: band " + std::to_string(band) + " is not one of 1 to 26");
  THIRD_EDGES edge{};
  THIRDEDG(edge);
  return std::sqrt(edge[static_cast<std::size_t>(band)] * edge[static_cast<std::size_t>(band) + 1]);
}

component_list concat(const component_list &a, const component_list &b) {
  if (a.frequency_hz.size() != a.level_db.size() || b.frequency_hz.size() != b.level_db.size())
    throw error("concat: a component list has unequal frequency and level lists");
  if (a.size() + b.size() > max_components) overflow("the stimulus");
  component_list c = a;
  c.frequency_hz.insert(c.frequency_hz.end(), b.frequency_hz.begin(), b.frequency_hz.end());
  c.level_db.insert(c.level_db.end(), b.level_db.begin(), b.level_db.end());
  return c;
}

component_list sorted(component_list list) {
  auto l = to_list(list);
  SORTFQ(l->freq, l->level, l->count);
  return from_list(*l);
}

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
  return "free";
}

eardrum_table make_eardrum_table(std::span<const double> frequency_hz,
                                 std::span<const double> correction_db) {
  if (frequency_hz.size() != correction_db.size())
    throw error("eardrum table: " + std::to_string(frequency_hz.size()) + " frequencies but " +
                std::to_string(correction_db.size()) + " corrections");
  if (frequency_hz.size() < 3 || frequency_hz.size() > static_cast<std::size_t>(N_THR))
    throw error("eardrum table: " + std::to_string(frequency_hz.size()) +
                " points, 3 to 100 needed");
  for (std::size_t k = 0; k < frequency_hz.size(); ++k) {
    require_finite(frequency_hz[k], "an eardrum table frequency");
    require_finite(correction_db[k], "an eardrum table correction");
  }
  // Strictly monotonic, so that no interpolation window holds two equal
  // frequencies.
  const bool ascending = frequency_hz[1] > frequency_hz[0];
  for (std::size_t k = 1; k < frequency_hz.size(); ++k) {
    const bool ok =
        ascending ? frequency_hz[k] > frequency_hz[k - 1] : frequency_hz[k] < frequency_hz[k - 1];
    if (!ok)
      throw error("eardrum table: the frequencies are not strictly monotonic at " +
                  show(frequency_hz[k]) + " Hz");
  }
  return eardrum_table{{frequency_hz.begin(), frequency_hz.end()},
                       {correction_db.begin(), correction_db.end()}};
}

namespace {

// A correction file read record by record as the program reads them,
// counting the lines: a buffer of the file at a time, never the whole file,
// so that an endless one (a device) ends at its first overlong line.
struct FILE_RECORDS {
  int fd = -1;
  const std::string *path = nullptr;
  std::array<char, 65536> buffer;
  std::size_t pos = 0, end = 0;
  bool at_end = false;
  int line = 0;
  FILE_RECORDS() = default;
  FILE_RECORDS(const FILE_RECORDS &) = delete;
  FILE_RECORDS &operator=(const FILE_RECORDS &) = delete;
  ~FILE_RECORDS() {
    if (fd >= 0) ::close(fd);
  }
};

int next_byte(void *context) {
  auto &f = *static_cast<FILE_RECORDS *>(context);
  while (f.pos == f.end) {
    if (f.at_end) return -1;
    const ssize_t n = ::read(f.fd, f.buffer.data(), f.buffer.size());
    if (n > 0) {
      f.pos = 0;
      f.end = static_cast<std::size_t>(n);
    } else if (n == 0) {
      f.at_end = true;
    } else if (errno != EINTR) {
      const int why = errno;
      throw file_error("cannot read correction file " + *f.path + ": " + std::strerror(why));
    }
  }
  return static_cast<unsigned char>(f.buffer[f.pos++]);
}

int next_record(void *context, char *line, std::size_t &len) {
  auto &f = *static_cast<FILE_RECORDS *>(context);
  const int error = SPLIT_RECORD(next_byte, context, line, len);
  if (error == 0 || error == ERR_LINE_TOO_LONG || error == ERR_NO_TERMINATOR) ++f.line;
  return error;
}

const char *read_failure(int error_number) {
  switch (error_number) {
  case ERR_END_OF_INPUT:
    return "the file ends before all its values are read";
  case ERR_BAD_INTEGER:
    return "the count is not an integer";
  case ERR_INTEGER_RANGE:
    return "the count is beyond the integer range";
  case ERR_BAD_REAL:
    return "a value is not a number";
  case ERR_LINE_TOO_LONG:
    return "a line is longer than 1024 characters";
  case ERR_NO_TERMINATOR:
    return "the last line has no line end";
  default:
    return "the file cannot be read";
  }
}

} // namespace

eardrum_table read_eardrum_file(const std::string &path) {
  // A directory opens, and its first read fails.
  auto owned = std::make_unique<FILE_RECORDS>();
  FILE_RECORDS &records = *owned;
  records.path = &path;
  records.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (records.fd < 0)
    throw file_error("cannot open correction file " + path + ": " + std::strerror(errno));

  // A file that ends early is reported at the line after its last, where
  // the value was expected, as the interactive program reports it.
  const auto refuse_at = [&](int line, const std::string &why) {
    return error("correction file " + path + ", line " + std::to_string(line) + ": " + why);
  };
  const auto refuse = [&](const std::string &why) { return refuse_at(records.line, why); };
  const auto refuse_read = [&](int failure) {
    return refuse_at(failure == ERR_END_OF_INPUT ? records.line + 1 : records.line,
                     read_failure(failure));
  };
  // The count, in the first ten characters of the first line.
  char line[MAX_RECORD + 1];
  std::size_t len = 0;
  std::int32_t n = 0;
  int failure = next_record(&records, line, len);
  if (failure == 0) {
    const VAR count[] = {MAKE_VAR(n)};
    failure = CONVERT_RECORD(std::string_view(line, len), "(I10)", count);
  }
  if (failure != 0) throw refuse_read(failure);
  if (n > N_THR) throw refuse("more than 100 points (" + std::to_string(n) + ")");
  if (n < 3) throw refuse("fewer than 3 points (" + std::to_string(n) + ")");

  // The frequencies from the second line on, the corrections from the line
  // after the last frequency.
  std::vector<double> freqs(static_cast<std::size_t>(n), 0.0);
  std::vector<double> corrs(static_cast<std::size_t>(n), 0.0);
  failure = SCAN_LIST(next_record, &records, freqs);
  if (failure == 0) failure = SCAN_LIST(next_record, &records, corrs);
  if (failure != 0) throw refuse_read(failure);
  try {
    return make_eardrum_table(freqs, corrs);
  } catch (const error &e) {
    throw error("correction file " + path + ": " + e.what());
  }
}

double middle_ear_correction_db(double hz) {
  return MID_CORR(hz);
}
double free_field_correction_db(double hz) {
  return SHAW_COR(hz);
}
double diffuse_field_correction_db(double hz) {
  return DIFF_COR(hz);
}
double eardrum_correction_db(const eardrum_table &table, double hz) {
  require_finite(hz, "the frequency of an eardrum correction");
  const THR_TABLE t = to_thr(table);
  check_interpolable(t, hz);
  return THR_CORR(hz, t.count, t.freq, t.corr);
}

component_list corrected(const component_list &list, field f,
                         const std::optional<eardrum_table> &eardrum) {
  if (eardrum && f != field::headphones)
    throw error("an eardrum correction is used only with headphones");
  auto l = to_list(list);
  THR_TABLE t;
  if (eardrum) {
    t = to_thr(*eardrum);
    check_interpolable(t, *l);
  }
  const bool free_field = f != field::headphones;
  const bool diffuse = f == field::diffuse;
  const bool with_eardrum = eardrum.has_value();
  ADDCORR(l->freq, l->level, l->count, free_field, diffuse, with_eardrum, t.count, t.freq, t.corr);
  return from_list(*l);
}

pattern excitation_pattern(const component_list &stimulus, field f,
                           const std::optional<eardrum_table> &eardrum) {
  if (eardrum && f != field::headphones)
    throw error("an eardrum correction is used only with headphones");
  auto l = to_list(stimulus);
  SORTFQ(l->freq, l->level, l->count);
  check_range(*l);
  THR_TABLE t;
  if (eardrum) {
    t = to_thr(*eardrum);
    check_interpolable(t, *l);
  }
  ADDCORR(l->freq, l->level, l->count, f != field::headphones, f == field::diffuse,
          eardrum.has_value(), t.count, t.freq, t.corr);
  return compute(*l);
}

pattern excitation_pattern_corrected(const component_list &sorted_corrected) {
  auto l = to_list(sorted_corrected);
  for (std::int32_t i = 2; i <= l->count; ++i)
    if (l->freq[i] < l->freq[i - 1])
      throw error("the component list is not sorted by frequency at " + show(l->freq[i]) + " Hz");
  return compute(*l);
}

std::string table_text(const pattern &p) {
  std::string text;
  const RECORD_SINK add = [](void *context, std::string_view record) {
    auto &t = *static_cast<std::string *>(context);
    t.append(record);
    t.append("\r\n");
  };
  FTABHEAD(add, &text);
  for (const pattern_point &q : p) FTABROW(q.frequency_hz, q.erb_number, q.level_db, add, &text);
  return text;
}

std::string shortest_text(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double erb_decimal(double erb) {
  // erb * 10 rounds to the whole number of tenths, and the division by 10
  // rounds that quotient once, to the double nearest the decimal.
  return std::round(erb * 10.0) / 10.0;
}

std::string pattern_header(char separator, bool named) {
  std::string h = named ? std::string("stimulus") + separator : std::string();
  return h + "frequency_hz" + separator + "erb_number" + separator + "level_db\n";
}

namespace {

void append_number(std::string &out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The first columns of a row: the frequency and the ERB number (as the
// grid's decimal), each followed by the separator.
void lead_columns(std::string &out, const pattern_point &q, char separator) {
  append_number(out, q.frequency_hz);
  out += separator;
  append_number(out, erb_decimal(q.erb_number));
  out += separator;
}

// The first columns of every row of the grid, the same in every pattern,
// made once for each separator by the writer of rows itself: a row whose
// frequency and ERB number are the grid point's takes their text from here.
struct LEAD_TEXT {
  std::array<std::uint64_t, pattern_points> fc_bits, e_bits;
  std::string text;
  std::array<std::uint32_t, pattern_points + 1> at; // row n is text[at[n], at[n + 1])
  explicit LEAD_TEXT(char separator) {
    const excit_detail::GRID_POINT *grid = excit_detail::GRIDPTS();
    at[0] = 0;
    for (std::size_t n = 0; n < pattern_points; ++n) {
      fc_bits[n] = std::bit_cast<std::uint64_t>(grid[n].fc);
      e_bits[n] = std::bit_cast<std::uint64_t>(grid[n].e);
      lead_columns(text, pattern_point{grid[n].fc, grid[n].e, 0.0}, separator);
      at[n + 1] = static_cast<std::uint32_t>(text.size());
    }
  }
};

const LEAD_TEXT *lead_text(char separator) {
  // A process that writes one pattern does not make the text it would use
  // once.
  static std::atomic<bool> again{false};
  if (!again.exchange(true, std::memory_order_relaxed)) return nullptr;
  if (separator == ',') {
    static const LEAD_TEXT comma(',');
    return &comma;
  }
  if (separator == '\t') {
    static const LEAD_TEXT tab('\t');
    return &tab;
  }
  return nullptr;
}

} // namespace

std::string pattern_rows(std::span<const pattern_point> p, char separator,
                         const std::string *stimulus) {
  const std::string_view name = stimulus != nullptr ? std::string_view(*stimulus) : "";
  // Written in place: room for the longest row of each point, cut to what
  // was written.  A number's shortest text takes at most 24 characters.
  std::string out(p.size() * (name.size() + 1 + 3 * 25 + 3), '\0');
  char *at = out.data();
  const LEAD_TEXT *lead = p.size() == pattern_points ? lead_text(separator) : nullptr;
  std::string scratch;
  for (std::size_t n = 0; n < p.size(); ++n) {
    const pattern_point &q = p[n];
    if (stimulus != nullptr) {
      at = std::copy(name.begin(), name.end(), at);
      *at++ = separator;
    }
    if (lead != nullptr && std::bit_cast<std::uint64_t>(q.frequency_hz) == lead->fc_bits[n] &&
        std::bit_cast<std::uint64_t>(q.erb_number) == lead->e_bits[n]) {
      at = std::copy(lead->text.data() + lead->at[n], lead->text.data() + lead->at[n + 1], at);
    } else {
      scratch.clear();
      lead_columns(scratch, q, separator);
      at = std::copy(scratch.begin(), scratch.end(), at);
    }
    at = std::to_chars(at, out.data() + out.size(), q.level_db).ptr;
    *at++ = '\n';
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

namespace {

// One of the scale's functions at v: v finite, and the result finite (and,
// for a width, above 0).
double on_scale(double (*fn)(const double &), double v, const char *name, const char *unit,
                bool positive) {
  if (!std::isfinite(v))
    throw error(std::string(name) + ": " + show(v) + unit + " is not a finite number");
  const double r = fn(v);
  if (!std::isfinite(r) || (positive && !(r > 0.0)))
    throw error(std::string(name) + ": " + show(v) + unit +
                " lies outside the scale (the result would be " + show(r) + ")");
  return r;
}

} // namespace

double erb_number(double hz) {
  return on_scale(FQTOERB, hz, "erb_number", " Hz", false);
}
double erb_frequency_hz(double erb) {
  return on_scale(ERBTOFQ, erb, "erb_frequency_hz", "", false);
}
double erb_width_hz(double hz) {
  return on_scale(ERBWIDTH, hz, "erb_width_hz", " Hz", true);
}

} // namespace sonabrik
