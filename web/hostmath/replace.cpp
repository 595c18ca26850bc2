// In the page's WebAssembly build these take the place of the C library's
// own exp, log, log10 and pow, so that every call in the shared sources
// gets the native build's bits.
#include "web/hostmath/hostmath.hpp"

extern "C" {
double exp(double x) {
  return hostmath::exp(x);
}
double log(double x) {
  return hostmath::log(x);
}
double log10(double x) {
  return hostmath::log10(x);
}
double pow(double x, double y) {
  return hostmath::pow(x, y);
}
}
