// Shared by the stimulus tests: a component list of its own and a way to run
// one dialogue on it with prepared answers.
#pragma once

#include "stimulus/complist.hpp"
#include "stimulus/dialogues.hpp"
#include "tests/support/capture.hpp"

#include <cstdint>
#include <gtest/gtest.h>
#include <string_view>

struct test_list {
  COMP_ARRAY freq{};
  COMP_ARRAY level{};
  std::int32_t count = 0;
};

// Every entry dialogue and the noise menu share this signature.
using entry_dialogue = void(COMP_ARRAY &, COMP_ARRAY &, std::int32_t &, const std::int32_t &,
                            const bool &, const bool &);

inline dialogue_result run_entry(entry_dialogue *dialogue, std::string_view answers,
                                 test_list &list, bool print_on = false,
                                 bool questions_on = false) {
  return run_dialogue(answers, [&] {
    dialogue(list.freq, list.level, list.count, N_COMP, print_on, questions_on);
  });
}

inline dialogue_result run_input(std::string_view answers, test_list &list, bool print_on = false,
                                 bool questions_on = false) {
  return run_dialogue(
      answers, [&] { INPUT(list.count, list.freq, list.level, N_COMP, print_on, questions_on); });
}

// The run ended through ERROR: its one overflow line and the normal stop.
inline void expect_overflow_stop(const dialogue_result &r) {
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.console, " max 2048 Components: increase N_COMP in source and recompile\r\n");
}

// Number of times `part` occurs in `text`.
inline int count_occurrences(std::string_view text, std::string_view part) {
  int n = 0;
  for (auto p = text.find(part); p != std::string_view::npos; p = text.find(part, p + 1)) ++n;
  return n;
}
