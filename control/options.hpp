// The command line: the options -p, -q and -I, --help and --version, and
// the help text.
#pragma once

// Sets the run flags from the arguments, in order.  --help and --version
// write their answer to standard output and end the run (status 0).  A
// foreign argument ends the run with the usage message and the help text
// (status 2); -I alone ends it after the help (status 0).
void OPTIONS(const int &argc, char **argv, bool &PRINT_ON, bool &QUESTIONS_ON);

// Writes the help text to the console.
void INFO();
