/* The C interface's stop callback (sonabrik_set_stop): each long call asks
 * it, stops with SONABRIK_STOPPED once it says so, and runs to its end
 * while it says no; each thread has its own. */
#include "sonabrik/sonabrik.h"

#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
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

/* Says stop from its `stop_at`-th call on (never with 0); counts the calls. */
struct stopper {
  atomic_long calls;
  long stop_at;
};

static int should_stop(void *context) {
  struct stopper *s = context;
  const long k = atomic_fetch_add(&s->calls, 1) + 1;
  return s->stop_at > 0 && k >= s->stop_at;
}

#define STIMULI 64
#define FRAMES (48000 * 4)
static double hz[STIMULI][8], db[STIMULI][8], levels[STIMULI * SONABRIK_PATTERN_POINTS];
static double samples[FRAMES];
static double times[1000], frame_levels[1000 * SONABRIK_PATTERN_POINTS];
static double component_hz[SONABRIK_MAX_COMPONENTS], component_db[SONABRIK_MAX_COMPONENTS];

/* The three kinds of long call; the code each returns. */
static int batch(char *msg, size_t size) {
  const double *h[STIMULI], *d[STIMULI];
  size_t n[STIMULI], failed = 0;
  for (int i = 0; i < STIMULI; ++i) {
    h[i] = hz[i];
    d[i] = db[i];
    n[i] = 8;
  }
  const int code = sonabrik_patterns(STIMULI, h, d, n, SONABRIK_FREE_FIELD, NULL, NULL, 0, 4, NULL,
                                     NULL, levels, SONABRIK_PATTERN_POINTS, 1, &failed, msg, size);
  CHECK(failed == STIMULI); /* a stop is no stimulus's fault */
  return code;
}

static int spectrum(char *msg, size_t size) {
  size_t count = 0;
  return sonabrik_analyse_samples_with_rules(samples, FRAMES, 1, 48000, SONABRIK_RMS_LEVEL, 60, 0,
                                             0, 0, 0, SONABRIK_RMS_LOUDEST, SONABRIK_RMS_WHOLE,
                                             component_hz, component_db, SONABRIK_MAX_COMPONENTS,
                                             &count, NULL, msg, size);
}

static int frames(char *msg, size_t size) {
  sonabrik_over_time_grid grid;
  return sonabrik_over_time_samples(
      samples, FRAMES, 1, 48000, SONABRIK_RMS_LEVEL, 60, 0, 0, 0, SONABRIK_DEFAULT_FRAME_S, 0.01,
      SONABRIK_RMS_WHOLE, SONABRIK_FREE_FIELD, NULL, NULL, 0, 4, &grid, times, NULL, frame_levels,
      1000, SONABRIK_PATTERN_POINTS, 1, NULL, NULL, NULL, 0, msg, size);
}

static void *stop_at_once(void *unused) {
  static struct stopper s = {0, 1};
  (void)unused;
  sonabrik_set_stop(should_stop, &s);
  return NULL;
}

int main(void) {
  char msg[256];
  for (int i = 0; i < STIMULI; ++i)
    for (int k = 0; k < 8; ++k) {
      hz[i][k] = 200.0 * (k + 1) + i;
      db[i][k] = 40.0 + k;
    }
  /* Tones of 1 and 3 kHz: every frame has power. */
  const double pi = 3.14159265358979323846;
  for (int i = 0; i < FRAMES; ++i)
    samples[i] = 0.3 * sin(2 * pi * 1000.0 * i / 48000) + 0.1 * sin(2 * pi * 3000.0 * i / 48000);

  /* The call; the calls of the callback it makes at least, running to its
   * end. */
  struct {
    const char *name;
    int (*run)(char *, size_t);
    long asks;
  } calls[] = {
      {"sonabrik_patterns", batch, STIMULI},                /* one a stimulus */
      {"sonabrik_analyse_samples_with_rules", spectrum, 2}, /* between blocks */
      {"sonabrik_over_time_samples", frames, 300},          /* one a frame at least */
  };
  for (size_t c = 0; c < sizeof calls / sizeof calls[0]; ++c) {
    struct stopper never = {0, 0}, at_once = {0, 1}, later = {0, 3};
    sonabrik_set_stop(NULL, NULL);
    CHECK(calls[c].run(msg, sizeof msg) == SONABRIK_OK);
    sonabrik_set_stop(should_stop, &never);
    if (calls[c].run(msg, sizeof msg) != SONABRIK_OK || atomic_load(&never.calls) < calls[c].asks) {
      fprintf(stderr, "%s: asked %ld times running to its end: %s\n", calls[c].name,
              (long)atomic_load(&never.calls), msg);
      ++failures;
    }
    sonabrik_set_stop(should_stop, &at_once);
    if (calls[c].run(msg, sizeof msg) != SONABRIK_STOPPED ||
        strcmp(msg, "stopped by the caller") != 0) {
      fprintf(stderr, "%s: not stopped at once: %s\n", calls[c].name, msg);
      ++failures;
    }
    sonabrik_set_stop(should_stop, &later);
    CHECK(calls[c].run(msg, sizeof msg) == SONABRIK_STOPPED);
    CHECK(atomic_load(&later.calls) >= 3);
    /* Removed, the callback is asked nothing more. */
    sonabrik_set_stop(NULL, NULL);
    const long asked = atomic_load(&later.calls);
    CHECK(calls[c].run(msg, sizeof msg) == SONABRIK_OK && atomic_load(&later.calls) == asked);
  }

  /* Another thread's callback is its own. */
  pthread_t other;
  CHECK(pthread_create(&other, NULL, stop_at_once, NULL) == 0 && pthread_join(other, NULL) == 0);
  CHECK(batch(msg, sizeof msg) == SONABRIK_OK);

  if (failures > 0) return 1;
  printf("the stop callback stops each long call and nothing else\n");
  return 0;
}
