/* The MEX gateway of the Octave and MATLAB functions.
 *
 * One compiled file serves every function: it is installed once under each
 * function's name (sonabrik_pattern.mex, sonabrik_harmonics.mex, ...) and
 * runs the function its own name names.  The sonabrik_*.m file of the same
 * name holds the function's help text; the interpreter runs the MEX file
 * in its place.
 *
 * Everything is computed by the library, through its C interface; the
 * gateway only checks the types and shapes of what it is given, copies
 * numbers in and out, and turns the library's error codes into Octave
 * errors with the identifiers sonabrik:badInput and sonabrik:file; a
 * Ctrl-C stops the library's long computations and ends the call as
 * Octave's interrupt.  Doubles are read where the interpreter holds them;
 * every buffer is either on the stack or allocated with mxMalloc, which
 * the interpreter frees itself when an error or an interrupt leaves the
 * gateway. */
#include "mex.h"
#include "sonabrik/sonabrik.h"
#ifdef HAVE_OCTAVE
#include "quit.h"
#endif

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define BAD_INPUT_ID "sonabrik:badInput"
#define FILE_ID "sonabrik:file"
#define INTERRUPTED_ID "sonabrik:interrupted"
#define EARDRUM_CAPACITY 100
#define BATCH_CHUNK 2048

/* An error with its identifier; Octave puts the function's name before
 * the message. */
static void fail(const char *id, const char *format, ...) {
  char message[1200];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof message, format, args);
  va_end(args);
  mexErrMsgIdAndTxt(id, "%s", message);
}

/* ---- Ctrl-C.  Octave's thread for signals counts an interrupt in
 * octave_interrupt_state (quit.h), which the interpreter looks at between
 * statements; inside the gateway the library looks at it through its stop
 * callback (sonabrik_set_stop), between stimuli, blocks of samples and
 * frames, on any of its threads.  A MATLAB build has no such state to read
 * and runs each call to its end. */

#ifdef HAVE_OCTAVE
/* Whether Ctrl-C has been pressed: the library's stop callback, on any of
 * its threads.  The state is one sig_atomic_t, read afresh at each call. */
static int interrupted(void *context) {
  (void)context;
  return *(volatile sig_atomic_t *)&octave_interrupt_state > 0;
}
#endif

/* Octave's own interrupt, as the interpreter raises it, once Ctrl-C has
 * been pressed: the call ends as any statement interrupted does. */
static void stop_if_interrupted(void) {
#ifdef HAVE_OCTAVE
  if (octave_interrupt_state > 0) {
    octave_signal_caught = 0;
    octave_handle_signal();
  }
#endif
}

/* A library call's code and message as an error, or nothing on success. */
static void check(int code, const char *message, const char *context) {
  const char *id = code == SONABRIK_FILE_ERROR ? FILE_ID : BAD_INPUT_ID;
  if (code == SONABRIK_OK) return;
  if (code == SONABRIK_STOPPED) {
    stop_if_interrupted();
    /* Stopped for an interrupt that the interpreter has taken back since. */
    fail(INTERRUPTED_ID, "interrupted");
  }
  if (context != NULL)
    fail(id, "%s: %s", context, message);
  else
    fail(id, "%s", message);
}

/* The class of a value, as Octave names it. */
static const char *class_of(const mxArray *a) {
  return mxGetClassName(a);
}

/* A problem's text into `problem`; 0, for returning at once. */
static int problem_is(char *problem, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(problem, size, format, args);
  va_end(args);
  return 0;
}

/* "1 level", "2 levels": a count with its noun. */
static const char *noun(size_t n, const char *one, const char *many) {
  return n == 1 ? one : many;
}

/* The numbers of a real, full numeric array as doubles; `what` names the
 * argument in the messages.  Any numeric class is taken; logical values,
 * text, cells, structs, complex and sparse arrays are refused: NULL, with
 * the reason in `problem`.  Doubles are read where they are, without a
 * copy; other classes are converted into a buffer of the interpreter's.
 * An empty array gives a pointer too, to nothing. */
static const double *numbers_or_problem(const mxArray *a, const char *what, size_t *count,
                                        char *problem, size_t size) {
  static const double nothing = 0.0;
  size_t n, k;
  double *out;
  const void *data;
  if (a == NULL || !mxIsNumeric(a)) {
    problem_is(problem, size, "%s must be real numbers, not %s", what,
               a == NULL ? "nothing" : class_of(a));
    return NULL;
  }
  if (mxIsComplex(a)) {
    problem_is(problem, size, "%s must be real numbers, not complex ones", what);
    return NULL;
  }
  if (mxIsSparse(a)) {
    problem_is(problem, size, "%s must be a full array, not a sparse one", what);
    return NULL;
  }
  n = mxGetNumberOfElements(a);
  *count = n;
  if (n == 0) return &nothing;
  data = mxGetData(a);
  if (mxGetClassID(a) == mxDOUBLE_CLASS) return (const double *)data;
  out = (double *)mxMalloc(n * sizeof(double));
  switch (mxGetClassID(a)) {
#define COPY(CLASS, TYPE)                                                                          \
  case CLASS:                                                                                      \
    for (k = 0; k < n; ++k) out[k] = (double)((const TYPE *)data)[k];                              \
    break;
    COPY(mxSINGLE_CLASS, float)
    COPY(mxINT8_CLASS, int8_t)
    COPY(mxUINT8_CLASS, uint8_t)
    COPY(mxINT16_CLASS, int16_t)
    COPY(mxUINT16_CLASS, uint16_t)
    COPY(mxINT32_CLASS, int32_t)
    COPY(mxUINT32_CLASS, uint32_t)
    COPY(mxINT64_CLASS, int64_t)
    COPY(mxUINT64_CLASS, uint64_t)
#undef COPY
  default:
    problem_is(problem, size, "%s must be real numbers, not %s", what, class_of(a));
    return NULL;
  }
  return out;
}

