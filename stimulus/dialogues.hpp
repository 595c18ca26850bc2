// The stimulus menus and entry dialogues that fill the component list.
#pragma once

#include "stimulus/complist.hpp"

#include <cstdint>

// The overflow report of the dialogues (listfull.cpp): ends the run with
// the overflow message when count exceeds capacity; otherwise returns
// without any effect.
void ERROR(const std::int32_t &count, const std::int32_t &capacity);
void ERROR(const COMP_OVERFLOW &overflow);

// The stimulus menu: empties the list and fills it through the chosen
// dialogue(s); the answer s stops the run.
void INPUT(std::int32_t &COMP_COUNT, COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL,
           const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);

// The noise menu: any number of pink noises and sets of white noise bands.
void CHOOSEN(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
             const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);

// Harmonic or inharmonic complex tone.
void TONE(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
          const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);

// Up to 50 white noise bands, each a comb of equal-level components.
void NOISEBND(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
              const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);

// One band of pink noise.
void PINKNOIS(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
              const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);

// Levels in the 26 third-octave bands.
void THIRD(COMP_ARRAY &COMP_FREQ, COMP_ARRAY &COMP_LEVEL, std::int32_t &COMP_COUNT,
           const std::int32_t &N_COMP_, const bool &PRINT_ON, const bool &QUESTIONS_ON);
