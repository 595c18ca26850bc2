// The C interface: each function a call of the C++ interface, with its
// exceptions turned into an error code and a message.
#include "sonabrik/sonabrik.h"

#include "sonabrik/sonabrik.hpp"

#include "excitation/workpool.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

namespace {

// The calling thread's stop callback (sonabrik_set_stop), and what the
// checks throw when it asks to stop: a type of its own, which no layer of
// the library takes for a refusal.
struct stop_callback {
  // NULL means no callback. Any return value but 0 asks the library to stop.
  int (*should_stop)(void *) = nullptr;
  // Handed back to the callback as it came; nothing here looks into it.
  void *context = nullptr;
};
// One for each thread, so callers on different threads do not disturb each other. A worker thread
// has its own, empty one, so the callback has to be fetched on the caller's thread.
thread_local stop_callback thread_stop;
struct stopped {};

// The check to hand to the library: the calling thread's callback, called
// on whichever thread checks; empty without one.
std::function<void()> stop_check() {
  // Copied while still on the calling thread. The lambda must use this copy, because thread_stop
  // named inside it would be that of whichever thread runs the check. A later sonabrik_set_stop
  // therefore does not alter a call already under way.
  const stop_callback s = thread_stop;
  // Calling an empty std::function throws std::bad_function_call, so whoever takes the result has
  // to test it first, as sonabrik_patterns does.
  if (s.should_stop == nullptr) return {};
  return [s] {
    if (s.should_stop(s.context) != 0) throw stopped{};
  };
}

void put_message(char *message, std::size_t size, const char *text) {
  // The caller may want no message. Size 0 has to leave here too, as size - 1 below would wrap
  // round to a huge number.
  if (message == nullptr || size == 0) return;
  std::size_t n = std::strlen(text);
  // A text too long is cut and still ends in a zero byte: with a size of 5, "stopped by the
  // caller" becomes "stop".
  if (n > size - 1) n = size - 1;
  std::memcpy(message, text, n);
  message[n] = '\0';
}

// Runs `body`, turning what it throws into a code and a message.
template <class BODY>
int guarded(char *message, std::size_t size, BODY body) {
  // Empties the message first, so that a call that succeeds leaves no text from an earlier one.
  put_message(message, size, "");
  try {
    // The body may return a failure code of its own without throwing: too little room is reported
    // that way, with its message already put.
    return body();
  } catch (const stopped &) {
    // `stopped` derives from nothing, so no handler below but the last would catch it, and a stop
    // would then pass for bad input.
    put_message(message, size, "stopped by the caller");
    return SONABRIK_STOPPED;
  } catch (const sonabrik::file_error &e) {
    put_message(message, size, e.what());
    return SONABRIK_FILE_ERROR;
  } catch (const sonabrik::error &e) {
    put_message(message, size, e.what());
    return SONABRIK_BAD_INPUT;
  } catch (const std::bad_alloc &) {
    // This handler has to stand before the one for std::exception, the base of std::bad_alloc, as
    // the first handler that matches is taken.
    put_message(message, size, "out of memory");
    return SONABRIK_BAD_INPUT;
  } catch (const std::exception &e) {
    put_message(message, size, e.what());
    return SONABRIK_BAD_INPUT;
  } catch (...) {
    // Nothing may unwind into the caller's C frames.
    put_message(message, size, "an unexpected failure in the library");
    return SONABRIK_BAD_INPUT;
  }
}

// Turns a C pointer and count into a span. An empty list may come with a NULL pointer, since the
// count is looked at first; NULL with a count above 0 throws, so this may be called only where
// guarded() or another handler catches it.
std::span<const double> span_of(const double *p, std::size_t n) {
  if (n == 0) return {};
  if (p == nullptr) throw sonabrik::error("a list of values is NULL");
  return {p, n};
}

// Copies a component list into the caller's two arrays, all of it or nothing. A caller who does
// not know the size can call with a capacity of 0, read the count, and call again with arrays that
// large.
int put_list(const sonabrik::component_list &c, double *freq, double *level, std::size_t capacity,
             std::size_t *count, char *message, std::size_t size) {
  // Stored before the room is checked, so the caller learns the size needed even when the arrays
  // are too small.
  if (count != nullptr) *count = c.size();
  if (c.size() > capacity) {
    put_message(message, size, "the arrays have too little room for the components");
    return SONABRIK_NO_ROOM;
  }
  // An empty list needs no arrays, so NULL is refused only when there is something to write.
  if (c.size() > 0 && (freq == nullptr || level == nullptr))
    throw sonabrik::error("an output array is NULL");
  for (std::size_t k = 0; k < c.size(); ++k) {
    freq[k] = c.frequency_hz[k];
    level[k] = c.level_db[k];
  }
  return SONABRIK_OK;
}

// Turns only the library's own refusal into NaN. Any other exception would pass through, as the
// functions using this do not run under guarded().
double on_scale(double (*fn)(double), double v) {
  try {
    return fn(v);
  } catch (const sonabrik::error &) {
    return std::numeric_limits<double>::quiet_NaN();
  }
}

// ---- Excitation over time.

sonabrik::calibration calibration_of(int calibration, double level_db) {
  // Checked first because the choice below is between two values only: any other number would
  // otherwise count as full scale.
  if (calibration != SONABRIK_RMS_LEVEL && calibration != SONABRIK_FULL_SCALE_LEVEL)
    throw sonabrik::error("the calibration must be 0 (RMS level) or 1 (full-scale level)");
  return {calibration == SONABRIK_RMS_LEVEL ? sonabrik::calibration::rms
                                            : sonabrik::calibration::full_scale,
          level_db};
}

// Builds the library's options from plain C values, where 0 stands for "not given" in the channel
// and the duration. It throws on a bad value and reads the calling thread's callback, so it has to
// run on that thread, inside guarded().
sonabrik::over_time_options over_time_options_of(int channel, double start_s, double duration_s,
                                                 double frame_s, double hop_s, int rms_band,
                                                 int field, const double *eardrum_frequency_hz,
                                                 const double *eardrum_correction_db,
                                                 std::size_t eardrum_n, unsigned jobs) {
  if (channel < 0) throw sonabrik::error("the channel must be 0 (the first) or from 1 on");
  if (rms_band != SONABRIK_RMS_WHOLE && rms_band != SONABRIK_RMS_ANALYSED)
    throw sonabrik::error("the RMS band must be 0 (whole) or 1 (analysed)");
  // The test by range relies on the three field constants being 0, 1 and 2 in a row, as the
  // message says.
  if (field < SONABRIK_FREE_FIELD || field > SONABRIK_HEADPHONES)
    throw sonabrik::error("the sound field must be 0 (free), 1 (diffuse) or 2 (headphones)");
  sonabrik::over_time_options o;
  // Channel 0 leaves the option unset, so the library's default applies; a duration of 0.0 does
  // the same below.
  if (channel > 0) o.channel = channel;
  o.start_s = start_s;
  if (duration_s != 0.0) o.duration_s = duration_s;
  o.frame_s = frame_s;
  o.hop_s = hop_s;
  // The cast converts only the number, so the C constants and the C++ enumerators must keep the
  // same values. The same holds for the sound field.
  o.rms_band = static_cast<sonabrik::rms_band_rule>(rms_band);
  o.sound_field = static_cast<sonabrik::field>(field);
  if (eardrum_n > 0)
    o.eardrum = sonabrik::make_eardrum_table(span_of(eardrum_frequency_hz, eardrum_n),
                                             span_of(eardrum_correction_db, eardrum_n));
  o.jobs = jobs;
  o.check = stop_check();
  return o;
}

// Where the frames go: the caller's arrays.
struct over_time_out {
  // Each pointer in this struct may be NULL, which means that the caller does not want that
  // output; it is tested before every write.
  sonabrik_over_time_grid *grid;
  double *time_s;
  int *silent;
  double *level_db;
  // The capacity counts frames, not values. Point i of frame k goes to k * frame_stride + i *
  // point_stride, so the caller chooses between rows and columns and must make the array large
  // enough for its strides.
  std::size_t capacity, frame_stride, point_stride;
  double *frequency_hz, *erb_number;
  char *warnings;
  std::size_t warnings_size;
};

// Thrown by the stream's begin when the frames do not fit: nothing is
// computed.
struct no_room_for_frames {};

sonabrik_over_time_grid grid_of(const sonabrik::over_time_grid &g) {
  // The C struct has no optional values, so a level that was not measured is told as NaN. The
  // values below are listed in the order of the struct's fields.
  const double none = std::numeric_limits<double>::quiet_NaN();
  return {g.sample_rate_hz,
          g.channels,
          g.channel,
          g.frame_length,
          g.hop,
          g.frames,
          g.start_s,
          g.duration_s,
          g.rms_level_db.value_or(none),
          g.band_level_db.value_or(none)};
}

// Before anything is known: an empty grid, no warning.
void clear(const over_time_out &out) {
  // Callers run this before they check any argument, so the outputs hold defined values even when
  // the call is refused at once.
  if (out.grid != nullptr) *out.grid = grid_of(sonabrik::over_time_grid{});
  put_message(out.warnings, out.warnings_size, "");
}

// Runs stream(begin, give) into the caller's arrays.
template <class STREAM>
int over_time_into(const over_time_out &out, STREAM stream, char *message, std::size_t size) {
  // Filled by begin and read by give, which needs it for the time of each frame. The stream must
  // therefore call begin before the first give.
  sonabrik::over_time_grid grid;
  const auto begin = [&](const sonabrik::over_time_grid &g) {
    grid = g;
    // Reported before the room is checked, so a caller whose arrays are too small can read the
    // number of frames here and call again.
    if (out.grid != nullptr) *out.grid = grid_of(g);
    // The way out of the library's stream: the exception passes up through it and is caught below,
    // so it does not reach guarded().
    if (g.frames > out.capacity) throw no_room_for_frames{};
  };
  const auto give = [&](std::size_t k, bool silent, const sonabrik::pattern &p) {
    if (out.time_s != nullptr) out.time_s[k] = grid.time_s(k);
    if (out.silent != nullptr) out.silent[k] = silent ? 1 : 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (out.level_db != nullptr)
        out.level_db[k * out.frame_stride + i * out.point_stride] = p[i].level_db;
      // The frequency grid is taken from frame 0 alone. Without any frame its arrays stay as they
      // were.
      if (k > 0) continue;
      if (out.frequency_hz != nullptr) out.frequency_hz[i] = p[i].frequency_hz;
      if (out.erb_number != nullptr) out.erb_number[i] = p[i].erb_number;
    }
  };
  std::vector<std::string> warnings;
  try {
    // The warnings come only when the stream has ended. If it throws, the caller keeps the empty
    // text put by clear().
    warnings = stream(begin, give);
  } catch (const no_room_for_frames &) {
    put_message(message, size, "the arrays have too little room for the frames");
    return SONABRIK_NO_ROOM;
  }
  std::string lines;
  // Each warning ends in a newline, the last one too. Text beyond the caller's size is cut by
  // put_message.
  for (const std::string &w : warnings) lines += w + '\n';
  put_message(out.warnings, out.warnings_size, lines.c_str());
  return SONABRIK_OK;
}

} // namespace