static const double *numbers(const mxArray *a, const char *what, size_t *count) {
  char problem[1200];
  const double *v = numbers_or_problem(a, what, count, problem, sizeof problem);
  if (v == NULL) fail(BAD_INPUT_ID, "%s", problem);
  return v;
}

/* An array's size as text, "2x3x4". */
static const char *size_text(const mxArray *a) {
  static char text[128];
  const mwSize *dims = mxGetDimensions(a);
  size_t k, used = 0, n = mxGetNumberOfDimensions(a);
  text[0] = '\0';
  for (k = 0; k < n && used < sizeof text - 24; ++k)
    used += (size_t)snprintf(text + used, sizeof text - used, k == 0 ? "%lu" : "x%lu",
                             (unsigned long)dims[k]);
  return text;
}

/* A row or a column of numbers (or an empty array); NULL with the reason in
 * `problem` if not. */
static const double *vector_or_problem(const mxArray *a, const char *what, size_t *count,
                                       char *problem, size_t size) {
  const double *v = numbers_or_problem(a, what, count, problem, size);
  if (v != NULL && *count > 0 &&
      (mxGetNumberOfDimensions(a) != 2 || (mxGetM(a) != 1 && mxGetN(a) != 1))) {
    problem_is(problem, size, "%s must be a row or a column of numbers, not a %s array", what,
               size_text(a));
    return NULL;
  }
  return v;
}

static const double *vector(const mxArray *a, const char *what, size_t *count) {
  char problem[1200];
  const double *v = vector_or_problem(a, what, count, problem, sizeof problem);
  if (v == NULL) fail(BAD_INPUT_ID, "%s", problem);
  return v;
}

/* A frames x channels matrix's numbers interleaved, frame by frame, as the
 * library takes them: one channel is that already and is read where it
 * is; several are copied into a buffer of the interpreter's, which
 * *copy holds then (else NULL) for the caller to free. */
static const double *interleaved(const double *m, size_t frames, size_t channels, double **copy) {
  size_t k, i;
  *copy = NULL;
  if (channels == 1) return m;
  *copy = mxMalloc(frames * channels * sizeof **copy);
  for (k = 0; k < channels; ++k)
    for (i = 0; i < frames; ++i) (*copy)[i * channels + k] = m[k * frames + i];
  return *copy;
}

/* One number. */
static double scalar(const mxArray *a, const char *what) {
  size_t n;
  const double *v = numbers(a, what, &n);
  if (n != 1) fail(BAD_INPUT_ID, "%s must be one number, not %u values", what, (unsigned)n);
  return v[0];
}

/* Whether an argument was left out: not given, or given as []. */
static int omitted(int nrhs, const mxArray *prhs[], int k) {
  return k >= nrhs || (mxIsDouble(prhs[k]) && mxGetNumberOfElements(prhs[k]) == 0);
}

/* Text of one row, in a buffer of the interpreter's. */
static char *text(const mxArray *a, const char *what) {
  char *s;
  if (!mxIsChar(a)) fail(BAD_INPUT_ID, "%s must be text, not %s", what, class_of(a));
  if (mxGetNumberOfElements(a) > 0 && mxGetM(a) != 1)
    fail(BAD_INPUT_ID, "%s must be one line of text", what);
  s = mxArrayToString(a);
  if (s == NULL) fail(BAD_INPUT_ID, "%s cannot be read as text", what);
  if (strlen(s) != mxGetNumberOfElements(a)) fail(BAD_INPUT_ID, "%s holds a NUL character", what);
  return s;
}

static mxArray *column(const double *values, size_t n) {
  mxArray *a = mxCreateDoubleMatrix(n, 1, mxREAL);
  if (n > 0) memcpy(mxGetPr(a), values, n * sizeof(double));
  return a;
}

static void check_counts(int nlhs, int nrhs, int least, int most, int outputs) {
  if (nrhs < least || nrhs > most) {
    if (least == most)
      fail(BAD_INPUT_ID, "takes %d argument%s, not %d", least, least == 1 ? "" : "s", nrhs);
    else
      fail(BAD_INPUT_ID, "takes %d to %d arguments, not %d", least, most, nrhs);
  }
  if (nlhs > outputs)
    fail(BAD_INPUT_ID, "gives at most %d output%s, not %d", outputs, outputs == 1 ? "" : "s", nlhs);
}

/* ---- The sound field and the eardrum table. */

struct transmission {
  int field;
  const double *eardrum_hz;
  const double *eardrum_db;
  size_t eardrum_n;
  double file_hz[EARDRUM_CAPACITY];
  double file_db[EARDRUM_CAPACITY];
};

static int field_of(const mxArray *a) {
  const char *name = text(a, "the sound field");
  if (strcmp(name, "free") == 0) return SONABRIK_FREE_FIELD;
  if (strcmp(name, "diffuse") == 0) return SONABRIK_DIFFUSE_FIELD;
  if (strcmp(name, "headphones") == 0) return SONABRIK_HEADPHONES;
  fail(BAD_INPUT_ID, "sound field '%s' is not one of free, diffuse, headphones", name);
  return SONABRIK_FREE_FIELD;
}

/* An eardrum correction file read by the library. */
static size_t read_eardrum(const char *path, double *hz, double *db) {
  char message[1024];
  size_t n = 0;
  check(sonabrik_read_eardrum_file(path, hz, db, EARDRUM_CAPACITY, &n, message, sizeof message),
        message, NULL);
  return n;
}

