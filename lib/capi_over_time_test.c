/* Excitation over time through the C interface, from C: the layout asked
 * for first, then the frames, each frame's pattern against the long-term
 * analysis of its samples alone through the same interface (the full-scale
 * calibration states every frame alike, so the two are the same bits); both
 * layouts of the levels; silent frames; and the library's messages for
 * frames and hops that cannot work. */
#include "sonabrik/sonabrik.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Shared by the three tests: a failed check adds one and the run goes on, so a single run reports
   all the failures it reaches, and main turns the total into the exit status. */
static int failures = 0;
/* The do/while makes the macro one statement, so it can be the body of an unbraced for, as below.
   The condition is evaluated once, which matters because many checks hold the library call itself. */
#define CHECK(c)                                                                                   \
  do {                                                                                             \
    if (!(c)) {                                                                                    \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c);                                      \
      ++failures;                                                                                  \
    }                                                                                              \
  } while (0)

/* FIRST is the start time in samples, 0.05 * 48000 = 2400. These are ints, so a quotient of two of
   them needs a cast to double first. */
enum { RATE = 48000, TOTAL = 20000, FIRST = 2400, FRAME = 1024, HOP = 300 };
#define POINTS SONABRIK_PATTERN_POINTS

/* Samples of one channel at full scale 85 dB, every option left to its
 * default but the frame, the hop and the stretch. */
static int over_time(const double *x, size_t frames, int channels, int calibration, int channel,
                     double start_s, double frame_s, double hop_s, sonabrik_over_time_grid *grid,
                     double *times, int *silent, double *levels, size_t capacity,
                     size_t frame_stride, size_t point_stride, char *warnings, size_t warnings_size,
                     char *msg, size_t msg_size) {
  /* The 0.0 after the start is a duration and means up to the end of the samples. The 85.0 follows
     the calibration: the level of full scale under SONABRIK_FULL_SCALE_LEVEL, the RMS level of the
     stretch under SONABRIK_RMS_LEVEL. */
  return sonabrik_over_time_samples(
      x, frames, channels, RATE, calibration, 85.0, channel, start_s, 0.0, frame_s, hop_s,
      SONABRIK_RMS_WHOLE, SONABRIK_DIFFUSE_FIELD, NULL, NULL, 0, 0, grid, times, silent, levels,
      capacity, frame_stride, point_stride, NULL, NULL, warnings, warnings_size, msg, msg_size);
}

