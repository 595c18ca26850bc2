// The command line: the options -p, -q and -I, and the help text.
#pragma once

// Sets the run flags from the arguments.  A foreign argument ends the run
// with the usage message and the help text; -I alone ends it after the help.
void OPTIONS(const int &argc, char **argv, bool &PRINT_ON, bool &QUESTIONS_ON);

// Writes the help text to the console.
void INFO();
