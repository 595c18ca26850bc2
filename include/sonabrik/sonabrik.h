/* sonabrik: excitation patterns of steady sounds in the inner ear; the C
 * interface, for bindings.
 *
 * Every function returns SONABRIK_OK (0) or an error code; on an error it
 * writes a message (cut to fit, always ended by a NUL) into `message` when
 * `message` is not NULL and `message_size` is above 0.  Arrays are passed
 * as pointers to doubles with their counts.  Component lists are written
 * into caller's arrays of room `capacity`; the count written goes to
 * `*count`.  A pattern is SONABRIK_PATTERN_POINTS points.  Nothing is
 * allocated that the caller must free. */
#ifndef SONABRIK_H
#define SONABRIK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SONABRIK_OK 0
#define SONABRIK_BAD_INPUT 1  /* a value or a list the model does not take */
#define SONABRIK_FILE_ERROR 2 /* a correction or sound file that cannot be read */
#define SONABRIK_NO_ROOM 3    /* the caller's arrays are too small */
#define SONABRIK_STOPPED 4    /* the caller's stop callback asked to stop (sonabrik_set_stop) */

#define SONABRIK_MAX_COMPONENTS 2048
#define SONABRIK_PATTERN_POINTS 372

#define SONABRIK_FREE_FIELD 0
#define SONABRIK_DIFFUSE_FIELD 1
#define SONABRIK_HEADPHONES 2

/* "major.minor" */
const char *sonabrik_version(void);

/* A way to stop the calls that may run long (a binding's way to honour
 * Ctrl-C): after sonabrik_set_stop(should_stop, context), the calling
 * thread's calls of sonabrik_patterns (before each stimulus),
 * sonabrik_analyse_samples and sonabrik_analyse_samples_with_rules (between
 * blocks of about 65536 sample frames) and sonabrik_over_time_samples and
 * sonabrik_over_time_file (before each frame is read, and while the RMS
 * level is found) call should_stop(context), on any of their threads and
 * on several at once; when it returns non-zero, the call stops as soon as
 * its threads have finished what they hold and returns SONABRIK_STOPPED
 * (what it wrote into the caller's arrays by then is not to be used).
 * Each thread has its own; should_stop NULL (as at first) removes it. */
void sonabrik_set_stop(int (*should_stop)(void *context), void *context);

/* The excitation pattern of n components (frequencies in Hz, levels in dB
 * SPL, in any order) in the sound field `field`.  With headphones an
 * eardrum table of eardrum_n points may be given (eardrum_n 0 for none).
 * out_frequency_hz, out_erb_number and out_level_db each receive
 * SONABRIK_PATTERN_POINTS values; any of them may be NULL. */
int sonabrik_pattern(const double *frequency_hz, const double *level_db, size_t n, int field,
                     const double *eardrum_frequency_hz, const double *eardrum_correction_db,
                     size_t eardrum_n, double *out_frequency_hz, double *out_erb_number,
                     double *out_level_db, char *message, size_t message_size);

/* The patterns of a batch of `count` stimuli, each exactly the one
 * sonabrik_pattern gives it, computed on up to `jobs` threads (0: the
 * number SONABRIK_THREADS gives, by default one per processor; never more
 * than there are stimuli) by the library's batch engine. Stimulus i is the
 * n[i] components at frequency_hz[i] and level_db[i]; the field and the
 * eardrum table are every stimulus's. The level of point k of stimulus i
 * goes to out_level_db[i * stimulus_stride + k * point_stride]: a row a
 * stimulus with SONABRIK_PATTERN_POINTS and 1, a column a stimulus
 * (Octave's and MATLAB's layout of an n-by-372 matrix) with 1 and count.
 * out_frequency_hz and out_erb_number (either may be NULL) receive the
 * points' frequencies and ERB numbers, the same for every stimulus. When
 * stimuli are refused, the first of them (the same whatever the threads) is
 * named in *failed, counted from 0 (failed may be NULL; it is set to count
 * when no stimulus is at fault), and `message` holds the library's message
 * for it as sonabrik_pattern words it. */
int sonabrik_patterns(size_t count, const double *const *frequency_hz,
                      const double *const *level_db, const size_t *n, int field,
                      const double *eardrum_frequency_hz, const double *eardrum_correction_db,
                      size_t eardrum_n, unsigned jobs, double *out_frequency_hz,
                      double *out_erb_number, double *out_level_db, size_t stimulus_stride,
                      size_t point_stride, size_t *failed, char *message, size_t message_size);

/* The harmonic complex, with n_remove removals and n_add additions (each at
 * most 50), every component at level_db. */
int sonabrik_harmonics(double first_hz, double last_hz, double f0_hz, double level_db,
                       const double *remove_hz, size_t n_remove, const double *add_hz, size_t n_add,
                       double *frequency_hz, double *out_level_db, size_t capacity, size_t *count,
                       char *message, size_t message_size);