static void frames_are_the_long_term_analysis_of_their_samples(void) {
  /* Two channels; channel 2 holds two tones, a chirp and an offset, and is
   * the one analysed from 0.05 s (sample 2400), in frames of 1024 samples
   * 300 apart: (17600 - 1024) / 300 + 1 = 56 frames. */
  const double pi = 3.14159265358979323846;
  /* Channels are interleaved: sample i of channel 1 is x[2 * i], of channel 2 x[2 * i + 1]. */
  double *x = malloc(sizeof(double) * 2 * TOTAL);
  for (size_t i = 0; i < TOTAL; ++i) {
    const double s = (double)i / RATE;
    x[2 * i] = 0.1 * sin(2 * pi * 300.0 * s);
    /* The phase 7000 * s * (1 + s) sweeps from 7000 Hz to about 12800 Hz at the end, so the frames
       differ and a pattern taken from the wrong place would not match. */
    x[2 * i + 1] =
        0.2 * sin(2 * pi * 1234.5 * s) + 0.05 * sin(2 * pi * 7000.0 * s * (1.0 + s)) + 0.01;
  }
  const double frame_s = (double)FRAME / RATE, hop_s = (double)HOP / RATE;
  sonabrik_over_time_grid g;
  char msg[256], warnings[512];
  /* The layout alone: no room, nothing computed. */
  CHECK(over_time(x, TOTAL, 2, SONABRIK_FULL_SCALE_LEVEL, 2, 0.05, frame_s, hop_s, &g, NULL, NULL,
                  NULL, 0, POINTS, 1, NULL, 0, msg, sizeof msg) == SONABRIK_NO_ROOM);
  CHECK(strcmp(msg, "the arrays have too little room for the frames") == 0);
  /* 16576 / 300 is 55.25, cut to 55, plus the first frame. The last one starts at sample 18900 and
     ends before 19924; the 76 samples left over fill no frame. */
  CHECK(g.frames == 56 && g.frame_length == FRAME && g.hop == HOP);
  CHECK(g.channels == 2 && g.channel == 2 && g.sample_rate_hz == RATE);
  CHECK(fabs(g.start_s - 0.05) < 1e-12 &&
        fabs(g.duration_s - (TOTAL - FIRST) / (double)RATE) < 1e-12);
  /* Under the full-scale calibration these two levels are not stated and come back as NaN; the RMS
     calibration further down fills them in. */
  CHECK(isnan(g.rms_level_db) && isnan(g.band_level_db));

  /* The count from the layout call sizes the arrays of the full call, which must therefore repeat
     the same stretch, frame and hop. */
  const size_t n = g.frames;
  double *times = malloc(sizeof(double) * n), *rows = malloc(sizeof(double) * n * POINTS);
  double *columns = malloc(sizeof(double) * n * POINTS);
  int *silent = malloc(sizeof(int) * n);
  /* Strides of POINTS and 1 put point i of frame k at rows[k * POINTS + i]. The channel is named
     here, so no warning is expected. */
  CHECK(over_time(x, TOTAL, 2, SONABRIK_FULL_SCALE_LEVEL, 2, 0.05, frame_s, hop_s, &g, times,
                  silent, rows, n, POINTS, 1, warnings, sizeof warnings, msg,
                  sizeof msg) == SONABRIK_OK);
  CHECK(warnings[0] == '\0');
  /* A column a point, as Octave lays out a frames x 372 matrix. */
  CHECK(over_time(x, TOTAL, 2, SONABRIK_FULL_SCALE_LEVEL, 2, 0.05, frame_s, hop_s, &g, NULL, NULL,
                  columns, n, 1, n, NULL, 0, msg, sizeof msg) == SONABRIK_OK);
  for (size_t k = 0; k < n; ++k) {
    /* A frame's time is its middle: frame 0 gives (2400 + 512) / 48000 = 0.0606667 s. */
    CHECK(fabs(times[k] - (FIRST + k * HOP + FRAME / 2.0) / RATE) < 1e-12);
    CHECK(silent[k] == 0);
    for (size_t i = 0; i < POINTS; ++i) CHECK(columns[k + i * n] == rows[k * POINTS + i]);
  }

  /* The first frame, one between and the last of the 56, so that an error growing with the frame
     number would show. */
  const size_t some[3] = {0, 7, 55};
  for (int s = 0; s < 3; ++s) {
    const size_t k = some[s];
    static double mono[FRAME], f[SONABRIK_MAX_COMPONENTS], l[SONABRIK_MAX_COMPONENTS];
    double hz[POINTS], erb[POINTS], level[POINTS];
    size_t count = 0;
    /* Copies the frame's samples of channel 2 alone; frame 7 starts at sample 2400 + 7 * 300 =
       4500, which is x[9001]. */
    for (size_t i = 0; i < FRAME; ++i) mono[i] = x[2 * (FIRST + k * HOP + i) + 1];
    /* The reference takes two steps: the analysis fills the components and their count, then
       sonabrik_pattern turns these into levels on the same points. */
    CHECK(sonabrik_analyse_samples_with_rules(mono, FRAME, 1, RATE, SONABRIK_FULL_SCALE_LEVEL, 85.0,
                                              0, 0.0, 0.0, 0.0, SONABRIK_RMS_LOUDEST,
                                              SONABRIK_RMS_WHOLE, f, l, SONABRIK_MAX_COMPONENTS,
                                              &count, NULL, msg, sizeof msg) == SONABRIK_OK);
    CHECK(sonabrik_pattern(f, l, count, SONABRIK_DIFFUSE_FIELD, NULL, NULL, 0, hz, erb, level, msg,
                           sizeof msg) == SONABRIK_OK);
    /* Compares bits, without tolerance. It needs the row layout, where a frame's points lie side
       by side. */
    CHECK(memcmp(level, rows + k * POINTS, sizeof level) == 0);
    /* The points' frequencies do not depend on the frame, so one comparison is enough. The levels
       may be NULL here, but the capacity must still cover n frames for SONABRIK_OK. */
    if (k == 0) {
      double grid_hz[POINTS], grid_erb[POINTS];
      CHECK(sonabrik_over_time_samples(
                x, TOTAL, 2, RATE, SONABRIK_FULL_SCALE_LEVEL, 85.0, 2, 0.05, 0.0, frame_s, hop_s,
                SONABRIK_RMS_WHOLE, SONABRIK_DIFFUSE_FIELD, NULL, NULL, 0, 1, NULL, NULL, NULL,
                NULL, n, POINTS, 1, grid_hz, grid_erb, NULL, 0, msg, sizeof msg) == SONABRIK_OK);
      CHECK(memcmp(grid_hz, hz, sizeof hz) == 0 && memcmp(grid_erb, erb, sizeof erb) == 0);
    }
  }

  /* Channel 1 of two chosen for the caller: a warning says so. */
  CHECK(over_time(x, TOTAL, 2, SONABRIK_RMS_LEVEL, 0, 0.0, SONABRIK_DEFAULT_FRAME_S,
                  SONABRIK_DEFAULT_HOP_S, &g, NULL, NULL, NULL, 0, POINTS, 1, NULL, 0, msg,
                  sizeof msg) == SONABRIK_NO_ROOM);
  CHECK(g.channel == 1 && g.frame_length == 2048 && g.hop == 480);
  /* The RMS level stated is the stretch's own. */
  CHECK(fabs(g.rms_level_db - 85.0) < 1e-9 && g.band_level_db <= g.rms_level_db);
  {
    /* Read before the next call writes g again. By the rule above, (20000 - 2048) / 480 + 1 gives
       38 frames. */
    const size_t m = g.frames;
    double *l = malloc(sizeof(double) * m * POINTS);
    CHECK(over_time(x, TOTAL, 2, SONABRIK_RMS_LEVEL, 0, 0.0, SONABRIK_DEFAULT_FRAME_S,
                    SONABRIK_DEFAULT_HOP_S, &g, NULL, NULL, l, m, POINTS, 1, warnings,
                    sizeof warnings, msg, sizeof msg) == SONABRIK_OK);
    CHECK(strstr(warnings, "2 channels") != NULL);
    /* The test for an empty string comes first, since strlen(warnings) - 1 would wrap around on
       one. */
    CHECK(warnings[0] != '\0' && warnings[strlen(warnings) - 1] == '\n');
    free(l);
  }
  free(x);
  free(times);
  free(rows);
  free(columns);
  free(silent);
}