/* The field (argument k) and the eardrum (argument k + 1): a correction
 * file's path or a cell {frequency_hz, correction_db}. */
static void transmission_of(int nrhs, const mxArray *prhs[], int k, struct transmission *t) {
  t->field = omitted(nrhs, prhs, k) ? SONABRIK_FREE_FIELD : field_of(prhs[k]);
  t->eardrum_hz = t->eardrum_db = NULL;
  t->eardrum_n = 0;
  if (omitted(nrhs, prhs, k + 1)) return;
  if (mxIsChar(prhs[k + 1])) {
    t->eardrum_n =
        read_eardrum(text(prhs[k + 1], "the eardrum file's name"), t->file_hz, t->file_db);
    t->eardrum_hz = t->file_hz;
    t->eardrum_db = t->file_db;
  } else if (mxIsCell(prhs[k + 1]) && mxGetNumberOfElements(prhs[k + 1]) == 2) {
    size_t nf, nc;
    t->eardrum_hz = vector(mxGetCell(prhs[k + 1], 0), "the eardrum table's frequencies", &nf);
    t->eardrum_db = vector(mxGetCell(prhs[k + 1], 1), "the eardrum table's corrections", &nc);
    if (nf != nc)
      fail(BAD_INPUT_ID, "eardrum table: %u %s but %u %s", (unsigned)nf,
           noun(nf, "frequency", "frequencies"), (unsigned)nc,
           noun(nc, "correction", "corrections"));
    /* The C interface reads 0 points as no table; an empty table is
     * refused as the library refuses any table of fewer than 3 points. */
    if (nf == 0) fail(BAD_INPUT_ID, "eardrum table: 0 points, 3 to 100 needed");
    t->eardrum_n = nf;
  } else {
    fail(BAD_INPUT_ID,
         "the eardrum must be a correction file's name or a cell {frequency_hz, correction_db}, "
         "not %s",
         class_of(prhs[k + 1]));
  }
}

/* ---- The functions. */

/* One stimulus's pattern into the three arrays (any may be NULL). */
static void one_pattern(const double *hz, const double *db, size_t n, const struct transmission *t,
                        double *out_hz, double *out_erb, double *out_db, const char *context) {
  char message[1024];
  check(sonabrik_pattern(hz, db, n, t->field, t->eardrum_hz, t->eardrum_db, t->eardrum_n, out_hz,
                         out_erb, out_db, message, sizeof message),
        message, context);
}

static mxArray *grid_struct(int with_levels, mxArray **levels_out) {
  static const char *names3[] = {"frequency_hz", "erb_number", "level_db"};
  mxArray *s = mxCreateStructMatrix(1, 1, with_levels ? 3 : 2, names3);
  mxSetField(s, 0, "frequency_hz", mxCreateDoubleMatrix(SONABRIK_PATTERN_POINTS, 1, mxREAL));
  mxSetField(s, 0, "erb_number", mxCreateDoubleMatrix(SONABRIK_PATTERN_POINTS, 1, mxREAL));
  if (with_levels) {
    *levels_out = mxCreateDoubleMatrix(SONABRIK_PATTERN_POINTS, 1, mxREAL);
    mxSetField(s, 0, "level_db", *levels_out);
  }
  return s;
}

/* The levels of nf components: the nl given, or the one given for each of
 * them. */
static const double *levels_of(const double *db, size_t nl, size_t nf) {
  double *each;
  size_t k;
  if (nl != 1 || nf == 1) return db;
  each = (double *)mxMalloc((nf > 0 ? nf : 1) * sizeof *each);
  for (k = 0; k < nf; ++k) each[k] = db[0];
  return each;
}

static void pattern_of_stimulus(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  size_t nf, nl;
  const double *hz, *db;
  struct transmission t;
  mxArray *s, *levels = NULL;
  check_counts(nlhs, nrhs, 2, 4, 1);
  hz = vector(prhs[0], "freq_hz", &nf);
  db = vector(prhs[1], "level_db", &nl);
  if (nl == 1) {
    db = levels_of(db, nl, nf);
    nl = nf;
  }
  if (nf != nl)
    fail(BAD_INPUT_ID, "%u %s but %u %s", (unsigned)nf, noun(nf, "frequency", "frequencies"),
         (unsigned)nl, noun(nl, "level", "levels"));
  transmission_of(nrhs, prhs, 2, &t);
  s = grid_struct(1, &levels);
  one_pattern(hz, db, nf, &t, mxGetPr(mxGetField(s, 0, "frequency_hz")),
              mxGetPr(mxGetField(s, 0, "erb_number")), mxGetPr(levels), NULL);
  plhs[0] = s;
}

/* Stimulus i of a batch, a cell {freq_hz, level_db}: its numbers, or 0
 * with the reason it is refused in `problem`. */
static int read_stimulus(const mxArray *s, size_t i, const double **hz, const double **db,
                         size_t *n, char *problem, size_t size) {
  char what[96], context[64];
  size_t nl;
  snprintf(context, sizeof context, "stimulus %u", (unsigned)(i + 1));
  if (s == NULL || !mxIsCell(s))
    return problem_is(problem, size, "%s must be a cell {freq_hz, level_db}, not %s", context,
                      s == NULL ? "nothing" : class_of(s));
  if (mxGetNumberOfElements(s) != 2)
    return problem_is(problem, size, "%s must be a cell {freq_hz, level_db}, not a cell of %u",
                      context, (unsigned)mxGetNumberOfElements(s));
  snprintf(what, sizeof what, "%s's freq_hz", context);
  *hz = vector_or_problem(mxGetCell(s, 0), what, n, problem, size);
  if (*hz == NULL) return 0;
  snprintf(what, sizeof what, "%s's level_db", context);
  *db = vector_or_problem(mxGetCell(s, 1), what, &nl, problem, size);
  if (*db == NULL) return 0;
  if (nl == 1) {
    *db = levels_of(*db, nl, *n);
    nl = *n;
  }
  if (*n != nl)
    return problem_is(problem, size, "%s: %u %s but %u %s", context, (unsigned)*n,
                      noun(*n, "frequency", "frequencies"), (unsigned)nl,
                      noun(nl, "level", "levels"));
  return 1;
}

