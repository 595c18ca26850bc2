// The stimulus menu and the noise menu.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/text.hpp"
#include "recio/units.hpp"

#include <cstdint>

// Turns single-letter answers into a filled component list. INPUT asks until it reads t, n, m or
// o, then hands the same arrays and count to THIRD, TONE or CHOOSEN. CHOOSEN repeats its own
// question, calling PINKNOIS or NOISEBND each time, until e returns control.
void INPUT(std::int32_t &COMP_COUNT, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
           const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON) {
  TEXT<1> answer{};
  for (;;) {
    if (QUESTIONS_ON)
      WRITE(CONSOLE_OUT,
            "(/,'Complex Tone [t], Noiseband [n], Mixed [m] Signal, ','1/3 Octaves [o] ?')");
    READ(ANSWERS_IN, "(A)", answer);
    // s is not offered, but ends the run at once.
    if (answer[0] == 's') STOP();
    // Emptied only after the s test, so a stopped run keeps its old count; a rejected letter
    // empties the list as well.
    COMP_COUNT = 0;
    const char c = answer[0];
    if (c == 'o' || c == 'm' || c == 'n' || c == 't') break;
  }

  // Tested one after the other: m gives the tone first, then the noises.
  const char c = answer[0];
  if (c == 'o') THIRD(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, PRINT_ON, QUESTIONS_ON);
  if (c == 'm' || c == 't')
    TONE(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, PRINT_ON, QUESTIONS_ON);
  if (c == 'm' || c == 'n')
    CHOOSEN(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, PRINT_ON, QUESTIONS_ON);
}

void CHOOSEN(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
             const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON) {
  TEXT<1> answer{};
  for (;;) {
    if (QUESTIONS_ON) WRITE(CONSOLE_OUT, "(' Pink(p) or white noise (w) or end of noises(e)? ')");
    READ(ANSWERS_IN, "(A)", answer);
    // The count is not reset here, so each noise goes behind what the list already holds. An
    // unknown letter matches none of the tests and the question comes again.
    if (answer[0] == 'p')
      PINKNOIS(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, PRINT_ON, QUESTIONS_ON);
    if (answer[0] == 'w')
      NOISEBND(COMP_FREQ, COMP_LEVEL, COMP_COUNT, N_COMP_, PRINT_ON, QUESTIONS_ON);
    if (answer[0] == 'e') return;
  }
}