static void a_constant_is_silent_frames(void) {
  /* Its mean taken away, nothing is left: every frame silent, at the floor. */
  enum { N = 4000 };
  static double x[N];
  /* 0.25 and its sums over a frame are exact in binary, so rounding leaves no residue in the mean. */
  for (size_t i = 0; i < N; ++i) x[i] = 0.25;
  sonabrik_over_time_grid g;
  double levels[8 * POINTS];
  int silent[8];
  char msg[256];
  CHECK(over_time(x, N, 1, SONABRIK_FULL_SCALE_LEVEL, 0, 0.0, 1024.0 / RATE, 512.0 / RATE, &g, NULL,
                  silent, levels, 8, POINTS, 1, NULL, 0, msg, sizeof msg) == SONABRIK_OK);
  /* 2976 / 512 + 1 = 6 frames, within the 8 the arrays hold; a capacity above the need is
     accepted. */
  CHECK(g.frames == (N - 1024) / 512 + 1);
  for (size_t k = 0; k < g.frames; ++k) {
    CHECK(silent[k] == 1);
    for (size_t i = 0; i < POINTS; ++i) CHECK(levels[k * POINTS + i] == -100.0);
  }
}

static void refusals_carry_the_library_messages(void) {
  /* Each entry breaks one rule. In the last, 2000 samples would cover the 0.04 s asked for (1920
     samples), but the frame used is 2048 samples long, so the stretch is refused. */
  static const struct {
    double frame_s, hop_s;
    size_t samples;
    const char *message;
  } cases[] = {
      {0.0, 0.01, 48000, "the samples: the frame length 0 s is not a time above 0"},
      {0.04, -1.0, 48000, "the samples: the hop -1 s is not a time above 0"},
      {0.001, 0.0005, 48000,
       "the samples: a frame of 0.001 s at 48000 Hz is shorter than the shortest analysed, 256 "
       "samples (0.00533333 s)"},
      {0.04, 0.05, 48000,
       "the samples: a hop of 0.05 s (2400 samples) is longer than the frame, 2048 samples "
       "(0.0426667 s): the samples between the frames would not be analysed"},
      {0.04, 0.000001, 48000, "the samples: a hop of 1e-06 s at 48000 Hz is less than one sample"},
      {0.04, 0.01, 2000,
       "the samples: the stretch of 0.0416667 s (2000 samples) is shorter than one frame, 2048 "
       "samples (0.0426667 s)"},
  };
  static double x[48000];
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < 48000; ++i) x[i] = 0.5 * sin(2 * pi * 1000.0 * (double)i / RATE);
  char msg[512];
  for (size_t c = 0; c < sizeof cases / sizeof cases[0]; ++c) {
    sonabrik_over_time_grid g;
    /* A value no refusal should leave behind, so that the zero checked below must have been
       written by the library. */
    g.frames = 99;
    /* The capacity is 0 here too, so a bad frame or hop has to be reported ahead of the lack of
       room. */
    const int code =
        over_time(x, cases[c].samples, 1, SONABRIK_RMS_LEVEL, 0, 0.0, cases[c].frame_s,
                  cases[c].hop_s, &g, NULL, NULL, NULL, 0, POINTS, 1, NULL, 0, msg, sizeof msg);
    CHECK(code == SONABRIK_BAD_INPUT);
    /* Written out instead of CHECK to print the case number and the message received. */
    if (strcmp(msg, cases[c].message) != 0) {
      fprintf(stderr, "case %zu: \"%s\"\n", c, msg);
      ++failures;
    }
    CHECK(g.frames == 0);
  }
  /* The interface's own refusals, and a file that is not there. */
  CHECK(over_time(x, 48000, 1, 7, 0, 0.0, 0.04, 0.01, NULL, NULL, NULL, NULL, 0, POINTS, 1, NULL, 0,
                  msg, sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "calibration") != NULL);
  /* Called directly because over_time fixes the sound field, and here 5 is passed in its place. */
  CHECK(sonabrik_over_time_samples(x, 48000, 1, RATE, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0, 0.0, 0.04,
                                   0.01, SONABRIK_RMS_WHOLE, 5, NULL, NULL, 0, 0, NULL, NULL, NULL,
                                   NULL, 0, POINTS, 1, NULL, NULL, NULL, 0, msg,
                                   sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "sound field") != NULL);
  {
    const double hz[3] = {125, 1000, 8000}, db[3] = {0, 1, 2};
    CHECK(sonabrik_over_time_samples(x, 48000, 1, RATE, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0, 0.0, 0.04,
                                     0.01, SONABRIK_RMS_WHOLE, SONABRIK_FREE_FIELD, hz, db, 3, 0,
                                     NULL, NULL, NULL, NULL, 0, POINTS, 1, NULL, NULL, NULL, 0, msg,
                                     sizeof msg) == SONABRIK_BAD_INPUT);
    CHECK(strcmp(msg, "an eardrum correction is used only with headphones") == 0);
  }
  /* A file that cannot be opened has its own code, apart from SONABRIK_BAD_INPUT, and the message
     must name the path. */
  CHECK(sonabrik_over_time_file("/nonexistent/sound.wav", SONABRIK_RMS_LEVEL, 70.0, 0, 0.0, 0.0,
                                0.04, 0.01, SONABRIK_RMS_WHOLE, SONABRIK_FREE_FIELD, NULL, NULL, 0,
                                0, NULL, NULL, NULL, NULL, 0, POINTS, 1, NULL, NULL, NULL, 0, msg,
                                sizeof msg) == SONABRIK_FILE_ERROR);
  CHECK(strstr(msg, "/nonexistent/sound.wav") != NULL);
}

int main(void) {
  frames_are_the_long_term_analysis_of_their_samples();
  a_constant_is_silent_frames();
  refusals_carry_the_library_messages();
  printf("C interface, over time: %d failed\n", failures);
  /* The status is 0 or 1, not the count: systems that keep only eight bits of it would show 256
     failures as success. */
  return failures == 0 ? 0 : 1;
}