/* `chunk` patterns a row each (point k of stimulus i at i * 372 + k) into
 * rows from `from` on of Octave's column-major count x 372 matrix, in
 * blocks that stay in the cache. */
static void rows_into_columns(const double *rows, size_t chunk, size_t from, size_t count,
                              double *out) {
  enum { BLOCK = 16 };
  size_t i0, k0, i, k;
  for (i0 = 0; i0 < chunk; i0 += BLOCK)
    for (k0 = 0; k0 < SONABRIK_PATTERN_POINTS; k0 += BLOCK)
      for (i = i0; i < i0 + BLOCK && i < chunk; ++i)
        for (k = k0; k < k0 + BLOCK && k < SONABRIK_PATTERN_POINTS; ++k)
          out[k * count + from + i] = rows[i * SONABRIK_PATTERN_POINTS + k];
}

/* A batch: a cell array of stimuli, each a cell {freq_hz, level_db}; the
 * levels come back as one row per stimulus, and the points' frequencies
 * and ERB numbers, the same for every pattern, as a second output.  The
 * stimuli are read in order up to the first that is refused by its form,
 * those before it computed by the library's batch, on SONABRIK_THREADS
 * threads (by default one per processor); the first stimulus at fault, by
 * its form or by the library, is the one reported. */
static void pattern_of_batch(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  const mxArray *stimuli = prhs[0];
  size_t count = mxGetNumberOfElements(stimuli), ready, failed = 0;
  struct transmission t;
  mxArray *grid;
  check_counts(nlhs, nrhs, 1, 3, 2);
  transmission_of(nrhs, prhs, 1, &t);
  plhs[0] = mxCreateDoubleMatrix(count, SONABRIK_PATTERN_POINTS, mxREAL);
  grid = grid_struct(0, NULL);
  if (count == 0) {
    /* No stimulus: the grid, the same for every pattern, from a pattern of
     * one tone. */
    static const double tone_hz = 1000.0, tone_db = 0.0;
    one_pattern(&tone_hz, &tone_db, 1, &t, mxGetPr(mxGetField(grid, 0, "frequency_hz")),
                mxGetPr(mxGetField(grid, 0, "erb_number")), NULL, NULL);
  } else {
    const double **hz = mxMalloc(count * sizeof *hz), **db = mxMalloc(count * sizeof *db);
    size_t *n = mxMalloc(count * sizeof *n), from, chunk;
    double *rows;
    char problem[1200], message[1024], context[64];
    for (ready = 0; ready < count; ++ready) {
      if (!read_stimulus(mxGetCell(stimuli, ready), ready, &hz[ready], &db[ready], &n[ready],
                         problem, sizeof problem))
        break;
      if (ready % 4096 == 4095) stop_if_interrupted();
    }
    /* The library writes each pattern as a row of its own, and the rows
     * are turned into the columns of Octave's matrix afterwards: threads
     * writing neighbouring stimuli into the same cache lines would slow
     * each other down.  The batch goes in chunks of BATCH_CHUNK stimuli, so
     * that the rows need little room; the chunks, in order, report the
     * first stimulus at fault as one call would. */
    rows = mxMalloc((ready < BATCH_CHUNK ? (ready > 0 ? ready : 1) : BATCH_CHUNK) *
                    SONABRIK_PATTERN_POINTS * sizeof *rows);
    for (from = 0; from < ready; from += chunk) {
      int code;
      chunk = ready - from < BATCH_CHUNK ? ready - from : BATCH_CHUNK;
      code = sonabrik_patterns(chunk, hz + from, db + from, n + from, t.field, t.eardrum_hz,
                               t.eardrum_db, t.eardrum_n, 0,
                               from == 0 ? mxGetPr(mxGetField(grid, 0, "frequency_hz")) : NULL,
                               from == 0 ? mxGetPr(mxGetField(grid, 0, "erb_number")) : NULL, rows,
                               SONABRIK_PATTERN_POINTS, 1, &failed, message, sizeof message);
      snprintf(context, sizeof context, "stimulus %u", (unsigned)(from + failed + 1));
      check(code, message, context);
      rows_into_columns(rows, chunk, from, count, mxGetPr(plhs[0]));
    }
    mxFree(rows);
    if (ready < count) fail(BAD_INPUT_ID, "%s", problem);
  }
  if (nlhs > 1)
    plhs[1] = grid;
  else
    mxDestroyArray(grid);
}

static void pattern(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  if (nrhs >= 1 && mxIsCell(prhs[0]))
    pattern_of_batch(nlhs, plhs, nrhs, prhs);
  else
    pattern_of_stimulus(nlhs, plhs, nrhs, prhs);
}

/* A builder's components as two columns. */
static void components_out(int nlhs, mxArray *plhs[], const double *hz, const double *db,
                           size_t n) {
  plhs[0] = column(hz, n);
  if (nlhs > 1) plhs[1] = column(db, n);
}

