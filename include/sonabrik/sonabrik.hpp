// sonabrik: excitation patterns of steady sounds in the inner ear.
//
// A sound is a list of sinusoidal components (frequency in Hz, level in dB
// SPL), built from complex tones, white and pink noise bands and
// third-octave levels.  excitation_pattern() adds the transmission
// corrections of the chosen sound field and computes the excitation level at
// the 372 points of the ERB-number scale from 1.8 to 38.9, exactly as the
// interactive program `sonabrik` does for the same stimulus: every number is
// bit for bit the one the program computes.
//
// Every function is a pure computation on its arguments (no global state,
// no output) and may be called from several threads at once, except
// read_eardrum_file() and analyse_sound_file(), which read a file.  The sums
// of a long stimulus (a few hundred components or more) are spread over
// threads of the process, at most SONABRIK_THREADS (by default the number of
// processors), made at first need and kept; the numbers never depend on how
// many.  Errors are thrown as
// sonabrik::error with a message that names the offending value.
#pragma once

#include "sonabrik/text.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sonabrik {

// Version of the library, as "major.minor".
std::string_view version();

// Every failure: bad input, a component list over capacity, a file that
// cannot be read or does not hold a correction table.
class error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};
// A file that cannot be opened or read at all.
class file_error : public error {
public:
  using error::error;
};

// Capacity of a component list, and the size of every pattern.
inline constexpr std::size_t max_components = 2048;
inline constexpr std::size_t pattern_points = 372;
// Lowest and highest component frequency a pattern is computed for.
inline constexpr double lowest_frequency_hz = 20.0;
inline constexpr double highest_frequency_hz = 18000.0;
// The corrected levels a pattern is computed for, bounds included.
inline constexpr double lowest_level_db = -1000.0;
inline constexpr double highest_level_db = 1000.0;

// Components in the order they were built: frequency_hz[k] belongs with
// level_db[k].  Never more than max_components.
struct component_list {
  std::vector<double> frequency_hz;
  std::vector<double> level_db;
  std::size_t size() const { return frequency_hz.size(); }
  bool empty() const { return frequency_hz.empty(); }
};

// ---- Stimulus builders: the components of the program's entry dialogues.

// Sinusoids given one by one (the inharmonic tone): equal-length lists.
component_list tones(std::span<const double> frequency_hz, std::span<const double> level_db);

// The harmonic complex: harmonics first + (k - 1) * f0 from the first to the
// one nearest the last (halves upward), each at level_db; then each
// frequency of `remove` (at most 50) removes the harmonic exactly equal to
// it, and the frequencies of `add` (at most 50) are appended, at level_db
// too.  A removal that matches no harmonic is reported in not_there.
struct harmonic_complex {
  component_list components;
  std::vector<double> not_there; // removals that matched no harmonic
};
harmonic_complex harmonics(double first_hz, double last_hz, double f0_hz, double level_db,
                           std::span<const double> remove_hz = {},
                           std::span<const double> add_hz = {});

// A white band from lo_hz to hi_hz (20 <= lo < hi <= 18000) at a spectrum
// level: a comb 10 Hz apart (1 Hz for bands of 30 Hz or less) at the
// centres of whole slices.  power_warning is set when the comb misses the
// band's power by more than 0.1 dB, the case in which the program writes
// its warning.
struct white_band_result {
  component_list components;
  double required_power_db; // the band's total power
  double actual_power_db;   // the comb's power
  bool power_warning;
};
white_band_result white_band(double lo_hz, double hi_hz, double spectrum_level_db);

// A pink band from lo_hz to hi_hz (20 <= lo < hi <= 18000) whose spectrum
// level is level_db at ref_hz (> 0): a comb 10 Hz apart (1 Hz for bands
// narrower than 30 Hz), falling 10 dB per decade.
struct pink_band_result {
  component_list components;
  double overall_level_db; // the comb's level
};
pink_band_result pink_band(double lo_hz, double hi_hz, double level_db, double ref_hz = 1000.0);

