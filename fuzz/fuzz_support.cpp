/*
 * Silences output and feeds answers for one run.
 */
#include "fuzz/fuzz_support.hpp"

#include "recio/units.hpp"

#include <fcntl.h>

void QUIET_STREAMS(std::string_view answers) {
  // Opened once per process and reused by later calls.
  static const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  CONNECT_STANDARD(null_fd, null_fd, -1);
  CONNECT_ANSWERS(answers);
}
