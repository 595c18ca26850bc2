#include "control/options.hpp"

#include "recio/record.hpp"

namespace {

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
      STOP();
    }
  }
  if (INFO_ON) {
    INFO();
    if (PRINT_ON && QUESTIONS_ON) STOP();
  }
}