static void harmonics(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  double hz[SONABRIK_MAX_COMPONENTS], db[SONABRIK_MAX_COMPONENTS];
  char message[1024];
  const double *remove = NULL, *add = NULL;
  size_t n_remove = 0, n_add = 0, n = 0;
  double first, last, f0, level;
  check_counts(nlhs, nrhs, 4, 6, 2);
  first = scalar(prhs[0], "first");
  last = scalar(prhs[1], "last");
  f0 = scalar(prhs[2], "f0");
  level = scalar(prhs[3], "level");
  if (nrhs > 4) remove = vector(prhs[4], "remove", &n_remove);
  if (nrhs > 5) add = vector(prhs[5], "add", &n_add);
  check(sonabrik_harmonics(first, last, f0, level, remove, n_remove, add, n_add, hz, db,
                           SONABRIK_MAX_COMPONENTS, &n, message, sizeof message),
        message, NULL);
  components_out(nlhs, plhs, hz, db, n);
}

static void white_band(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  double hz[SONABRIK_MAX_COMPONENTS], db[SONABRIK_MAX_COMPONENTS];
  char message[1024];
  size_t n = 0;
  int warning = 0;
  double lo, hi, spectrum_level;
  check_counts(nlhs, nrhs, 3, 3, 3);
  lo = scalar(prhs[0], "lo");
  hi = scalar(prhs[1], "hi");
  spectrum_level = scalar(prhs[2], "spectrum_level");
  check(sonabrik_white_band(lo, hi, spectrum_level, hz, db, SONABRIK_MAX_COMPONENTS, &n, &warning,
                            message, sizeof message),
        message, NULL);
  if (warning)
    mexWarnMsgIdAndTxt("sonabrik:powerWarning",
                       "the comb of %.17g to %.17g Hz misses the band's "
                       "power by more than 0.1 dB; make the spacing (10 Hz, or 1 Hz up to 30 Hz "
                       "wide) a whole divisor of the bandwidth",
                       lo, hi);
  components_out(nlhs, plhs, hz, db, n);
  if (nlhs > 2) plhs[2] = mxCreateLogicalScalar(warning != 0);
}

static void pink_band(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  double hz[SONABRIK_MAX_COMPONENTS], db[SONABRIK_MAX_COMPONENTS];
  char message[1024];
  size_t n = 0;
  double lo, hi, level, ref = 1000.0;
  check_counts(nlhs, nrhs, 3, 4, 2);
  lo = scalar(prhs[0], "lo");
  hi = scalar(prhs[1], "hi");
  level = scalar(prhs[2], "level");
  if (!omitted(nrhs, prhs, 3)) ref = scalar(prhs[3], "ref");
  check(sonabrik_pink_band(lo, hi, level, ref, hz, db, SONABRIK_MAX_COMPONENTS, &n, message,
                           sizeof message),
        message, NULL);
  components_out(nlhs, plhs, hz, db, n);
}

static void third_octaves(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  double hz[SONABRIK_MAX_COMPONENTS], db[SONABRIK_MAX_COMPONENTS];
  char message[1024];
  size_t n = 0, bands;
  const double *levels;
  check_counts(nlhs, nrhs, 1, 1, 2);
  levels = vector(prhs[0], "levels_by_band", &bands);
  if (bands != 26)
    fail(BAD_INPUT_ID, "levels_by_band must hold 26 levels (bands 1 to 26), not %u",
         (unsigned)bands);
  check(
      sonabrik_third_octaves(levels, hz, db, SONABRIK_MAX_COMPONENTS, &n, message, sizeof message),
      message, NULL);
  components_out(nlhs, plhs, hz, db, n);
}

static void read_eardrum_file(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  double hz[EARDRUM_CAPACITY], db[EARDRUM_CAPACITY];
  size_t n;
  check_counts(nlhs, nrhs, 1, 1, 2);
  n = read_eardrum(text(prhs[0], "path"), hz, db);
  components_out(nlhs, plhs, hz, db, n);
}

/* The components of a recording: SAMPLES a frames x channels matrix (a
 * column a channel, as audioread gives them), its rate, the calibration
 * ('rms' or 'full-scale') and its level, then optionally the channel (0 or
 * [] for every one), the stretch's start and duration (0 or []: to the end),
 * the resolution ([]: the default), which channel an RMS level states
 * ('loudest', 'pooled' or 'each'; []: 'loudest') and of which band ('whole'
 * or 'analysed'; []: 'whole').  One channel analysed gives two
 * columns; several give a cell array of columns each, one a channel. */
