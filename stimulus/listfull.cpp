// The dialogues' report of a full component list: the builders return the
// overflow, the dialogues end the run with this message.
#include "stimulus/dialogues.hpp"

#include "recio/record.hpp"
#include "recio/units.hpp"

void ERROR(const COMP_OVERFLOW &overflow) {
  ERROR(overflow.count, overflow.capacity);
}

// The message's statement stays on the line it has always had in the
// run's failure reports (line 16 of the operation ERROR).
void ERROR(const std::int32_t &count, const std::int32_t &capacity) {
  if (count <= capacity) return;
  WRITE(CONSOLE_OUT, "(' max',I5,' Components: increase N_COMP in source',' and recompile')",
        capacity);
  STOP();
}