// A band from lo_hz to hi_hz (20 <= lo < hi <= 18000) at a total level:
// ceil((hi - lo) / 10) equal slices, each at most 10 Hz wide, with an
// equal-level component at the centre of each, together carrying level_db
// (the way third_octaves builds its bands).
component_list level_band(double lo_hz, double hi_hz, double level_db);

// The 26 third-octave bands, band 1 centred at 49.6 Hz to band 26 at
// 16 kHz.
inline constexpr int third_octave_bands = 26;
// The level of every band (26 finite values); a band below -99.99999 dB is
// left out.  Each band becomes 10 (bands 1 to 10) or 20 equal components that
// together carry its level.
component_list third_octaves(std::span<const double> levels_by_band);
// Band `band` (1 to 26) alone at level_db.
component_list third_octave(int band, double level_db);
// The centre frequency of a band, in Hz.
double third_octave_centre_hz(int band);

// b appended after a; more than max_components in all is an error.
component_list concat(const component_list &a, const component_list &b);
// The list sorted by ascending frequency, exactly as the program sorts it
// (a selection sort: components of equal frequency may change order).
component_list sorted(component_list list);

// ---- Sounds: the long-term spectrum of recorded samples as components.
//
// Each analysed channel's mean is taken away.  The stretch is cut into
// Hann-windowed frames inside it (the frame the shortest power of two whose
// bin width, sample rate over frame length, is at most resolution_hz, or
// the longest power of two that fits a shorter stretch, from
// sound_shortest_frame samples), at most half a frame apart; every sample's
// power is shared out among the frames that cover it, so that each sample
// counts with the same weight, and each bin's power is placed at its
// reassigned (instantaneous) frequency.  The power is summed in slices
// 10 Hz wide from 20 to 18000 Hz; each slice that holds power becomes one
// component carrying it, placed at the slice's power-weighted mean
// frequency; a slice more than sound_drop_below_db below the channel's
// strongest is left out.  A file is read and analysed in blocks: memory
// does not grow with its length.

// How the samples' level is stated, always by the caller: the RMS level in
// dB SPL of the analysed samples (unweighted; which channel and which band
// it states: sound_options), or the level in dB SPL of a full-scale
// sinusoid (peak 1.0; integer samples are scaled so that full scale is
// 1.0).
struct calibration {
  enum kind_type { rms, full_scale };
  kind_type kind;
  double level_db;
};

// Which channel an RMS level states: the loudest analysed channel (the
// others keep their differences to it), the mean square of all analysed
// channels pooled, or each channel alone.
enum class rms_channels_rule { loudest, pooled, each };
// Of which part of the signal: all of it, or its part in the analysed
// slices from 20 to 18000 Hz.
enum class rms_band_rule { whole, analysed };

// The rules by their names: "loudest", "pooled" or "each"; "whole" or
// "analysed"; nothing for any other text (each interface says so in its
// own words).
std::optional<rms_channels_rule> rms_channels_rule_of(std::string_view name);
std::optional<rms_band_rule> rms_band_rule_of(std::string_view name);

inline constexpr double default_sound_resolution_hz = 1.5;
inline constexpr double sound_drop_below_db = 100.0;
inline constexpr std::size_t sound_shortest_frame = 256;

struct sound_options {
  std::optional<int> channel;       // 1-based; none: every channel, each its own list
  double start_s = 0.0;             // the stretch's start
  std::optional<double> duration_s; // none: to the end
  double resolution_hz = default_sound_resolution_hz; // 0.1 to 10
  rms_channels_rule rms_channels = rms_channels_rule::loudest;
  rms_band_rule rms_band = rms_band_rule::whole;
  // Called between blocks of samples (about every 65536 sample frames);
  // what it throws stops the analysis and is thrown as it is (a binding's
  // way to honour an interrupt).  May run on any thread.
  std::function<void()> check;
};

