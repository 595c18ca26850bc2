// The ERB-number scale.
#pragma once

double FQTOERB(const double &f);  // frequency in Hz to ERB number
double ERBTOFQ(const double &e);  // ERB number to frequency in Hz
double ERBWIDTH(const double &f); // equivalent rectangular bandwidth in Hz at f
