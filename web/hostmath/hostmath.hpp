// The exponential, the natural and decimal logarithms and the power, step
// for step as the reference build's C library evaluates them on x86-64 with
// fused multiply-adds, each fused multiply-add formed exactly in plain
// double arithmetic, so that any target with IEEE doubles (WebAssembly
// included) gets the same bits.  The page's build links them in place of its C library's own, so
// that its patterns are the native programs' patterns bit for bit.
#pragma once

namespace hostmath {

double exp(double x);
double log(double x);
double log10(double x);
double pow(double x, double y);

} // namespace hostmath