struct sound_channel {
  int channel; // 1-based
  component_list components;
  double rms_level_db;               // the level of the channel's analysed samples
  double band_level_db;              // and of their part from 20 to 18000 Hz
  std::size_t samples_at_full_scale; // |x| >= 1 - 2^-15: the recording may clip
};

struct sound_analysis {
  double sample_rate_hz = 0.0;
  int channels = 0;             // of the sound
  std::size_t frame_length = 0; // samples per analysis frame of this stretch
  std::size_t frames = 0;       // analysis frames per channel
  double start_s = 0.0;         // the stretch, rounded to whole samples
  double duration_s = 0.0;
  std::vector<sound_channel> analysed; // in channel order; none for a silent one
  // Lines that name the sound: samples at full scale (a recording that may
  // clip), a sample rate below 36 kHz, more than 0.1 dB of a channel's
  // power outside 20 to 18000 Hz, a silent channel (which has no entry in
  // analysed).
  std::vector<std::string> warnings;
};

// Whether this build has the sound analysis (libsndfile and Eigen were
// found); without it the functions below throw sonabrik::error.
bool has_sound_analysis();

// A sound file in any format libsndfile reads.  A file that cannot be
// opened or decoded is a file_error; an empty or out-of-range stretch, a
// stretch shorter than sound_shortest_frame samples, a sample that is not
// finite, silence in every analysed channel (no component) are errors
// naming the file, the channel and the time.
sound_analysis analyse_sound_file(const std::string &path, const calibration &level,
                                  const sound_options &options = {});
// Samples in memory, interleaved by channel (one channel: one sample after
// the other); messages name them "the samples".
sound_analysis analyse_samples(std::span<const double> interleaved, int channels,
                               double sample_rate_hz, const calibration &level,
                               const sound_options &options = {});

// ---- Transmission to the ear.

enum class field { free, diffuse, headphones };
// "free", "diffuse" or "headphones".
field parse_field(std::string_view name);
std::string_view field_name(field f);

// A headphone eardrum correction table: 3 to 100 points, frequencies
// strictly monotonic, interpolated by three-point polynomials in Hz.
struct eardrum_table {
  std::vector<double> frequency_hz;
  std::vector<double> correction_db;
};
// Checks the table's size, finiteness and order.
eardrum_table make_eardrum_table(std::span<const double> frequency_hz,
                                 std::span<const double> correction_db);
// Reads a correction file in the program's format: a count in the first ten
// characters of the first line, then the frequencies and, from the line
// after the last frequency, the corrections.
eardrum_table read_eardrum_file(const std::string &path);

// The corrections in dB at one frequency.
double middle_ear_correction_db(double hz);
double free_field_correction_db(double hz);    // frontal free field to eardrum
double diffuse_field_correction_db(double hz); // diffuse field to eardrum
// The eardrum correction is a three-point polynomial through the table
// points nearest hz (a finite frequency); where two of them are not told apart from hz (a
// frequency far outside the table, or two points a few ulps apart) there
// is none, and this, corrected() and excitation_pattern() throw.
double eardrum_correction_db(const eardrum_table &table, double hz);

// The list with the field's corrections added to every level, component by
// component (so the list may be in any order, and its order is kept): middle
// ear plus the free-field or diffuse-field correction, or for headphones
// the middle ear and then the eardrum table if one is given (only with
// headphones).
component_list corrected(const component_list &list, field f,
                         const std::optional<eardrum_table> &eardrum = std::nullopt);

// ---- The excitation pattern.

struct pattern_point {
  double frequency_hz;
  double erb_number;
  double level_db;
};
using pattern = std::array<pattern_point, pattern_points>;

// The pattern of a stimulus as the program computes it: the list sorted,
// its frequencies checked (20 to 18000 Hz, at least one component), the
// field's corrections added, the corrected levels checked, the pattern
// computed.
pattern excitation_pattern(const component_list &stimulus, field f = field::free,
                           const std::optional<eardrum_table> &eardrum = std::nullopt);