extern "C" {

// Replaces the callback and its context together, for later calls made on this thread; a NULL
// callback removes it. It is looked up once at the start of such a call.
void sonabrik_set_stop(int (*should_stop)(void *context), void *context) {
  thread_stop = {should_stop, context};
}

const char *sonabrik_version(void) {
  // The string is static so that the pointer handed out stays valid after the return. It is built
  // once, at the first call, which C++ guarantees even when several threads come at the same time.
  static const std::string v(sonabrik::version());
  return v.c_str();
}

// Field, components and table are checked in this order, so the first one at fault gives the
// message. The outputs are written only once the pattern is complete: on a failure they stay
// untouched, and any of them may be NULL.
int sonabrik_pattern(const double *frequency_hz, const double *level_db, size_t n, int field,
                     const double *eardrum_frequency_hz, const double *eardrum_correction_db,
                     size_t eardrum_n, double *out_frequency_hz, double *out_erb_number,
                     double *out_level_db, char *message, size_t message_size) {
  return guarded(message, message_size, [&] {
    if (field < SONABRIK_FREE_FIELD || field > SONABRIK_HEADPHONES)
      throw sonabrik::error("the sound field must be 0 (free), 1 (diffuse) or 2 (headphones)");
    const auto f = static_cast<sonabrik::field>(field);
    const sonabrik::component_list c =
        sonabrik::tones(span_of(frequency_hz, n), span_of(level_db, n));
    std::optional<sonabrik::eardrum_table> eardrum;
    if (eardrum_n > 0)
      eardrum = sonabrik::make_eardrum_table(span_of(eardrum_frequency_hz, eardrum_n),
                                             span_of(eardrum_correction_db, eardrum_n));
    const sonabrik::pattern p = sonabrik::excitation_pattern(c, f, eardrum);
    for (std::size_t k = 0; k < p.size(); ++k) {
      if (out_frequency_hz != nullptr) out_frequency_hz[k] = p[k].frequency_hz;
      if (out_erb_number != nullptr) out_erb_number[k] = p[k].erb_number;
      if (out_level_db != nullptr) out_level_db[k] = p[k].level_db;
    }
    return SONABRIK_OK;
  });
}

// Workers take stimuli by index, build the components, compute the pattern and write it straight
// into the caller's array. A stimulus refused on a worker travels as a batch_error holding its
// index, and is turned here into the index in `failed` and a plain message.
int sonabrik_patterns(size_t count, const double *const *frequency_hz,
                      const double *const *level_db, const size_t *n, int field,
                      const double *eardrum_frequency_hz, const double *eardrum_correction_db,
                      size_t eardrum_n, unsigned jobs, double *out_frequency_hz,
                      double *out_erb_number, double *out_level_db, size_t stimulus_stride,
                      size_t point_stride, size_t *failed, char *message, size_t message_size) {
  // One past the last index, so it names no stimulus. It stays so on success and also on failures
  // that belong to no single stimulus, such as a bad field or a stop.
  if (failed != nullptr) *failed = count;
  return guarded(message, message_size, [&] {
    if (field < SONABRIK_FREE_FIELD || field > SONABRIK_HEADPHONES)
      throw sonabrik::error("the sound field must be 0 (free), 1 (diffuse) or 2 (headphones)");
    // Returns before the pointers are looked at, so an empty batch may come with NULL lists. It
    // also keeps the number of jobs below from being capped at 0.
    if (count == 0) return SONABRIK_OK;
    if (frequency_hz == nullptr || level_db == nullptr || n == nullptr || out_level_db == nullptr)
      throw sonabrik::error("a list of stimuli or the output array is NULL");
    const auto f = static_cast<sonabrik::field>(field);
    // Called on the worker that needs stimulus i, so a NULL list or a refused component becomes
    // the failure of that stimulus and not of the whole call.
    const auto stimulus = [&](std::size_t i) {
      return sonabrik::tones(span_of(frequency_hz[i], n[i]), span_of(level_db[i], n[i]));
    };
    // A table the library refuses is the first stimulus's failure, after
    // that stimulus's own components, as sonabrik_pattern checks them.
    std::optional<sonabrik::eardrum_table> eardrum;
    try {
      if (eardrum_n > 0)
        eardrum = sonabrik::make_eardrum_table(span_of(eardrum_frequency_hz, eardrum_n),
                                               span_of(eardrum_correction_db, eardrum_n));
    } catch (const sonabrik::error &) {
      if (failed != nullptr) *failed = 0;
      // If stimulus 0 is itself at fault, this throws its error in place of the table's. If not,
      // the bare throw below raises the table's error again.
      stimulus(0);
      throw;
    }
    // Fetched here, on the caller's thread, as the workers have no callback of their own.
    const std::function<void()> check = stop_check();
    try {
      sonabrik::batch_plan plan;
      // No more threads than stimuli: 1000 jobs for 40 stimuli become 40. 0 jobs stands for the
      // number THREADCNT() gives, capped in the same way.
      plan.jobs = static_cast<unsigned>(
          std::min<std::size_t>(jobs != 0 ? jobs : static_cast<unsigned>(THREADCNT()), count));
      // Every pattern lands in its own place: the whole batch is the window.
      plan.most_items = count;
      // The source only compares two numbers and the sink is empty, so neither has any work worth
      // a thread.
      plan.io_threads = false;
      sonabrik::run_batch([&](std::size_t i) { return i < count; },
                          [&](std::size_t i) {
                            // Asked once before each stimulus, so a stop takes effect between
                            // patterns. It comes from a type of its own, so it is not turned into
                            // a batch_error and ends as SONABRIK_STOPPED.
                            if (check) check();
                            sonabrik::pattern p;
                            try {
                              p = sonabrik::excitation_pattern(stimulus(i), f, eardrum);
                            } catch (const sonabrik::error &e) {
                              // Adds the index to the refusal. Making the stimulus and computing
                              // its pattern both lie inside the try, so either failure carries it.
                              throw sonabrik::batch_error(i, e.what());
                            }
                            for (std::size_t k = 0; k < p.size(); ++k) {
                              // Each stimulus has its own places, so the workers need no lock.
                              // That holds only for strides that keep the places apart, such as
                              // the number of points and 1, or 1 and the number of stimuli.
                              out_level_db[i * stimulus_stride + k * point_stride] = p[k].level_db;
                              // Only the worker of stimulus 0 writes the frequency grid; otherwise
                              // several threads would write to the same places at once.
                              if (i > 0) continue;
                              if (out_frequency_hz != nullptr)
                                out_frequency_hz[k] = p[k].frequency_hz;
                              if (out_erb_number != nullptr) out_erb_number[k] = p[k].erb_number;
                            }
                          },
                          [](std::size_t) {}, plan);
    } catch (const sonabrik::batch_error &e) {
      if (failed != nullptr) *failed = e.index();
      // Passes on message() and not what(), so the text is the one sonabrik_pattern gives for that
      // stimulus alone, without its number in front.
      throw sonabrik::error(e.message());
    }
    return SONABRIK_OK;
  });
}

int sonabrik_harmonics(double first_hz, double last_hz, double f0_hz, double level_db,
                       const double *remove_hz, size_t n_remove, const double *add_hz, size_t n_add,
                       double *frequency_hz, double *out_level_db, size_t capacity, size_t *count,
                       char *message, size_t message_size) {
  // Either list, the frequencies to remove or those to add, may be NULL when its count is 0.
  return guarded(message, message_size, [&] {
    const auto h = sonabrik::harmonics(first_hz, last_hz, f0_hz, level_db,
                                       span_of(remove_hz, n_remove), span_of(add_hz, n_add));
    return put_list(h.components, frequency_hz, out_level_db, capacity, count, message,
                    message_size);
  });
}

int sonabrik_white_band(double lo_hz, double hi_hz, double spectrum_level_db, double *frequency_hz,
                        double *level_db, size_t capacity, size_t *count, int *power_warning,
                        char *message, size_t message_size) {
  return guarded(message, message_size, [&] {
    const auto w = sonabrik::white_band(lo_hz, hi_hz, spectrum_level_db);
    // Set before the components are copied, so the warning reaches the caller even when the arrays
    // are too small.
    if (power_warning != nullptr) *power_warning = w.power_warning ? 1 : 0;
    return put_list(w.components, frequency_hz, level_db, capacity, count, message, message_size);
  });
}

int sonabrik_pink_band(double lo_hz, double hi_hz, double level_db, double ref_hz,
                       double *frequency_hz, double *out_level_db, size_t capacity, size_t *count,
                       char *message, size_t message_size) {
  return guarded(message, message_size, [&] {
    const auto p = sonabrik::pink_band(lo_hz, hi_hz, level_db, ref_hz);
    return put_list(p.components, frequency_hz, out_level_db, capacity, count, message,
                    message_size);
  });
}

int sonabrik_third_octaves(const double *levels_by_band, double *frequency_hz, double *level_db,
                           size_t capacity, size_t *count, char *message, size_t message_size) {
  return guarded(message, message_size, [&] {
    // The call takes no length: the caller's array must hold third_octave_bands values, and a
    // shorter one would be read past its end.
    const auto c = sonabrik::third_octaves(span_of(levels_by_band, sonabrik::third_octave_bands));
    return put_list(c, frequency_hz, level_db, capacity, count, message, message_size);
  });
}

int sonabrik_read_eardrum_file(const char *path, double *frequency_hz, double *correction_db,
                               size_t capacity, size_t *count, char *message, size_t message_size) {
  return guarded(message, message_size, [&] {
    if (path == nullptr) throw sonabrik::error("the correction file's path is NULL");
    const auto t = sonabrik::read_eardrum_file(path);
    // The table travels as a component list, with the corrections in the place of the levels, to
    // share the copying and the room check. That is why the message for too little room speaks of
    // components.
    return put_list(sonabrik::component_list{t.frequency_hz, t.correction_db}, frequency_hz,
                    correction_db, capacity, count, message, message_size);
  });
}

int sonabrik_analyse_samples(const double *samples, size_t frames, int channels,
                             double sample_rate_hz, int calibration, double level_db, int channel,
                             double start_s, double duration_s, double resolution_hz,
                             double *frequency_hz, double *out_level_db, size_t capacity,
                             size_t *counts, int *warnings, char *message, size_t message_size) {
  // The same analysis with two rules fixed: the loudest channel and the whole band. The other
  // function does all checks and catches what is thrown, so no guard is needed here.
  return sonabrik_analyse_samples_with_rules(
      samples, frames, channels, sample_rate_hz, calibration, level_db, channel, start_s,
      duration_s, resolution_hz, SONABRIK_RMS_LOUDEST, SONABRIK_RMS_WHOLE, frequency_hz,
      out_level_db, capacity, counts, warnings, message, message_size);
}

int sonabrik_analyse_samples_with_rules(const double *samples, size_t frames, int channels,
                                        double sample_rate_hz, int calibration, double level_db,
                                        int channel, double start_s, double duration_s,
                                        double resolution_hz, int rms_channels, int rms_band,
                                        double *frequency_hz, double *out_level_db, size_t capacity,
                                        size_t *counts, int *warnings, char *message,
                                        size_t message_size) {
  return guarded(message, message_size, [&] {
    // Cleared before the first check, so after a refusal the caller reads no stale flags.
    if (warnings != nullptr) *warnings = 0;
    if (calibration != SONABRIK_RMS_LEVEL && calibration != SONABRIK_FULL_SCALE_LEVEL)
      throw sonabrik::error("the calibration must be 0 (RMS level) or 1 (full-scale level)");
    // Also keeps the division by the number of channels below from dividing by 0, and the cast to
    // an unsigned type from turning a negative number into a huge one.
    if (channels < 1) throw sonabrik::error("the samples need at least 1 channel");
    if (channel < 0) throw sonabrik::error("the channel must be 0 (every one) or from 1 on");
    sonabrik::sound_options o;
    // Channel 0 leaves the option unset, which asks for every channel. A duration or a resolution
    // of 0.0 likewise leaves the library's default.
    if (channel > 0) o.channel = channel;
    o.start_s = start_s;
    if (duration_s != 0.0) o.duration_s = duration_s;
    if (resolution_hz != 0.0) o.resolution_hz = resolution_hz;
    if (rms_channels < SONABRIK_RMS_LOUDEST || rms_channels > SONABRIK_RMS_EACH)
      throw sonabrik::error("the RMS channel rule must be 0 (loudest), 1 (pooled) or 2 (each)");
    if (rms_band != SONABRIK_RMS_WHOLE && rms_band != SONABRIK_RMS_ANALYSED)
      throw sonabrik::error("the RMS band must be 0 (whole) or 1 (analysed)");
    o.rms_channels = static_cast<sonabrik::rms_channels_rule>(rms_channels);
    o.rms_band = static_cast<sonabrik::rms_band_rule>(rms_band);
    o.check = stop_check();
    const auto n = static_cast<std::size_t>(channels);
    // Guards the product frames * n, which could wrap round to a small number and pass for a short
    // list. With a 64-bit size and 2 channels, 2^63 frames would give 0; the test refuses them, as
    // SIZE_MAX / 2 is 2^63 - 1.
    if (frames > 0 && frames > SIZE_MAX / n) throw sonabrik::error("too many samples");
    const sonabrik::calibration c{calibration == SONABRIK_RMS_LEVEL
                                      ? sonabrik::calibration::rms
                                      : sonabrik::calibration::full_scale,
                                  level_db};
    const auto a =
        sonabrik::analyse_samples(span_of(samples, frames * n), channels, sample_rate_hz, c, o);
    if (counts == nullptr) throw sonabrik::error("the counts array is NULL");
    // 36000 is twice the 18000 Hz named in the warning below, and a sampled sound holds
    // frequencies only up to half its rate.
    int flags = a.sample_rate_hz < 36000.0 ? SONABRIK_WARN_LOW_RATE : 0;
    for (const std::string &w : a.warnings) {
      // The flags are found by the wording of the library's warnings. Whoever changes that wording
      // must change the texts here too, or the flag is silently lost.
      if (w.find(" lies outside 20 to 18000 Hz") != std::string::npos)
        flags |= SONABRIK_WARN_OUTSIDE;
      if (w.find("no pattern for it") != std::string::npos) flags |= SONABRIK_WARN_SILENT;
    }
    int status = SONABRIK_OK;
    // One slot when a channel was chosen, otherwise one for each channel; the caller's count array
    // must have that many entries.
    const std::size_t slots = channel > 0 ? 1 : n;
    // A channel that is missing from the analysed ones keeps a count of 0.
    for (std::size_t k = 0; k < slots; ++k) counts[k] = 0;
    for (const sonabrik::sound_channel &ch : a.analysed) {
      // The k-th analysed channel's slot, whether or not those before it
      // are silent.
      const std::size_t k = channel > 0 ? 0 : static_cast<std::size_t>(ch.channel - 1);
      if (ch.samples_at_full_scale > 0) flags |= SONABRIK_WARN_FULL_SCALE;
      counts[k] = ch.components.size();
      if (ch.components.size() > capacity) {
        // Goes on with the other channels instead of returning, so one call tells every count and
        // still copies the channels that fit. The largest count is the capacity needed for all.
        status = SONABRIK_NO_ROOM;
        continue;
      }
      if (frequency_hz == nullptr || out_level_db == nullptr)
        throw sonabrik::error("an output array is NULL");
      // Each slot has a block of `capacity` values, however few are used: with a capacity of 1000,
      // channel 3 of a call for every channel begins at 2000.
      std::copy(ch.components.frequency_hz.begin(), ch.components.frequency_hz.end(),
                frequency_hz + k * capacity);
      std::copy(ch.components.level_db.begin(), ch.components.level_db.end(),
                out_level_db + k * capacity);
    }
    // Reached with too little room as well, so the flags are valid then, like the counts.
    if (warnings != nullptr) *warnings = flags;
    if (status == SONABRIK_NO_ROOM)
      put_message(message, message_size, "the arrays have too little room for the components");
    return status;
  });
}

int sonabrik_over_time_samples(const double *samples, size_t frames, int channels,
                               double sample_rate_hz, int calibration, double level_db, int channel,
                               double start_s, double duration_s, double frame_s, double hop_s,
                               int rms_band, int field, const double *eardrum_frequency_hz,
                               const double *eardrum_correction_db, size_t eardrum_n, unsigned jobs,
                               sonabrik_over_time_grid *grid, double *out_time_s, int *out_silent,
                               double *out_level_db, size_t capacity, size_t frame_stride,
                               size_t point_stride, double *out_frequency_hz,
                               double *out_erb_number, char *warnings, size_t warnings_size,
                               char *message, size_t message_size) {
  // The values are matched to the struct's fields by position. Several neighbours have the same
  // type, so two swapped by mistake would still compile.
  const over_time_out out{grid,           out_time_s,   out_silent,   out_level_db,
                          capacity,       frame_stride, point_stride, out_frequency_hz,
                          out_erb_number, warnings,     warnings_size};
  clear(out);
  return guarded(message, message_size, [&] {
    const sonabrik::calibration c = calibration_of(calibration, level_db);
    const sonabrik::over_time_options o =
        over_time_options_of(channel, start_s, duration_s, frame_s, hop_s, rms_band, field,
                             eardrum_frequency_hz, eardrum_correction_db, eardrum_n, jobs);
    // The library names a count of channels below 1 itself.
    const std::size_t n = channels > 0 ? static_cast<std::size_t>(channels) : 0;
    // Asks for n > 0 first, as the division would otherwise be by 0.
    if (n > 0 && frames > SIZE_MAX / n) throw sonabrik::error("too many samples");
    // With fewer than 1 channel the product is 0 and the span is empty, so the call goes on to the
    // library with the channel count as given.
    const std::span<const double> x = span_of(samples, frames * n);
    return over_time_into(
        out,
        [&](const sonabrik::over_time_begin &b, const sonabrik::over_time_give &g) {
          return sonabrik::stream_over_time_samples(x, channels, sample_rate_hz, c, o, b, g);
        },
        message, message_size);
  });
}

int sonabrik_over_time_file(const char *path, int calibration, double level_db, int channel,
                            double start_s, double duration_s, double frame_s, double hop_s,
                            int rms_band, int field, const double *eardrum_frequency_hz,
                            const double *eardrum_correction_db, size_t eardrum_n, unsigned jobs,
                            sonabrik_over_time_grid *grid, double *out_time_s, int *out_silent,
                            double *out_level_db, size_t capacity, size_t frame_stride,
                            size_t point_stride, double *out_frequency_hz, double *out_erb_number,
                            char *warnings, size_t warnings_size, char *message,
                            size_t message_size) {
  const over_time_out out{grid,           out_time_s,   out_silent,   out_level_db,
                          capacity,       frame_stride, point_stride, out_frequency_hz,
                          out_erb_number, warnings,     warnings_size};
  clear(out);
  return guarded(message, message_size, [&] {
    // Checked inside the guard and after the outputs are cleared, so a NULL path gives an ordinary
    // message and an empty grid.
    if (path == nullptr) throw sonabrik::error("the sound file's path is NULL");
    const sonabrik::calibration c = calibration_of(calibration, level_db);
    const sonabrik::over_time_options o =
        over_time_options_of(channel, start_s, duration_s, frame_s, hop_s, rms_band, field,
                             eardrum_frequency_hz, eardrum_correction_db, eardrum_n, jobs);
    // Shares the writing of frames with the call for samples. The sample rate and the number of
    // channels are not arguments here; the caller reads them from the grid.
    return over_time_into(
        out,
        [&](const sonabrik::over_time_begin &b, const sonabrik::over_time_give &g) {
          return sonabrik::stream_over_time_file(path, c, o, b, g);
        },
        message, message_size);
  });
}

// A value off the scale (see the header) is NaN: these functions have no
// message to give.
double sonabrik_erb_number(double hz) {
  return on_scale(sonabrik::erb_number, hz);
}
double sonabrik_erb_frequency_hz(double erb) {
  return on_scale(sonabrik::erb_frequency_hz, erb);
}
double sonabrik_erb_width_hz(double hz) {
  return on_scale(sonabrik::erb_width_hz, hz);
}

} // extern "C"
