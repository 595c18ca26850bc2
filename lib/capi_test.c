/* The C interface, used from C against the shared library. */
#include "sonabrik/sonabrik.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

#define CHECK(cond)                                                                                \
  do {                                                                                             \
    if (!(cond)) {                                                                                 \
      fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond);                           \
      ++failures;                                                                                  \
    }                                                                                              \
  } while (0)

int main(void) {
  char msg[256];
  double fc[SONABRIK_PATTERN_POINTS], erb[SONABRIK_PATTERN_POINTS], el[SONABRIK_PATTERN_POINTS];

  /* One component of 1000 Hz at 60 dB in the frontal field: the
   * corrections cancel at 1000 Hz; the peak at E = 15.6 (point 139) reads
   * 60.0, E = 8.8 (point 71) -97.9, and the first point is the floor. */
  const double f[1] = {1000.0}, l[1] = {60.0};
  CHECK(sonabrik_pattern(f, l, 1, SONABRIK_FREE_FIELD, NULL, NULL, 0, fc, erb, el, msg,
                         sizeof msg) == SONABRIK_OK);
  CHECK(strcmp(msg, "") == 0);
  CHECK(fabs(erb[138] - 15.6) < 1e-9);
  CHECK(fabs(el[138] - 60.0) < 0.05);
  CHECK(fabs(el[70] + 97.9) < 0.05);
  CHECK(fabs(fc[70] - 362.1) < 0.05);
  CHECK(el[0] == -100.0);

  /* Over headphones with the eardrum table of 125 to 1000 Hz (0 to 6 dB):
   * 56.6 - 2.6 + 6 = 60 dB at the cochlea, the same peak. */
  const double tf[4] = {125, 250, 500, 1000}, tc[4] = {0, 1, 3, 6};
  const double l2[1] = {56.6};
  CHECK(sonabrik_pattern(f, l2, 1, SONABRIK_HEADPHONES, tf, tc, 4, NULL, NULL, el, msg,
                         sizeof msg) == SONABRIK_OK);
  CHECK(fabs(el[138] - 60.0) < 0.05);

  /* Refusals come back as a code and a message. */
  const double low[1] = {19.96};
  CHECK(sonabrik_pattern(low, l, 1, SONABRIK_FREE_FIELD, NULL, NULL, 0, NULL, NULL, el, msg,
                         sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "19.96") != NULL);
  char tiny[8];
  CHECK(sonabrik_pattern(low, l, 1, 7, NULL, NULL, 0, NULL, NULL, el, tiny, sizeof tiny) ==
        SONABRIK_BAD_INPUT);
  CHECK(strlen(tiny) == 7);
  CHECK(sonabrik_pattern(NULL, l, 1, 0, NULL, NULL, 0, NULL, NULL, el, msg, sizeof msg) ==
        SONABRIK_BAD_INPUT);

  /* Two eardrum points too close to be told apart from 18000 Hz: no
   * polynomial through both, refused as bad input. */
  const double cf[3] = {1000, nextafter(1000.0, 2000.0), 2000}, cc[3] = {0, 1, 3};
  const double top[1] = {18000};
  CHECK(sonabrik_pattern(top, l, 1, SONABRIK_HEADPHONES, cf, cc, 3, NULL, NULL, el, msg,
                         sizeof msg) == SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "18000 Hz") != NULL);

  /* Builders: 1000 to 1031 Hz is three components with the power warning;
   * 100 to 1000 Hz is 90, more than ten places hold. */
  double bf[SONABRIK_MAX_COMPONENTS], bl[SONABRIK_MAX_COMPONENTS];
  size_t n = 0;
  int warning = 0;
  CHECK(sonabrik_white_band(1000, 1031, 40, bf, bl, SONABRIK_MAX_COMPONENTS, &n, &warning, msg,
                            sizeof msg) == SONABRIK_OK);
  CHECK(n == 3 && warning == 1 && bf[0] == 1005.0 && bl[0] == 50.0);
  CHECK(sonabrik_white_band(100, 1000, 30, bf, bl, 10, &n, &warning, msg, sizeof msg) ==
        SONABRIK_NO_ROOM);
  CHECK(n == 90);
  CHECK(sonabrik_harmonics(200, 1000, 200, 60, NULL, 0, NULL, 0, bf, bl, SONABRIK_MAX_COMPONENTS,
                           &n, msg, sizeof msg) == SONABRIK_OK);
  CHECK(n == 5 && bf[4] == 1000.0);
  CHECK(sonabrik_pink_band(100, 10000, 30, 1000, bf, bl, SONABRIK_MAX_COMPONENTS, &n, msg,
                           sizeof msg) == SONABRIK_OK);
  CHECK(n == 990);
  double bands[26];
  for (int b = 0; b < 26; ++b) bands[b] = -100.0;
  bands[13] = 60.0;
  CHECK(sonabrik_third_octaves(bands, bf, bl, SONABRIK_MAX_COMPONENTS, &n, msg, sizeof msg) ==
        SONABRIK_OK);
  CHECK(n == 20);
  bands[13] = INFINITY;
  CHECK(sonabrik_third_octaves(bands, bf, bl, SONABRIK_MAX_COMPONENTS, &n, msg, sizeof msg) ==
        SONABRIK_BAD_INPUT);
  CHECK(strstr(msg, "band 14") != NULL);
  CHECK(sonabrik_read_eardrum_file("/nonexistent/eardrum.txt", bf, bl, 100, &n, msg, sizeof msg) ==
        SONABRIK_FILE_ERROR);
  CHECK(strstr(msg, "/nonexistent/eardrum.txt") != NULL);
  CHECK(sonabrik_read_eardrum_file("/", bf, bl, 100, &n, msg, sizeof msg) == SONABRIK_FILE_ERROR);

  CHECK(fabs(sonabrik_erb_width_hz(1000) - 132.44) < 0.005);
  CHECK(fabs(sonabrik_erb_frequency_hz(sonabrik_erb_number(1000)) - 1000) < 1e-9);
  /* Off the scale: NaN. */
  CHECK(isnan(sonabrik_erb_width_hz(-1e308)));
  CHECK(isnan(sonabrik_erb_frequency_hz(-INFINITY)));
  CHECK(isnan(sonabrik_erb_number(NAN)));
  CHECK(strcmp(sonabrik_version(), "1.0") == 0);

  printf("C interface: %d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