// The model alone, on a list already sorted and corrected (levels in dB at
// the cochlea); the same checks of frequencies and levels apply.
pattern excitation_pattern_corrected(const component_list &sorted_corrected);

// ---- Excitation over time: a sound's pattern frame by frame.
//
// The stretch (start_s, duration_s) of one channel is cut into
// Hann-windowed frames of frame_length samples, the power of two nearest
// frame_s (from sound_shortest_frame samples), frame k starting k hop
// samples after the stretch's start, hop being hop_s in whole samples
// (at least one, at most the frame); the frames are those that lie wholly
// inside the stretch.  Each frame's samples are analysed as
// analyse_samples() analyses a stretch of exactly those samples (their
// mean taken away, each bin's power at its reassigned frequency, the 10 Hz
// slices as components, a slice more than sound_drop_below_db below the
// frame's strongest left out), but the level is stated once for the whole
// stretch: with calibration::rms it is the RMS level of the analysed
// channel over the stretch (of the whole signal, or of its part from 20 to
// 18000 Hz with rms_band_rule::analysed), so the frames keep the sound's own
// rise and fall; with calibration::full_scale every frame is scaled alike.
// So, with the full-scale calibration, a frame's pattern is bit for bit the
// pattern of analyse_samples() of its samples at the same level.  Each
// frame's components get the pattern excitation_pattern() gives them in
// the sound field; a frame without power from 20 to 18000 Hz is silent: every
// point at the floor, -100 dB.
//
// Shorter frames follow the sound more closely in time and resolve less in
// frequency.  With the reassigned frequencies the default frame (40 ms, 2048
// samples at 48 kHz) gives a steady tone's pattern, at every point within
// 40 dB of its peak, within 0.06 dB from 500 Hz up, 0.15 dB at 200 Hz and
// 0.3 dB at 100 Hz (docs/sound.md): a frame carries the power of its own
// samples, a whole number of a low tone's periods and a fraction more.  The file is read once
// (twice with the RMS calibration, whose level needs the whole stretch first) and frame by frame:
// the memory does not grow with its length.
inline constexpr double default_frame_s = 0.04;
inline constexpr double default_hop_s = 0.01;

struct over_time_options {
  std::optional<int> channel;       // 1-based; none: channel 1 (a warning when there are more)
  double start_s = 0.0;             // the stretch's start
  std::optional<double> duration_s; // none: to the end
  double frame_s = default_frame_s; // the frame: the power of two of samples nearest it
  double hop_s = default_hop_s;     // from one frame's start to the next one's
  rms_band_rule rms_band = rms_band_rule::whole;
  field sound_field = field::free;
  std::optional<eardrum_table> eardrum; // with headphones only
  unsigned jobs = 0; // threads, the calling one included; 0: one per hardware thread
  // Called before each frame is read and while the RMS level is found;
  // what it throws stops the analysis and is thrown as it is once the
  // frames before are given.  May run on any thread.
  std::function<void()> check;
};

// The frames of a stretch.
struct over_time_grid {
  double sample_rate_hz = 0.0;
  int channels = 0;             // of the sound
  int channel = 0;              // the one analysed, 1-based
  std::size_t frame_length = 0; // samples per frame
  std::size_t hop = 0;          // samples from one frame's start to the next one's
  std::size_t frames = 0;
  double start_s = 0.0, duration_s = 0.0; // the stretch, in whole samples
  // With the RMS calibration, the stretch's RMS level and its level from 20
  // to 18000 Hz, as analyse_samples() gives them for the channel.
  std::optional<double> rms_level_db, band_level_db;
  double frame_s() const { return static_cast<double>(frame_length) / sample_rate_hz; }
  double hop_s() const { return static_cast<double>(hop) / sample_rate_hz; }
  // The time of frame k's centre, in seconds from the start of the sound.
  double time_s(std::size_t k) const;
};

