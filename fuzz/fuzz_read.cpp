// Formatted reads: every input template of the program, fed any line
// stream.  The first byte chooses the template; the rest is the stream.
// The stream is also given whole, at any length, to the exported
// conversions, which must refuse a text longer than a record.
#include "fuzz/fuzz_support.hpp"
#include "recio/record.hpp"

#include <array>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view answers(reinterpret_cast<const char *>(data) + 1, size - 1);
  QUIET_STREAMS(answers);
  TEXT<1> t1{};
  TEXT<3> t3{};
  TEXT<40> t40{};
  std::int32_t i = 0;
  double a = 0, b = 0, c = 0;
  try {
    // Read records until the stream ends: each failure ends the loop.
    for (int k = 0; k < 64; ++k) {
      switch ((data[0] + k) % 13) {
      case 0:
        READ(ANSWERS_IN, "(A)", t1);
        break;
      case 1:
        READ(ANSWERS_IN, "(A)", t3);
        break;
      case 2:
        READ(ANSWERS_IN, "(A)", t40);
        break;
      case 3:
        READ(ANSWERS_IN, "(I4)", i);
        break;
      case 4:
        READ(ANSWERS_IN, "(I5)", i);
        break;
      case 5:
        READ(ANSWERS_IN, "(I10)", i);
        break;
      case 6:
        READ(ANSWERS_IN, "(F6.0)", a);
        break;
      case 7:
        READ(ANSWERS_IN, "(F7.0)", a);
        break;
      case 8:
        READ(ANSWERS_IN, "(F9.0)", a);
        break;
      case 9:
        READ(ANSWERS_IN, "(f10.0)", a);
        break;
      case 10:
        READ(ANSWERS_IN, "(2F8.0)", a, b);
        break;
      case 11:
        READ(ANSWERS_IN, "(3F10.0)", a, b, c);
        break;
      default:
        READ(ANSWERS_IN, "(F9.0)", a);
        break;
      }
    }
  } catch (const STOP_RUN &stop) {
    if (stop.status != STATUS_FAILURE) __builtin_trap();
  }
  RELEASE_FILES();
  // The whole stream as one text, under the widest field a record allows.
  const std::array<VAR, 1> var{MAKE_VAR(a)};
  const int real_error = CONVERT_REAL(answers, a);
  const int record_error = CONVERT_RECORD(answers, "(F1024.0)", var);
  if (answers.size() > MAX_RECORD &&
      (real_error != ERR_LINE_TOO_LONG || record_error != ERR_LINE_TOO_LONG))
    __builtin_trap();
  return 0;
}
