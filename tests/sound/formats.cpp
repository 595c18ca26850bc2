/*
 * Produces whole sound files as byte strings by letting libsndfile encode the samples, and can
 * then overwrite the lengths such a file declares. sound_bytes collects everything through a pipe,
 * written either by libsndfile directly or by copying a finished temporary file. with_lengths
 * walks the chunks of a WAV held in a string and patches its length fields, leaving the audio
 * bytes as they are.
 */
#include "tests/sound/formats.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

// Writes the samples to an open SNDFILE in the format's natural type.
bool write_samples(SNDFILE *f, int format, std::span<const double> samples, int channels) {
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
  int bits = 0;
  switch (format & SF_FORMAT_SUBMASK) {
  case SF_FORMAT_PCM_S8:
  case SF_FORMAT_PCM_U8:
    bits = 8;
    break;
  case SF_FORMAT_PCM_16:
    bits = 16;
    break;
  case SF_FORMAT_PCM_24:
    bits = 24;
    break;
  case SF_FORMAT_PCM_32:
    bits = 32;
    break;
  }
  // Subformats without a case above, such as float and double, go to libsndfile as doubles,
  // unscaled and unclamped.
  if (bits == 0) return sf_writef_double(f, samples.data(), frames) == frames;
  // Integers in the top bits of an int, as libsndfile takes them.
  const double scale = std::ldexp(1.0, bits - 1);
  std::vector<int> v(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Full scale has no positive counterpart in two's complement: at 16 bits, 1.0 gives 32768 and
    // is clamped to 32767, while -1.0 keeps -32768. Multiplying by 65536 then moves the value to
    // the top half of the int.
    const double q = std::clamp(std::round(samples[i] * scale), -scale, scale - 1.0);
    v[i] = static_cast<int>(static_cast<long long>(q) * (1LL << (32 - bits)));
  }
  return sf_writef_int(f, v.data(), frames) == frames;
}

void put_le(std::string &b, std::size_t at, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

void put_be(std::string &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + 3 - static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
}

} // namespace

std::string sound_bytes(int format, std::span<const double> samples, int channels, int sample_rate,
                        bool streamed) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) throw std::runtime_error("libsndfile does not write this format");
  int p[2];
  if (::pipe(p) != 0) throw std::runtime_error("no pipe");
  // Without a concurrent reader, a sound larger than the pipe's buffer would block the writer
  // forever. The reader ends once the write end is closed, and out may be used only after the
  // join.
  std::string out;
  // The reader drains the pipe while the writer writes.
  std::thread reader([&] {
    char buf[65536];
    for (ssize_t n; (n = ::read(p[0], buf, sizeof buf)) > 0;)
      out.append(buf, static_cast<std::size_t>(n));
  });
  std::string why;
  if (streamed) {
    // A pipe cannot seek, so libsndfile cannot go back to complete the header. SF_TRUE hands over
    // the descriptor: sf_close closes it, which gives the reader its end of file.
    SNDFILE *f = sf_open_fd(p[1], SFM_WRITE, &info, SF_TRUE);
    if (f == nullptr) {
      why = sf_strerror(nullptr);
    } else {
      if (!write_samples(f, format, samples, channels)) why = "short write";
      sf_close(f);
    }
  } else {
    // A file, then its bytes through the pipe.
    char name[] = "/tmp/sonabrik-sound-bytes-XXXXXX";
    const int fd = ::mkstemp(name);
    SNDFILE *f = fd < 0 ? nullptr : sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
    if (f == nullptr) {
      why = sf_strerror(nullptr);
    } else {
      if (!write_samples(f, format, samples, channels)) why = "short write";
      sf_close(f);
      // sf_close has completed the header and closed fd, so the file is opened again by name.
      const int in = ::open(name, O_RDONLY);
      char buf[65536];
      for (ssize_t n; in >= 0 && (n = ::read(in, buf, sizeof buf)) > 0;)
        if (::write(p[1], buf, static_cast<std::size_t>(n)) != n) why = "short copy";
      if (in >= 0) ::close(in);
    }
    if (fd >= 0) ::unlink(name);
    ::close(p[1]);
  }
  reader.join();
  ::close(p[0]);
  // Errors wait in why until here because destroying a thread that is still joinable terminates
  // the program.
  if (!why.empty()) throw std::runtime_error("libsndfile: " + why);
  return out;
}

std::string with_lengths(std::string wav, std::uint32_t riff, std::uint32_t data) {
  const bool rf64 = wav.compare(0, 4, "RF64") == 0, big = wav.compare(0, 4, "RIFX") == 0;
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const auto size = [&](std::size_t p) {
      std::uint32_t v = 0;
      for (int i = 0; i < 4; ++i)
        v |= std::uint32_t{static_cast<unsigned char>(
                 wav[p + static_cast<std::size_t>(big ? 3 - i : i)])}
             << (8 * i);
      return v;
    };
    const std::string name = wav.substr(at, 4);
    // RF64 keeps its real lengths as 64-bit fields in the ds64 chunk, so its data chunk is not
    // patched.
    if (rf64 && name == "ds64") {
      const auto widen = [](std::uint32_t v) {
        // The all-ones 32-bit value stays all ones in 64 bits; other values keep their number.
        return v == 0xffffffffu ? ~std::uint64_t{0} : std::uint64_t{v};
      };
      put_le(wav, at + 8, widen(riff), 8);
      put_le(wav, at + 16, widen(data), 8);
      return wav;
    }
    if (!rf64 && name == "data") {
      if (big) {
        put_be(wav, 4, riff);
        put_be(wav, at + 4, data);
      } else {
        put_le(wav, 4, riff, 4);
        put_le(wav, at + 4, data, 4);
      }
      return wav;
    }
    const std::uint32_t n = size(at + 4);
    // Chunks are padded to an even size: a body of 5 bytes advances by 8 + 5 + 1 = 14.
    at += 8 + std::size_t{n} + (n & 1);
  }
  throw std::runtime_error("no data chunk");
}