static void sound(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  char message[1024];
  const char *kind;
  size_t frames, channels, k, total, *counts;
  double *copy, *hz, *db, rate, level, start = 0.0, duration = 0.0, resolution = 0.0;
  const double *m, *x;
  int channel = 0, calibration = SONABRIK_RMS_LEVEL, warnings = 0, status;
  int rms_channels = SONABRIK_RMS_LOUDEST, rms_band = SONABRIK_RMS_WHOLE;
  size_t analysed;
  check_counts(nlhs, nrhs, 4, 10, 2);
  m = numbers(prhs[0], "samples", &total);
  frames = mxGetM(prhs[0]);
  channels = mxGetN(prhs[0]);
  if (mxGetNumberOfDimensions(prhs[0]) != 2 || total == 0)
    fail(BAD_INPUT_ID, "samples must be a non-empty matrix of frames x channels, not %s",
         size_text(prhs[0]));
  if (frames == 1 && channels > 1) { /* a row vector: one channel */
    frames = channels;
    channels = 1;
  }
  if (channels > 64)
    fail(BAD_INPUT_ID, "samples has %u channels, more than 64", (unsigned)channels);
  rate = scalar(prhs[1], "rate_hz");
  kind = text(prhs[2], "the calibration");
  if (strcmp(kind, "rms") == 0)
    calibration = SONABRIK_RMS_LEVEL;
  else if (strcmp(kind, "full-scale") == 0)
    calibration = SONABRIK_FULL_SCALE_LEVEL;
  else
    fail(BAD_INPUT_ID, "the calibration '%s' is neither 'rms' nor 'full-scale'", kind);
  level = scalar(prhs[3], "level_db");
  if (!omitted(nrhs, prhs, 4)) {
    const double c = scalar(prhs[4], "channel");
    if (!(c >= 0 && c <= (double)channels) || c != (double)(int)c)
      fail(BAD_INPUT_ID, "channel must be 0 (every one) or 1 to %u", (unsigned)channels);
    channel = (int)c;
  }
  if (!omitted(nrhs, prhs, 5)) start = scalar(prhs[5], "start_s");
  if (!omitted(nrhs, prhs, 6)) duration = scalar(prhs[6], "duration_s");
  if (!omitted(nrhs, prhs, 7)) resolution = scalar(prhs[7], "resolution_hz");
  if (!omitted(nrhs, prhs, 8)) {
    const char *rule = text(prhs[8], "rms_channels");
    if (strcmp(rule, "loudest") == 0)
      rms_channels = SONABRIK_RMS_LOUDEST;
    else if (strcmp(rule, "pooled") == 0)
      rms_channels = SONABRIK_RMS_POOLED;
    else if (strcmp(rule, "each") == 0)
      rms_channels = SONABRIK_RMS_EACH;
    else
      fail(BAD_INPUT_ID, "rms_channels '%s' is not one of 'loudest', 'pooled', 'each'", rule);
  }
  if (!omitted(nrhs, prhs, 9)) {
    const char *band = text(prhs[9], "rms_band");
    if (strcmp(band, "whole") == 0)
      rms_band = SONABRIK_RMS_WHOLE;
    else if (strcmp(band, "analysed") == 0)
      rms_band = SONABRIK_RMS_ANALYSED;
    else
      fail(BAD_INPUT_ID, "rms_band '%s' is neither 'whole' nor 'analysed'", band);
  }
  /* Interleaved, as the library takes them. */
  x = interleaved(m, frames, channels, &copy);
  analysed = channel > 0 ? 1 : channels;
  hz = mxMalloc(analysed * SONABRIK_MAX_COMPONENTS * sizeof *hz);
  db = mxMalloc(analysed * SONABRIK_MAX_COMPONENTS * sizeof *db);
  counts = mxMalloc(analysed * sizeof *counts);
  status = sonabrik_analyse_samples_with_rules(x, frames, (int)channels, rate, calibration, level,
                                               channel, start, duration, resolution, rms_channels,
                                               rms_band, hz, db, SONABRIK_MAX_COMPONENTS, counts,
                                               &warnings, message, sizeof message);
  if (copy != NULL) mxFree(copy);
  check(status, message, NULL);
  if (warnings & SONABRIK_WARN_FULL_SCALE)
    mexWarnMsgIdAndTxt("sonabrik:soundWarning", "samples at full scale: the recording may clip");
  if (warnings & SONABRIK_WARN_LOW_RATE)
    mexWarnMsgIdAndTxt("sonabrik:soundWarning",
                       "the sample rate is below 36 kHz: nothing above half of it is represented");
  if (warnings & SONABRIK_WARN_OUTSIDE)
    mexWarnMsgIdAndTxt("sonabrik:soundWarning",
                       "more than 0.1 dB of a channel's power lies outside 20 to 18000 Hz");
  if (warnings & SONABRIK_WARN_SILENT)
    mexWarnMsgIdAndTxt("sonabrik:soundWarning", "a channel is silent: it has no component");
  if (analysed == 1) {
    components_out(nlhs, plhs, hz, db, counts[0]);
  } else {
    plhs[0] = mxCreateCellMatrix(1, analysed);
    if (nlhs > 1) plhs[1] = mxCreateCellMatrix(1, analysed);
    for (k = 0; k < analysed; ++k) {
      mxSetCell(plhs[0], k, column(hz + k * SONABRIK_MAX_COMPONENTS, counts[k]));
      if (nlhs > 1) mxSetCell(plhs[1], k, column(db + k * SONABRIK_MAX_COMPONENTS, counts[k]));
    }
  }
  mxFree(hz);
  mxFree(db);
  mxFree(counts);
}

/* ---- Excitation over time. */

static int calibration_of(const mxArray *a) {
  const char *kind = text(a, "the calibration");
  if (strcmp(kind, "rms") == 0) return SONABRIK_RMS_LEVEL;
  if (strcmp(kind, "full-scale") == 0) return SONABRIK_FULL_SCALE_LEVEL;
  fail(BAD_INPUT_ID, "the calibration '%s' is neither 'rms' nor 'full-scale'", kind);
  return SONABRIK_RMS_LEVEL;
}

/* A whole number from `least` on. */
static double whole(const mxArray *a, const char *what, double least) {
  const double v = scalar(a, what);
  if (!(v >= least && v <= 2147483647.0) || v != (double)(long)v)
    fail(BAD_INPUT_ID, "%s must be a whole number from %.0f, not %.17g", what, least, v);
  return v;
}

/* Each line of the library's warnings as a warning of its own, without
 * the word "warning" that Octave puts in front itself. */
static void sound_warnings(char *lines) {
  char *line = lines, *end, *word;
  while (*line != '\0') {
    end = strchr(line, '\n');
    if (end != NULL) *end = '\0';
    word = strstr(line, ": warning: ");
    if (word != NULL)
      mexWarnMsgIdAndTxt("sonabrik:soundWarning", "%.*s: %s", (int)(word - line), line,
                         word + strlen(": warning: "));
    else
      mexWarnMsgIdAndTxt("sonabrik:soundWarning", "%s", line);
    if (end == NULL) break;
    line = end + 1;
  }
}

