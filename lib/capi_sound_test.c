/* The sound analysis through the C interface, from C: two channels of a
 * sinusoid on an analysis bin, at levels known by hand. */
#include "sonabrik/sonabrik.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;
#define CHECK(c)                                                                                   \
  do {                                                                                             \
    if (!(c)) {                                                                                    \
      fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, #c);                                      \
      ++failures;                                                                                  \
    }                                                                                              \
  } while (0)

int main(void) {
  /* 1005 Hz at 32768 Hz lies on bin 1005 of a 32768-point frame (1 Hz
   * bins): all its power in the slice from 1000 to 1010 Hz, at 1005 Hz.
   * Channel 1 has the peak 0.5, channel 2 the peak 0.25: with a full-scale
   * sinusoid at 100 dB they are at 100 + 20 log10(0.5) = 93.98 dB and
   * 100 + 20 log10(0.25) = 87.96 dB. */
  const size_t frames = 32768 * 2;
  double *x = malloc(sizeof(double) * frames * 2);
  const double pi = 3.14159265358979323846;
  for (size_t i = 0; i < frames; ++i) {
    const double s = sin(2.0 * pi * 1005.0 * (double)i / 32768.0);
    x[2 * i] = 0.5 * s;
    x[2 * i + 1] = 0.25 * s;
  }
  enum { CAP = SONABRIK_MAX_COMPONENTS };
  static double f[2 * CAP], l[2 * CAP];
  size_t counts[2] = {0, 0};
  int warnings = -1;
  char msg[256];
  CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_FULL_SCALE_LEVEL, 100.0,
                                            0, 0.0, 0.0, 1.0, SONABRIK_RMS_LOUDEST,
                                            SONABRIK_RMS_WHOLE, f, l, CAP, counts, &warnings, msg,
                                            sizeof msg) == SONABRIK_OK);
  CHECK(counts[0] == 1 && counts[1] == 1);
  CHECK(fabs(f[0] - 1005.0) < 1e-9 && fabs(f[CAP] - 1005.0) < 1e-9);
  CHECK(fabs(l[0] - (100.0 + 20.0 * log10(0.5))) < 1e-9);
  CHECK(fabs(l[CAP] - (100.0 + 20.0 * log10(0.25))) < 1e-9);
  /* 32768 Hz is below 36 kHz. */
  CHECK(warnings == SONABRIK_WARN_LOW_RATE);

  /* The function without the rules takes the default ones: the same
   * components. */
  {
    static double f2[2 * CAP], l2[2 * CAP];
    size_t counts2[2] = {0, 0};
    CHECK(sonabrik_analyse_samples(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0, 0.0,
                                   1.0, f2, l2, CAP, counts2, NULL, msg,
                                   sizeof msg) == SONABRIK_OK);
    CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0,
                                              0.0, 0.0, 1.0, SONABRIK_RMS_LOUDEST,
                                              SONABRIK_RMS_WHOLE, f, l, CAP, counts, NULL, msg,
                                              sizeof msg) == SONABRIK_OK);
    CHECK(counts2[0] == counts[0] && counts2[1] == counts[1]);
    CHECK(l2[0] == l[0] && l2[CAP] == l[CAP] && f2[0] == f[0] && f2[CAP] == f[CAP]);
  }

  /* Channel 2 alone with its RMS level stated: the component carries it. */
  CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 2, 0.0,
                                            0.0, 1.0, SONABRIK_RMS_LOUDEST, SONABRIK_RMS_WHOLE, f,
                                            l, CAP, counts, NULL, msg, sizeof msg) == SONABRIK_OK);
  CHECK(counts[0] == 1 && fabs(l[0] - 70.0) < 1e-9);

  /* Both channels at an RMS level of 70 dB: the louder one has it, the
   * other stays 6.02 dB below; pooled, the mean square (0.125 + 0.03125) /
   * 2 = 0.078125 has it; each alone, both are at 70 dB. */
  {
    const int rules[3] = {SONABRIK_RMS_LOUDEST, SONABRIK_RMS_POOLED, SONABRIK_RMS_EACH};
    const double first[3] = {70.0, 70.0 + 10.0 * log10(0.125 / 0.078125), 70.0};
    const double second[3] = {70.0 + 20.0 * log10(0.5), 70.0 + 10.0 * log10(0.03125 / 0.078125),
                              70.0};
    for (int r = 0; r < 3; ++r) {
      CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0,
                                                0.0, 0.0, 1.0, rules[r], SONABRIK_RMS_WHOLE, f, l,
                                                CAP, counts, NULL, msg, sizeof msg) == SONABRIK_OK);
      CHECK(fabs(l[0] - first[r]) < 1e-9 && fabs(l[CAP] - second[r]) < 1e-9);
    }
  }

  /* No room, a bad calibration, a stretch shorter than a frame. */
  CHECK(sonabrik_analyse_samples_with_rules(
            x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0, 0.0, 1.0, SONABRIK_RMS_LOUDEST,
            SONABRIK_RMS_WHOLE, f, l, 0, counts, NULL, msg, sizeof msg) == SONABRIK_NO_ROOM);
  CHECK(counts[0] == 1);
  CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, 7, 70.0, 0, 0.0, 0.0, 1.0,
                                            SONABRIK_RMS_LOUDEST, SONABRIK_RMS_WHOLE, f, l, CAP,
                                            counts, NULL, msg, sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "calibration") != NULL);
  /* 200 samples are fewer than the shortest analysed, 256; a rule out of
   * range. */
  CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0,
                                            200.0 / 32768.0, 1.0, SONABRIK_RMS_LOUDEST,
                                            SONABRIK_RMS_WHOLE, f, l, CAP, counts, NULL, msg,
                                            sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "shorter than the shortest analysed, 256 samples") != NULL);
  CHECK(sonabrik_analyse_samples_with_rules(x, frames, 2, 32768.0, SONABRIK_RMS_LEVEL, 70.0, 0, 0.0,
                                            0.0, 1.0, 3, SONABRIK_RMS_WHOLE, f, l, CAP, counts,
                                            NULL, msg, sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "channel rule") != NULL);
  free(x);
  printf("C interface, sound: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