/* A white band at a spectrum level; *power_warning (may be NULL) is set to
 * 1 when the comb misses the band's power by more than 0.1 dB. */
int sonabrik_white_band(double lo_hz, double hi_hz, double spectrum_level_db, double *frequency_hz,
                        double *level_db, size_t capacity, size_t *count, int *power_warning,
                        char *message, size_t message_size);

/* A pink band, spectrum level level_db at ref_hz. */
int sonabrik_pink_band(double lo_hz, double hi_hz, double level_db, double ref_hz,
                       double *frequency_hz, double *out_level_db, size_t capacity, size_t *count,
                       char *message, size_t message_size);

/* Third-octave levels: levels_by_band holds 26 finite levels (band 1 to
 * 26). */
int sonabrik_third_octaves(const double *levels_by_band, double *frequency_hz, double *level_db,
                           size_t capacity, size_t *count, char *message, size_t message_size);

/* Reads an eardrum correction file: at most `capacity` points (100 is
 * always enough) into the two arrays, their number to *count. */
int sonabrik_read_eardrum_file(const char *path, double *frequency_hz, double *correction_db,
                               size_t capacity, size_t *count, char *message, size_t message_size);

/* The long-term spectrum of samples as components (see sonabrik.hpp's
 * analyse_samples): `frames` sample frames of `channels` interleaved
 * channels at sample_rate_hz, each channel's mean taken away.
 * Calibration: SONABRIK_RMS_LEVEL (level_db is the unweighted RMS level of
 * the analysed samples) or SONABRIK_FULL_SCALE_LEVEL (level_db is the level
 * of a full-scale sinusoid, peak 1.0).  channel: 1 to channels for that
 * channel alone, 0 for every channel.  The stretch starts at start_s and
 * lasts duration_s (0: to the end), at least 256 sample frames;
 * resolution_hz from 0.1 to 10 (0: the default, 1.5).  For an RMS level,
 * rms_channels says which channel has it: SONABRIK_RMS_LOUDEST (the
 * loudest analysed channel; the others keep their differences to it),
 * SONABRIK_RMS_POOLED (the mean square of the analysed channels together)
 * or SONABRIK_RMS_EACH (every channel alone); rms_band of which part:
 * SONABRIK_RMS_WHOLE (all of the signal) or SONABRIK_RMS_ANALYSED (its part
 * from 20 to 18000 Hz).  The components of the k-th analysed channel go to
 * frequency_hz and out_level_db from index k * capacity on, their number
 * to counts[k] (0 for a silent channel); the arrays hold (channel ? 1 :
 * channels) * capacity values and counts as many counts (capacity
 * SONABRIK_MAX_COMPONENTS is always enough).  *warnings (may be NULL)
 * receives SONABRIK_WARN_FULL_SCALE when samples are at full scale,
 * SONABRIK_WARN_LOW_RATE when the rate is below 36 kHz,
 * SONABRIK_WARN_OUTSIDE when more than 0.1 dB of a channel's power lies
 * outside 20 to 18000 Hz and SONABRIK_WARN_SILENT when a channel is
 * silent, or 0. */
#define SONABRIK_RMS_LEVEL 0
#define SONABRIK_FULL_SCALE_LEVEL 1
#define SONABRIK_RMS_LOUDEST 0
#define SONABRIK_RMS_POOLED 1
#define SONABRIK_RMS_EACH 2
#define SONABRIK_RMS_WHOLE 0
#define SONABRIK_RMS_ANALYSED 1
#define SONABRIK_WARN_FULL_SCALE 1
#define SONABRIK_WARN_LOW_RATE 2
#define SONABRIK_WARN_OUTSIDE 4
#define SONABRIK_WARN_SILENT 8
int sonabrik_analyse_samples_with_rules(const double *samples, size_t frames, int channels,
                                        double sample_rate_hz, int calibration, double level_db,
                                        int channel, double start_s, double duration_s,
                                        double resolution_hz, int rms_channels, int rms_band,
                                        double *frequency_hz, double *out_level_db, size_t capacity,
                                        size_t *counts, int *warnings, char *message,
                                        size_t message_size);
/* The same with the default rules, SONABRIK_RMS_LOUDEST and
 * SONABRIK_RMS_WHOLE (the function of version 1.0, whose arguments it
 * keeps). */
int sonabrik_analyse_samples(const double *samples, size_t frames, int channels,
                             double sample_rate_hz, int calibration, double level_db, int channel,
                             double start_s, double duration_s, double resolution_hz,
                             double *frequency_hz, double *out_level_db, size_t capacity,
                             size_t *counts, int *warnings, char *message, size_t message_size);