// A sound's patterns over time, frame after frame.
struct excitation_over_time {
  over_time_grid grid;
  std::vector<double> frequency_hz, erb_number; // the pattern's points, pattern_points each
  std::vector<double> time_s;                   // frame centres, one a frame
  std::vector<unsigned char> silent;            // 1 for a silent frame
  std::vector<double> level_db;                 // frames x pattern_points, frame after frame
  // Lines that name the sound, as a sound_analysis's; with the RMS
  // calibration those of the whole stretch.
  std::vector<std::string> warnings;
  std::span<const double> levels(std::size_t frame) const {
    return std::span<const double>(level_db).subspan(frame * pattern_points, pattern_points);
  }
};

excitation_over_time excitation_over_time_file(const std::string &path, const calibration &level,
                                               const over_time_options &options = {});
excitation_over_time excitation_over_time_samples(std::span<const double> interleaved, int channels,
                                                  double sample_rate_hz, const calibration &level,
                                                  const over_time_options &options = {});

// The same as a stream: begin(grid) once the frames are laid out, then
// give(k, silent, pattern) for every frame in order, one call at a time,
// while the file is read; at most a window of frames is held at once.
// Returns the warnings, complete once the last frame is given.  What begin
// and give throw is thrown as it is, once the frames before are given.
using over_time_begin = std::function<void(const over_time_grid &)>;
using over_time_give = std::function<void(std::size_t, bool, const pattern &)>;
std::vector<std::string> stream_over_time_file(const std::string &path, const calibration &level,
                                               const over_time_options &options,
                                               const over_time_begin &begin,
                                               const over_time_give &give);
std::vector<std::string> stream_over_time_samples(std::span<const double> interleaved, int channels,
                                                  double sample_rate_hz, const calibration &level,
                                                  const over_time_options &options,
                                                  const over_time_begin &begin,
                                                  const over_time_give &give);

// ---- Many patterns at once.

// The failure of one stimulus of a batch: which one (counted from 0) and
// the library's message for it.  what() is "stimulus N: " and the message,
// with N counted from 1.
class batch_error : public error {
public:
  batch_error(std::size_t index, const std::string &message);
  std::size_t index() const noexcept { return index_; }
  const std::string &message() const noexcept { return message_; }

private:
  std::size_t index_;
  std::string message_;
};

// The one engine of every batch (the library's, sonabrik-pattern's, the
// Python and the Octave functions').  Item i, counted from 0, is taken,
// worked and given:
//   - take(i) gives the item's input (reads it from its source into room
//     the caller keeps) and returns false when there is no item i: the end
//     of the batch.  The takes are made one at a time, in the order of i.
//   - work(i) computes item i; several run at once, on up to plan.jobs
//     threads: the calling one and the process's pool, the same threads that
//     share out the sums of one long pattern (at most the larger of jobs and
//     SONABRIK_THREADS compute at once).
//   - give(i) hands the result on (writes it, say), one at a time, in the
//     order of i, once work(i) has returned.
// Any of them may run on any of the batch's threads; each item's take, work
// and give follow one another, and two takes or two gives never overlap.  At
// most batch_window(plan) items are between their take and the end of their
// give, so the caller holds room for that many (slot i % window serves
// item i) and the memory of a batch does not depend on its length; with
// plan.most_weight, also the items' weights (plan.weight(i), asked once
// after take(i)) held at once stay below it, one item always allowed.
// Nothing depends on the number of threads but the time: the items given
// and their order are the same.  When take, work or give throws, for the
// lowest item i at fault every item below i is still worked and given, no
// item after it is given, and that exception is thrown once every thread
// has returned; so the failure is the first in the order of the items,
// whatever the threads did.
struct batch_plan {
  unsigned jobs = 0;           // threads, the calling one included; 0: one per hardware thread
  std::size_t most_items = 0;  // the window; 0: 16 items a thread, at least 64
  std::size_t most_weight = 0; // 0: the items' weights are not bounded
  std::function<std::size_t(std::size_t)> weight; // needed with most_weight
  // Two threads more than the jobs, which take and give while they work
  // (never more than `jobs` in work() at once); off when take and give
  // cost nothing.
  bool io_threads = true;
};

