// Shared by the stimulus tests: a component list of its own and a way to run
// one dialogue on it with prepared answers.
#pragma once

#include "stimulus/complist.hpp"
#include "stimulus/dialogues.hpp"
#include "tests/support/capture.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

struct TEST_LIST {
  COMP_ARRAY freq{};
  COMP_ARRAY level{};
  std::int32_t count = 0;
};

// Every entry dialogue and the noise menu share this signature.
using ENTRY_DIALOGUE = void(COMP_ARRAY &, COMP_ARRAY &, std::int32_t &, const std::int32_t &,
                            const bool &, const bool &);

inline DIALOGUE_RESULT RUN_ENTRY(ENTRY_DIALOGUE *dialogue, std::string_view answers,
                                 TEST_LIST &list, bool print_on = false,
                                 bool questions_on = false) {
  return RUN_DIALOGUE(answers, [&] {
    dialogue(list.freq, list.level, list.count, N_COMP, print_on, questions_on);
  });
}

inline DIALOGUE_RESULT RUN_INPUT(std::string_view answers, TEST_LIST &list, bool print_on = false,
                                 bool questions_on = false) {
  return RUN_DIALOGUE(
      answers, [&] { INPUT(list.count, list.freq, list.level, N_COMP, print_on, questions_on); });
}

// The run ended through ERROR: its one overflow line and the normal stop.
inline void EXPECT_OVERFLOW_STOP(const DIALOGUE_RESULT &r) {
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, " max 2048 Components: increase N_COMP in source and recompile\r\n");
}

// Number of times `part` occurs in `text`.
inline int OCCURRENCES(std::string_view text, std::string_view part) {
  int n = 0;
  for (auto p = text.find(part); p != std::string_view::npos; p = text.find(part, p + 1)) ++n;
  return n;
}
