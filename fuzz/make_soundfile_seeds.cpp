// Writes the seeds of fuzz_soundfile: a short sound in every format and
// subtype libsndfile writes (and, where it writes to a pipe, as its
// streaming writer gives it), and WAV files whose lengths are the
// placeholders of a streaming writer.  Each seed is one byte of choices
// (fuzz_soundfile.cpp) and the file; each is a few KB.
//
//   make_soundfile_seeds FOLDER
#include "tests/sound/formats.hpp"

#include <sndfile.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A name for files: lower case, letters and digits, the rest dashes.
std::string name_of(const char *text) {
  std::string out;
  for (const char *c = text; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (std::isalnum(u))
      out += static_cast<char>(std::tolower(u));
    else if (!out.empty() && out.back() != '-')
      out += '-';
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

// The format's usual extension, or its own name where two share one.
std::string major_name(const SF_FORMAT_INFO &major) {
  switch (major.format) {
  case SF_FORMAT_NIST:
    return "nist";
  case SF_FORMAT_IRCAM:
    return "ircam";
  case SF_FORMAT_MAT4:
    return "mat4";
  case SF_FORMAT_MAT5:
    return "mat5";
  case SF_FORMAT_WAVEX:
    return "wavex";
  case SF_FORMAT_MPC2K:
    return "mpc2k";
  case SF_FORMAT_MPEG:
    return "mp3";
  default:
    return name_of(major.extension);
  }
}

// 512 sample frames of two tones, one or two channels.
std::vector<double> tones(int channels, double rate) {
  std::vector<double> x;
  for (int i = 0; i < 512; ++i)
    for (int c = 0; c < channels; ++c)
      x.push_back(0.4 * std::sin(2.0 * std::numbers::pi * (500.0 + 700.0 * c) * i / rate) +
                  0.1 * std::sin(2.0 * std::numbers::pi * 1800.0 * i / rate + 0.3));
  return x;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_soundfile_seeds FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  int majors = 0, subtypes = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &majors, sizeof majors);
  sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &subtypes, sizeof subtypes);
  int written = 0;
  unsigned choice = 0;
  const auto put = [&](const std::string &name, const std::string &bytes) {
    // The choices go round: calibration, resolution and the FIFO; every
    // fourth seed asks for channel 1 alone, every eighth starts 1 ms in.
    const unsigned k = choice;
    const auto first = static_cast<char>((k & 7u) | ((k >> 3) & 1u) << 5 |
                                         (k % 4 == 3 ? 1u << 3 : 0u) | (k % 8 == 5 ? 1u << 6 : 0u));
    ++choice;
    std::ofstream(folder + "/" + name, std::ios::binary) << first << bytes;
    ++written;
  };
  for (int m = 0; m < majors; ++m) {
    SF_FORMAT_INFO major{};
    major.format = m;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
    // Raw samples have no header to find them by.
    if (major.format == SF_FORMAT_RAW) continue;
    for (int s = 0; s < subtypes; ++s) {
      SF_FORMAT_INFO subtype{};
      subtype.format = s;
      sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype);
      const int format = major.format | subtype.format;
      // Narrow samples in two channels, wide ones in one (or one where the
      // format takes no more); 8 kHz, or the rate the format takes.
      const int bits = (subtype.format == SF_FORMAT_FLOAT || subtype.format == SF_FORMAT_PCM_32)
                           ? 32
                       : subtype.format == SF_FORMAT_DOUBLE ? 64
                                                            : 16;
      for (const auto &[channels, rate] : {std::pair{bits <= 16 ? 2 : 1, 8000}, std::pair{1, 8000},
                                           std::pair{1, 48000}, std::pair{1, 22050}}) {
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = format;
        if (!sf_format_check(&info)) continue;
        const std::string name = major_name(major) + "-" + name_of(subtype.name);
        const auto x = tones(channels, rate);
        try {
          put(name, sound_bytes(format, x, channels, rate));
        } catch (const std::runtime_error &) {
          break;
        }
        try {
          put(name + "-streamed", sound_bytes(format, x, channels, rate, true));
        } catch (const std::runtime_error &) {
          // No streaming writer for the format.
        }
        break;
      }
    }
  }
  // The placeholders of a streaming writer, and a stream cut in its header.
  const auto x = tones(2, 48000.0);
  const std::string wav = sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, 2, 48000);
  const std::string rf64 = sound_bytes(SF_FORMAT_RF64 | SF_FORMAT_PCM_16, x, 2, 48000);
  put("wav-lengths-0", with_lengths(wav, 0, 0));
  put("wav-lengths-ffffffff", with_lengths(wav, 0xffffffffu, 0xffffffffu));
  put("rf64-ds64-lengths-0", with_lengths(rf64, 0, 0));
  put("wav-cut-in-its-header", wav.substr(0, 30));
  std::printf("%d seeds in %s\n", written, folder.c_str());
  return 0;
}
