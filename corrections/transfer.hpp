// The built-in transfer corrections in dB at a frequency in Hz.
#pragma once

double MID_CORR(const double &f); // middle ear
double SHAW_COR(const double &f); // frontal free field to eardrum
double DIFF_COR(const double &f); // diffuse field to eardrum