/* Excitation over time (see sonabrik.hpp's excitation_over_time): the
 * stretch of one channel cut into Hann-windowed frames of frame_length
 * samples, the power of two nearest frame_s (SONABRIK_DEFAULT_FRAME_S, 40
 * ms, for the default), each hop samples after the one before, hop being
 * hop_s (SONABRIK_DEFAULT_HOP_S, 10 ms) in whole samples, at least one and
 * at most the frame; the frames are those that lie wholly inside the
 * stretch.  Each frame's pattern is that of the long-term analysis of its
 * samples alone (sonabrik_analyse_samples_with_rules), but an RMS level
 * states the whole stretch's level, so the frames keep the sound's own rise
 * and fall; a frame without power from 20 to 18000 Hz is silent, every
 * point at -100 dB. */
#define SONABRIK_DEFAULT_FRAME_S 0.04
#define SONABRIK_DEFAULT_HOP_S 0.01

/* The frames of a stretch, known before any frame is computed. */
typedef struct sonabrik_over_time_grid {
  double sample_rate_hz;
  int channels;        /* of the sound */
  int channel;         /* the one analysed, 1-based */
  size_t frame_length; /* samples a frame */
  size_t hop;          /* samples from one frame's start to the next one's */
  size_t frames;
  double start_s; /* the stretch, in whole samples */
  double duration_s;
  /* With the RMS calibration, the stretch's RMS level and its level from
   * 20 to 18000 Hz, as the long-term analysis gives them; NaN with the
   * full-scale calibration. */
  double rms_level_db;
  double band_level_db;
} sonabrik_over_time_grid;

/* The patterns of `frames` sample frames of `channels` interleaved channels
 * at sample_rate_hz, frame by frame.  calibration and level_db as for
 * sonabrik_analyse_samples_with_rules; channel 0 for the first (with a
 * warning when there are more), 1 to channels for that one; the stretch
 * from start_s lasting duration_s (0: to the end); rms_band as there; the
 * sound field and the eardrum table as for sonabrik_pattern; the frames
 * computed on up to `jobs` threads (0: one per hardware thread), the same
 * numbers on any number.
 *
 * *grid (may be NULL) receives the layout as soon as it is known.  When the
 * frames are more than `capacity`, nothing is computed and
 * SONABRIK_NO_ROOM is returned with the grid filled: a first call with
 * capacity 0 (and NULL arrays) gives grid->frames, the room needed.
 * Otherwise frame k's centre, in seconds from the start of the sound, goes
 * to out_time_s[k], 1 for a silent frame or 0 to out_silent[k], and the
 * level of its point i to out_level_db[k * frame_stride + i * point_stride]
 * (a row a frame with SONABRIK_PATTERN_POINTS and 1; a column a point, an
 * n-by-372 matrix in Octave's layout, with 1 and capacity).
 * out_frequency_hz and out_erb_number receive the points' frequencies and
 * ERB numbers, as sonabrik_pattern gives them, once a frame is computed.
 * Any of the arrays may be NULL.  The warning lines that name the sound
 * (samples at full scale, a rate below 36 kHz, several channels and one
 * analysed, power outside 20 to 18000 Hz) go to `warnings` on success,
 * each ended by a line feed, cut to fit and ended by a NUL (when warnings
 * is not NULL and warnings_size above 0). */
int sonabrik_over_time_samples(const double *samples, size_t frames, int channels,
                               double sample_rate_hz, int calibration, double level_db, int channel,
                               double start_s, double duration_s, double frame_s, double hop_s,
                               int rms_band, int field, const double *eardrum_frequency_hz,
                               const double *eardrum_correction_db, size_t eardrum_n, unsigned jobs,
                               sonabrik_over_time_grid *grid, double *out_time_s, int *out_silent,
                               double *out_level_db, size_t capacity, size_t frame_stride,
                               size_t point_stride, double *out_frequency_hz,
                               double *out_erb_number, char *warnings, size_t warnings_size,
                               char *message, size_t message_size);
/* The same for a sound file in any format libsndfile reads, read once (twice
 * with the RMS calibration) and frame by frame.  A file that cannot be
 * opened or decoded is SONABRIK_FILE_ERROR. */
int sonabrik_over_time_file(const char *path, int calibration, double level_db, int channel,
                            double start_s, double duration_s, double frame_s, double hop_s,
                            int rms_band, int field, const double *eardrum_frequency_hz,
                            const double *eardrum_correction_db, size_t eardrum_n, unsigned jobs,
                            sonabrik_over_time_grid *grid, double *out_time_s, int *out_silent,
                            double *out_level_db, size_t capacity, size_t frame_stride,
                            size_t point_stride, double *out_frequency_hz, double *out_erb_number,
                            char *warnings, size_t warnings_size, char *message,
                            size_t message_size);

/* The ERB-number scale.  An argument that is not finite, or whose result
 * would not be (or, for the width, not above 0 Hz), gives NaN. */
double sonabrik_erb_number(double hz);
double sonabrik_erb_frequency_hz(double erb);
double sonabrik_erb_width_hz(double hz);

#ifdef __cplusplus
}
#endif

#endif
