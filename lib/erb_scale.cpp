// The ERB-number scale: the ERB number of a frequency, the frequency of an
// ERB number and the ERB width, by the interactive program's own functions,
// with their arguments and results checked.
#include "sonabrik/sonabrik.hpp"

#include "excitation/erbscale.hpp"

#include <cmath>
#include <string>

namespace sonabrik {

namespace {

// One of the scale's functions at v: v finite, and the result finite (and,
// for a width, above 0).
double on_scale(double (*fn)(const double &), double v, const char *name, const char *unit,
                bool positive) {
  if (!std::isfinite(v))
    throw error(std::string(name) + ": " + shortest_text(v) + unit + " is not a finite number");
  const double r = fn(v);
  if (!std::isfinite(r) || (positive && !(r > 0.0)))
    throw error(std::string(name) + ": " + shortest_text(v) + unit +
                " lies outside the scale (the result would be " + shortest_text(r) + ")");
  return r;
}

} // namespace

double erb_number(double hz) {
  return on_scale(FQTOERB, hz, "erb_number", " Hz", false);
}
double erb_frequency_hz(double erb) {
  return on_scale(ERBTOFQ, erb, "erb_frequency_hz", "", false);
}
double erb_width_hz(double hz) {
  return on_scale(ERBWIDTH, hz, "erb_width_hz", " Hz", true);
}

} // namespace sonabrik
