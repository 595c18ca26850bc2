// Sound files for the tests, written with libsndfile: the tests make every
// file they read, so no recording is kept in the repository.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class sound_format { WAV_16, WAV_FLOAT, FLAC_16, AIFF_24 };

// Writes interleaved samples (full scale 1.0) to `path`.  Integer formats
// get round(x * 2^(bits - 1)), clipped to the format's range, so that
// reading them back gives exactly that integer over 2^(bits - 1).
void write_sound(const std::string &path, sound_format format, std::span<const double> samples,
                 int channels, int sample_rate);

// A sum of sinusoids: amplitudes (peak) and frequencies, with phases from a
// fixed rule so that the peaks do not line up.
std::vector<double> sum_of_sines(std::span<const double> hz, std::span<const double> amplitude,
                                 double rate, std::size_t n);

// Gaussian band noise from lo to hi Hz, n samples at `rate`, from a fixed
// seed: random complex amplitudes in the bins of the band of an n-point
// spectrum, transformed back; RMS 0.1.
std::vector<double> band_noise(double lo, double hi, double rate, std::size_t n,
                               std::uint64_t seed);
