// The main line: one run from the options to the closed output files.
#include "control/runseq.hpp"
#include "control/options.hpp"
#include "corrections/addcorr.hpp"
#include "corrections/eardrum.hpp"
#include "excitation/excitpat.hpp"
#include "excitation/levelchk.hpp"
#include "output/plotfile.hpp"
#include "output/rows.hpp"
#include "output/tablefile.hpp"
#include "recio/record.hpp"
#include "stimulus/dialogues.hpp"

namespace {

// Asks one question: its template only with QUESTIONS_ON, the answer always, by "(A)".
template <std::size_t L>
void ASK(const bool &QUESTIONS_ON, WFORMAT<> question, TEXT<L> &answer) {
  if (QUESTIONS_ON) WRITE(CONSOLE_OUT, question);
  const std::array<VAR, 1> vars{MAKE_VAR(answer)};
  READ_VARS(ANSWERS_IN, "(A)", vars, question.where);
}

} // namespace

void MAIN(int argc, char **argv) {
  // The run's state, owned here for the whole run.
  bool PRINT_ON = true;
  bool QUESTIONS_ON = true;
  TEXT<40> TABLE_NAME{};
  bool TABLE_OPEN = false;
  TEXT<40> PLOT_NAME{};
  bool PLOT_OPEN = false;
  bool PLOT_HZ = false;
  bool PLOT_LOG = false;
  bool FREE_FIELD = true;
  bool DIFFUSE = false;
  bool EARDRUM_CORR = false;
  TEXT<40> CORR_NAME{};
  COMP_ARRAY COMP_FREQ{};
  COMP_ARRAY COMP_LEVEL{};
  COMP_ARRAY COMP_ERB_LEVEL{};
  std::int32_t COMP_COUNT = 0;
  std::int32_t THR_COUNT = 0;
  THR_ARRAY THR_FREQ{};
  THR_ARRAY THR_CORR_DB{};

  // 1. Options.
  OPTIONS(argc, argv, PRINT_ON, QUESTIONS_ON);

  // 2. Table file.
  ASK(QUESTIONS_ON,
      "(' file name for text output,',/,' [none for no text output, default excit.out] ')",
      TABLE_NAME);
  if (IS_BLANK(TABLE_NAME)) TABLE_NAME = MAKE_TEXT<40>("excit.out");
  if (PRINT_ON) WRITE(CONSOLE_OUT, "('output file ',a)", TABLE_NAME);
  if (!TEXT_IS(TABLE_NAME, "none")) {
    OPEN_WRITE(TABLE_FILE, VIEW(TABLE_NAME));
    WTABHEAD();
    TABLE_OPEN = true;
  }

  // 3. Plot file.
  ASK(QUESTIONS_ON, "(' file name for plot data ',' [default none for no plot output] ')",
      PLOT_NAME);
  if (IS_BLANK(PLOT_NAME)) PLOT_NAME = MAKE_TEXT<40>("none");
  if (PRINT_ON) {
    if (TEXT_IS(PLOT_NAME, "none"))
      WRITE(CONSOLE_OUT, "('no plot file')");
    else
      WRITE(CONSOLE_OUT, "('plot file ',a)", PLOT_NAME);
  }
  if (!TEXT_IS(PLOT_NAME, "none")) {
    PLOT_OPEN = true;
    OPEN_WRITE(PLOT_FILE, VIEW(PLOT_NAME));

    // 4. Plot axis.
    if (QUESTIONS_ON) {
      WRITE(CONSOLE_OUT,
            "(' Plot excitation vs linear freq [lin], log freq [log]',' or erb [erb]? ')");
      WRITE(CONSOLE_OUT, "(' (erb is default)')");
    }
    TEXT<3> AXIS{};
    READ(ANSWERS_IN, "(A)", AXIS);
    if (TEXT_IS(AXIS, "lin") || TEXT_IS(AXIS, "LIN")) {
      PLOT_HZ = true;
    } else if (TEXT_IS(AXIS, "log") || TEXT_IS(AXIS, "LOG")) {
      PLOT_HZ = true;
      PLOT_LOG = true;
    }
    WPLOTCMD(PLOT_LOG, PLOT_HZ);
  }

  // 5. Sound field.
  FREE_FIELD = true;
  DIFFUSE = false;
  EARDRUM_CORR = false;
  TEXT<1> FIELD{};
  ASK(QUESTIONS_ON,
      "(/,' Are stimuli presented in free-field [default] (f)',/,' diffuse-field (d) or via headphones (h) ?')",
      FIELD);
  if (FIELD[0] == 'H' || FIELD[0] == 'h') {
    FREE_FIELD = false;
  } else if (FIELD[0] == 'D' || FIELD[0] == 'd') {
    DIFFUSE = true;
  }
  if (PRINT_ON) {
    if (FREE_FIELD && !DIFFUSE)
      WRITE(REPORT_OUT,
            "(' Free-field frontal : Shaw & middle ear correction',               ' used',/)");
    else if (DIFFUSE)
      WRITE(REPORT_OUT, "(' Free-field diffuse & middle ear correction',/)");
    else
      WRITE(
          REPORT_OUT,
          "(' Headphones:',                                        ' it is assumed that headphones are calibrated in terms of',/,  ' SPL at the eardrum.',/)");
  }

  // 6. Headphone eardrum correction.
  if (!FREE_FIELD) {
    TEXT<1> WANTED{};
    ASK(QUESTIONS_ON,
        "(' Do you want to specify a correction for the',' headphone response at',/,' the eardrum (response at the',' eardrum is not flat)? [default n] (y/n)')",
        WANTED);
    if (WANTED[0] == 'Y' || WANTED[0] == 'y') {
      EARDRUM_CORR = true;
      ASK(QUESTIONS_ON, "(' correction file name ?')", CORR_NAME);
      if (PRINT_ON)
        WRITE(REPORT_OUT, "(' Headphone correction file:  ',                a20,/)", CORR_NAME);
      if (const THR_FAILURE bad = READ_THR(THR_COUNT, THR_FREQ, THR_CORR_DB, CORR_NAME);
          bad != THR_FAILURE::NONE)
        THRSTOP(bad, CORR_NAME);
    }
  }

  // 7. Stimulus, 8. sort.
  INPUT(COMP_COUNT, COMP_FREQ, COMP_LEVEL, N_COMP, PRINT_ON, QUESTIONS_ON);
  SORTFQ(COMP_FREQ, COMP_LEVEL, COMP_COUNT);

  // 9. Frequency range; an empty list counts as a lowest component of 0 Hz.
  const double LOWEST = COMP_COUNT > 0 ? COMP_FREQ[1] : 0.0;
  if (LOWEST < 20.0) {
    WRITE(CONSOLE_OUT, "('The lowest component is',F5.1,' Hz')", LOWEST);
    WRITE(CONSOLE_OUT, "('The lowest allowed component is 20 Hz')");
    WRITE(CONSOLE_OUT, "('stopping ...')");
    STOP();
  }
  if (COMP_FREQ[COMP_COUNT] > 18000.0) {
    WRITE(CONSOLE_OUT, "('The highest component is',f8.1,' Hz')", COMP_FREQ[COMP_COUNT]);
    WRITE(CONSOLE_OUT, "('The highest allowed component is 18000 Hz')");
    WRITE(CONSOLE_OUT, "('stopping ...')");
    STOP();
  }

  // 10. Transmission corrections, added in place to every level; a table
  // that cannot be interpolated at a component stops the run.
  if (const CORR_FAILURE bad = ADDCORR(COMP_FREQ, COMP_LEVEL, COMP_COUNT, FREE_FIELD, DIFFUSE,
                                       EARDRUM_CORR, THR_COUNT, THR_FREQ, THR_CORR_DB))
    POLSTOP(bad);

  // Levels the computation could not carry (not finite, or so far out that
  // an intensity or a sum would leave the double range) stop the run here.
  if (const LEVEL_FAILURE bad = LEVELCHK(COMP_FREQ, COMP_LEVEL, COMP_COUNT)) LEVSTOP(bad);

  // 11. Excitation, written row by row to the open files.
  FILE_ROWS ROWS{TABLE_OPEN, PLOT_OPEN, PLOT_HZ};
  EXCITPAT(COMP_FREQ, COMP_LEVEL, COMP_ERB_LEVEL, COMP_COUNT, ROW_SINK{WROWS, &ROWS});

  // 12. Closing.
  if (TABLE_OPEN) CLOSE(TABLE_FILE);
  if (PLOT_OPEN) {
    WPLOTEND();
    CLOSE(PLOT_FILE);
  }
  STOP();
}
