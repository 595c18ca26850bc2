// The built-in transfer corrections in dB at a frequency in Hz.
#pragma once

#include "corrections/interp.hpp"

// Each sets corr to the correction at f, or returns the interpolation's
// failure (an f so far from the table, beyond 1e19 Hz or so, that two of
// its frequencies are the same distance away).  From 0 to 20000 Hz none
// fails.
[[nodiscard]] POLINT_FAILURE MID_CORR(const double &f, double &corr); // middle ear
[[nodiscard]] POLINT_FAILURE SHAW_COR(const double &f,
                                      double &corr); // frontal free field to eardrum
[[nodiscard]] POLINT_FAILURE DIFF_COR(const double &f, double &corr); // diffuse field to eardrum