/* The settings of sonabrik_over_time after its fixed arguments: name/value
 * pairs. */
struct over_time_settings {
  int channel, rms_band;
  double start, duration, frame, hop;
  unsigned jobs;
  struct transmission t;
};

static void over_time_settings_of(int nrhs, const mxArray *prhs[], int k,
                                  struct over_time_settings *o) {
  static const char names[] =
      "channel, start_s, duration_s, frame_s, hop_s, rms_band, field, eardrum, jobs";
  const mxArray *field = NULL, *eardrum = NULL, *pair[2];
  o->channel = 0;
  o->rms_band = SONABRIK_RMS_WHOLE;
  o->start = o->duration = 0.0;
  o->frame = SONABRIK_DEFAULT_FRAME_S;
  o->hop = SONABRIK_DEFAULT_HOP_S;
  o->jobs = 0;
  if ((nrhs - k) % 2 != 0)
    fail(BAD_INPUT_ID, "the options come in pairs, a name and its value: %s", names);
  for (; k < nrhs; k += 2) {
    const char *name = text(prhs[k], "an option's name");
    const mxArray *v = prhs[k + 1];
    const int given = !omitted(nrhs, prhs, k + 1);
    if (strcmp(name, "channel") == 0) {
      if (given) o->channel = (int)whole(v, "channel", 0);
    } else if (strcmp(name, "start_s") == 0) {
      if (given) o->start = scalar(v, "start_s");
    } else if (strcmp(name, "duration_s") == 0) {
      if (given) o->duration = scalar(v, "duration_s");
    } else if (strcmp(name, "frame_s") == 0) {
      if (given) o->frame = scalar(v, "frame_s");
    } else if (strcmp(name, "hop_s") == 0) {
      if (given) o->hop = scalar(v, "hop_s");
    } else if (strcmp(name, "rms_band") == 0) {
      if (given) {
        const char *band = text(v, "rms_band");
        if (strcmp(band, "whole") == 0)
          o->rms_band = SONABRIK_RMS_WHOLE;
        else if (strcmp(band, "analysed") == 0)
          o->rms_band = SONABRIK_RMS_ANALYSED;
        else
          fail(BAD_INPUT_ID, "rms_band '%s' is neither 'whole' nor 'analysed'", band);
      }
    } else if (strcmp(name, "field") == 0) {
      field = v;
    } else if (strcmp(name, "eardrum") == 0) {
      eardrum = v;
    } else if (strcmp(name, "jobs") == 0) {
      if (given) o->jobs = (unsigned)whole(v, "jobs", 0);
    } else {
      fail(BAD_INPUT_ID, "'%s' is not an option; the options are %s", name, names);
    }
  }
  /* The field and the eardrum as sonabrik_pattern takes them. */
  pair[0] = field != NULL ? field : mxCreateDoubleMatrix(0, 0, mxREAL);
  pair[1] = eardrum;
  transmission_of(eardrum != NULL ? 2 : 1, pair, 0, &o->t);
}

static mxArray *scalar_or_empty(double v) {
  return v == v ? mxCreateDoubleScalar(v) : mxCreateDoubleMatrix(0, 0, mxREAL);
}

/* A sound's patterns frame by frame, from a file or from samples (a frames x
 * channels matrix and its rate), then the calibration and its level, then
 * name/value pairs.  The layout is asked for first, then the frames are
 * computed into the levels' matrix itself, a row a frame. */
