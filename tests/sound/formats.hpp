// Sound files in any format libsndfile writes, to a file or through a pipe
// (its streaming writer, which cannot go back to fill in the header), and
// the placeholder lengths a streaming writer leaves in a WAV header.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The bytes of interleaved samples (full scale 1.0) in `format` (a
// libsndfile major format and subtype, SF_FORMAT_WAV | SF_FORMAT_PCM_16),
// written to a file or, `streamed`, to a pipe.  Integer samples are
// round(x * 2^(bits - 1)) as write_sound() writes them.  Throws
// std::runtime_error when libsndfile refuses the format or the pipe.
std::string sound_bytes(int format, std::span<const double> samples, int channels, int sample_rate,
                        bool streamed = false);

// A WAV (RIFF, RIFX) file with its RIFF and data lengths replaced, or an
// RF64 file with the lengths of its ds64 chunk replaced (riff and data
// widened to 64 bits, each 0xFFFFFFFF then 2^64 - 1).
std::string with_lengths(std::string wav, std::uint32_t riff, std::uint32_t data);
