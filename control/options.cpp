#include "control/options.hpp"

#include "recio/record.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

// The status of an answer to --help or --version that cannot be written.
constexpr int STATUS_FILE = 1;

// The answer to --help: the command line, the options and the statuses.
// It goes to standard output with LF line ends, as every program of the
// project writes its --help; the dialogue's own texts, -I's among them,
// stay on the console in its records.
constexpr std::string_view USAGE =
    "Usage: sonabrik [-p] [-q] [-I]\n"
    "       sonabrik --help | --version\n"
    "Compute the excitation pattern of a steady sound at 372 points of the\n"
    "ERB-number scale (1.8 to 38.9) from a dialogue: questions and messages on\n"
    "standard error, one answer a line on standard input, the table file\n"
    "(default excit.out) and an optional plot file in the current folder.\n"
    "\n"
    "  -p         leave out the echo lines and reports\n"
    "  -q         leave out the question texts (answers from a file)\n"
    "  -I         write a short help text on standard error; given alone, the\n"
    "             run ends after it\n"
    "  --help     show this text and stop\n"
    "  --version  show the version and stop\n"
    "\n"
    "To turn off questions and use an answer file:\n"
    "  sonabrik -q < file.in > file.out\n"
    "  sonabrik -p -q < file.in\n"
    "\n"
    "Exit status: 0 a run that ended, or stopped on its own terms after a\n"
    "message; 2 an option that is not allowed; 255 a failed read or file\n"
    "operation; 254 interrupted.  See sonabrik(1).\n";

// Writes the whole text to standard output.  A write refused by the system
// ends the run with one message on standard error and status 1.
void WRITE_STDOUT(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(1, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string message =
          std::string("sonabrik: standard output: cannot write: ") + std::strerror(errno) + "\n";
      [[maybe_unused]] const ssize_t ignored = ::write(2, message.data(), message.size());
      STOP(STATUS_FILE);
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// An argument as a text of exactly 10 characters: cut or padded with blanks.
TEXT<10> ARG_TEXT(const char *arg) {
  return MAKE_TEXT<10>(std::string_view(arg));
}

} // namespace

void INFO() {
  WRITE(CONSOLE_OUT, "(/,'INFO:')");
  WRITE(CONSOLE_OUT, "(/,'To turn off some output, use sonabrik -p')");
  WRITE(CONSOLE_OUT, "('To turn off questions use sonabrik -q')");
  WRITE(CONSOLE_OUT, "(/,'You can use indirection e.g.')");
  WRITE(CONSOLE_OUT, "('sonabrik -q < file.in > file.out')");
  WRITE(CONSOLE_OUT, "('sonabrik -p -q < file.in',/)");
}

void OPTIONS(const int &argc, char **argv, bool &PRINT_ON, bool &QUESTIONS_ON) {
  PRINT_ON = true;
  QUESTIONS_ON = true;
  bool INFO_ON = false;
  for (int k = 1; k < argc; ++k) {
    // The two long options are compared whole; the others by the first 10
    // characters, padded with blanks.
    const std::string_view whole(argv[k]);
    if (whole == "--help") {
      WRITE_STDOUT(USAGE);
      STOP();
    }
    if (whole == "--version") {
      WRITE_STDOUT("sonabrik (sonabrik) " SONABRIK_VERSION "\n");
      STOP();
    }
    const TEXT<10> arg = ARG_TEXT(argv[k]);
    if (arg == MAKE_TEXT<10>("-I")) {
      INFO_ON = true;
    } else if (arg == MAKE_TEXT<10>("-p")) {
      PRINT_ON = false;
    } else if (arg == MAKE_TEXT<10>("-q")) {
      QUESTIONS_ON = false;
    } else {
      WRITE(CONSOLE_OUT, "(/,3x,a2,' is not an allowed option',/)", arg);
      WRITE(CONSOLE_OUT, "(/,'The command line options allowed are:')");
      WRITE(CONSOLE_OUT, "('-p (no print of ex patt), -q(no questions)',         ' and -I(info)')");
      INFO();
      STOP(STATUS_USAGE);
    }
  }
  if (INFO_ON) {
    INFO();
    if (PRINT_ON && QUESTIONS_ON) STOP();
  }
}