static void over_time(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  static const char *fields[] = {"frequency_hz", "erb_number",   "silent",       "sample_rate_hz",
                                 "channels",     "channel",      "frame_length", "hop",
                                 "frames",       "frame_s",      "hop_s",        "start_s",
                                 "duration_s",   "rms_level_db", "band_level_db"};
  char message[1024], warnings[4096];
  const char *path = NULL;
  const double *x = NULL;
  double *copy = NULL, rate = 0.0, level, *times, *levels, *hz, *erb;
  size_t frames = 0, channels = 0, total, k, n;
  int calibration, code, *silent;
  struct over_time_settings o;
  sonabrik_over_time_grid g;
  mxArray *grid, *flags;
  if (nrhs < 1) fail(BAD_INPUT_ID, "takes a file or samples, not %d arguments", nrhs);
  if (nlhs > 3) fail(BAD_INPUT_ID, "gives at most 3 outputs, not %d", nlhs);
  if (mxIsChar(prhs[0])) {
    if (nrhs < 3) fail(BAD_INPUT_ID, "takes a file, the calibration and its level, then options");
    path = text(prhs[0], "the sound file's name");
    calibration = calibration_of(prhs[1]);
    level = scalar(prhs[2], "level_db");
    over_time_settings_of(nrhs, prhs, 3, &o);
  } else {
    const double *m;
    if (nrhs < 4)
      fail(BAD_INPUT_ID, "takes samples, their rate, the calibration and its level, then options");
    m = numbers(prhs[0], "samples", &total);
    frames = mxGetM(prhs[0]);
    channels = mxGetN(prhs[0]);
    if (mxGetNumberOfDimensions(prhs[0]) != 2 || total == 0)
      fail(BAD_INPUT_ID, "samples must be a non-empty matrix of frames x channels, not %s",
           size_text(prhs[0]));
    if (frames == 1 && channels > 1) { /* a row vector: one channel */
      frames = channels;
      channels = 1;
    }
    if (channels > 64)
      fail(BAD_INPUT_ID, "samples has %u channels, more than 64", (unsigned)channels);
    rate = scalar(prhs[1], "rate_hz");
    calibration = calibration_of(prhs[2]);
    level = scalar(prhs[3], "level_db");
    over_time_settings_of(nrhs, prhs, 4, &o);
    x = interleaved(m, frames, channels, &copy);
  }
#define OVER_TIME(CAPACITY, TIMES, SILENT, LEVELS, HZ, ERB, WARNINGS, WARNINGS_SIZE)               \
  (path != NULL ? sonabrik_over_time_file(path, calibration, level, o.channel, o.start,            \
                                          o.duration, o.frame, o.hop, o.rms_band, o.t.field,       \
                                          o.t.eardrum_hz, o.t.eardrum_db, o.t.eardrum_n, o.jobs,   \
                                          &g, TIMES, SILENT, LEVELS, CAPACITY, 1, CAPACITY, HZ,    \
                                          ERB, WARNINGS, WARNINGS_SIZE, message, sizeof message)   \
                : sonabrik_over_time_samples(                                                      \
                      x, frames, (int)channels, rate, calibration, level, o.channel, o.start,      \
                      o.duration, o.frame, o.hop, o.rms_band, o.t.field, o.t.eardrum_hz,           \
                      o.t.eardrum_db, o.t.eardrum_n, o.jobs, &g, TIMES, SILENT, LEVELS, CAPACITY,  \
                      1, CAPACITY, HZ, ERB, WARNINGS, WARNINGS_SIZE, message, sizeof message))
  code = OVER_TIME(0, NULL, NULL, NULL, NULL, NULL, NULL, 0);
  if (code != SONABRIK_NO_ROOM) check(code, message, NULL);
  n = g.frames;
  plhs[0] = mxCreateDoubleMatrix(n, SONABRIK_PATTERN_POINTS, mxREAL);
  levels = mxGetPr(plhs[0]);
  times = mxMalloc((n > 0 ? n : 1) * sizeof *times);
  silent = mxMalloc((n > 0 ? n : 1) * sizeof *silent);
  grid = mxCreateStructMatrix(1, 1, sizeof fields / sizeof fields[0], fields);
  mxSetField(grid, 0, "frequency_hz", mxCreateDoubleMatrix(SONABRIK_PATTERN_POINTS, 1, mxREAL));
  mxSetField(grid, 0, "erb_number", mxCreateDoubleMatrix(SONABRIK_PATTERN_POINTS, 1, mxREAL));
  hz = mxGetPr(mxGetField(grid, 0, "frequency_hz"));
  erb = mxGetPr(mxGetField(grid, 0, "erb_number"));
  code = OVER_TIME(n, times, silent, levels, hz, erb, warnings, sizeof warnings);
#undef OVER_TIME
  if (copy != NULL) mxFree(copy);
  check(code, message, NULL);
  sound_warnings(warnings);
  if (nlhs > 1) plhs[1] = column(times, n);
  flags = mxCreateLogicalMatrix(n, 1);
  for (k = 0; k < n; ++k) mxGetLogicals(flags)[k] = silent[k] != 0;
  mxSetField(grid, 0, "silent", flags);
  mxSetField(grid, 0, "sample_rate_hz", mxCreateDoubleScalar(g.sample_rate_hz));
  mxSetField(grid, 0, "channels", mxCreateDoubleScalar(g.channels));
  mxSetField(grid, 0, "channel", mxCreateDoubleScalar(g.channel));
  mxSetField(grid, 0, "frame_length", mxCreateDoubleScalar((double)g.frame_length));
  mxSetField(grid, 0, "hop", mxCreateDoubleScalar((double)g.hop));
  mxSetField(grid, 0, "frames", mxCreateDoubleScalar((double)g.frames));
  mxSetField(grid, 0, "frame_s", mxCreateDoubleScalar((double)g.frame_length / g.sample_rate_hz));
  mxSetField(grid, 0, "hop_s", mxCreateDoubleScalar((double)g.hop / g.sample_rate_hz));
  mxSetField(grid, 0, "start_s", mxCreateDoubleScalar(g.start_s));
  mxSetField(grid, 0, "duration_s", mxCreateDoubleScalar(g.duration_s));
  mxSetField(grid, 0, "rms_level_db", scalar_or_empty(g.rms_level_db));
  mxSetField(grid, 0, "band_level_db", scalar_or_empty(g.band_level_db));
  if (nlhs > 2)
    plhs[2] = grid;
  else
    mxDestroyArray(grid);
  mxFree(times);
  mxFree(silent);
}

static void version(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  (void)prhs;
  check_counts(nlhs, nrhs, 0, 0, 1);
  plhs[0] = mxCreateString(sonabrik_version());
}

struct command {
  const char *name;
  void (*run)(int, mxArray *[], int, const mxArray *[]);
};

static const struct command commands[] = {
    {"pattern", pattern},     {"harmonics", harmonics},         {"white_band", white_band},
    {"pink_band", pink_band}, {"third_octaves", third_octaves}, {"read_eardrum", read_eardrum_file},
    {"sound", sound},         {"over_time", over_time},         {"version", version},
};

void mexFunction(int nlhs, mxArray *plhs[], int nrhs, const mxArray *prhs[]) {
  static const char prefix[] = "sonabrik_";
  const char *name = mexFunctionName();
  size_t k;
#ifdef HAVE_OCTAVE
  sonabrik_set_stop(interrupted, NULL);
#endif
  if (name != NULL && strncmp(name, prefix, sizeof prefix - 1) == 0) {
    for (k = 0; k < sizeof commands / sizeof commands[0]; ++k) {
      if (strcmp(name + sizeof prefix - 1, commands[k].name) == 0) {
        commands[k].run(nlhs, plhs, nrhs, prhs);
        return;
      }
    }
  }
  fail(BAD_INPUT_ID, "this compiled file serves the sonabrik_* functions under their own names");
}