// The number of items the batch of `plan` holds at once.
std::size_t batch_window(const batch_plan &plan);

void run_batch(const std::function<bool(std::size_t)> &take,
               const std::function<void(std::size_t)> &work,
               const std::function<void(std::size_t)> &give, const batch_plan &plan = {});

// A stream of patterns on the engine: next() gives the stimuli in order
// (std::nullopt at the end; called one call at a time), and give(i, p)
// receives the pattern of stimulus i, each exactly the one
// excitation_pattern() gives it, in the order of the stimuli, one call at a
// time.  At most batch_window(plan) stimuli and patterns are held at once,
// however many the stream has.  A stimulus the model refuses is thrown as
// batch_error once the patterns before it are given; what next() or give()
// throw is thrown as it is.
void stream_patterns(const std::function<std::optional<component_list>()> &next,
                     const std::function<void(std::size_t, const pattern &)> &give,
                     field f = field::free,
                     const std::optional<eardrum_table> &eardrum = std::nullopt,
                     const batch_plan &plan = {});

// For a program's main about to return: the threads of its batches and
// long patterns, all waiting by then, are left to end with the process
// instead of being woken and joined one by one at its end.  Code that may be
// unloaded while its process goes on (an interpreter's module) never calls
// it.
void leave_threads() noexcept;

// The pattern of every stimulus, each exactly the one excitation_pattern()
// gives it, in the order of the stimuli, computed on up to `jobs` threads
// (0: one per hardware thread; never more than there are stimuli).  When
// stimuli fail, the first of them is thrown as batch_error, the same one
// whatever the number of threads.
std::vector<pattern> excitation_patterns(std::span<const component_list> stimuli,
                                         field f = field::free,
                                         const std::optional<eardrum_table> &eardrum = std::nullopt,
                                         unsigned jobs = 0);
// The same for `count` stimuli that make(i) gives, called on the thread that
// computes pattern i (so it must be safe to call from several threads at
// once); what make() throws for a stimulus is that stimulus's failure.
std::vector<pattern> excitation_patterns(std::size_t count,
                                         const std::function<component_list(std::size_t)> &make,
                                         field f = field::free,
                                         const std::optional<eardrum_table> &eardrum = std::nullopt,
                                         unsigned jobs = 0);

// The program's table file for a pattern, byte for byte: two header lines
// and 372 rows, each line ended by CR LF.
std::string table_text(const pattern &p);

// shortest_text(v), the shortest text that reads back as the same double
// (locale independent), as every number of the delimited text below is
// written: sonabrik/text.hpp.

// The ERB number of a pattern point as a reader expects it: the double
// nearest the tenth nearest erb, so 1.8, 1.9, ..., 38.9 for the points of a
// pattern, whose erb_number is the computation's sum of steps of 0.1 and
// lies a few ulps from its decimal (1.9000000000000001).  The delimited
// text, the JSON and the Python arrays give this value.
double erb_decimal(double erb);

// A pattern as delimited text (CSV with ',', TSV with '\t'), LF line ends:
// the header line "frequency_hz,erb_number,level_db" (with a leading
// "stimulus" column when named), then with pattern_rows one row a point, each
// number in its shortest text (the ERB number as erb_decimal()); a named pattern's rows begin with
// the stimulus name as given.
std::string pattern_header(char separator = ',', bool named = false);
std::string pattern_rows(std::span<const pattern_point> p, char separator = ',',
                         const std::string *stimulus = nullptr);

// ---- The ERB-number scale.  An argument that is not finite, or whose
// result would not be (or, for the width, not above 0 Hz: frequencies at or
// below about -228.9 Hz), is an error.
double erb_number(double hz);        // frequency to ERB number
double erb_frequency_hz(double erb); // ERB number to frequency
double erb_width_hz(double hz);      // equivalent rectangular bandwidth

} // namespace sonabrik
