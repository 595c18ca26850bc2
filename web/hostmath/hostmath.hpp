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

// The exponential's two inner polynomial terms, r c5 + c4 and r c3 + c2,
// each rounded once, for a reduced argument r (|r| < 0.003), as exp forms
// them; for the tests, which compare them with a fused multiply-add.
void exp_inner_terms(double r, double &high, double &low);

} // namespace hostmath
