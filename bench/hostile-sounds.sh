#!/usr/bin/env bash
# Peak memory of sonabrik-pattern --sound on sound files whose headers
# claim far more than they hold (docs/reliability.md, "Hostile sound
# files"):
#
#   many-channels.ogg  Ogg Vorbis written by libsndfile, 255 channels of
#                      0.1 s at 48 kHz, its identification header then
#                      edited to claim 6 MHz and its last page's granule
#                      position to 2^40 sample frames (each page's CRC
#                      made anew); about 60 KB
#   sparse.wav         a WAV header of 1024 channels at 192 kHz, 16-bit,
#                      whose data chunk claims 0xFFFFFF00 bytes, 1 MiB of
#                      samples, and a hole up to 1 GiB: 1 MiB on disk
#
# Each is analysed with --rms-level 60, then also with --resolution 0.75
# and with --channel 1, and sparse.wav with --channel 1 once more through
# a pipe (--sound -, copied whole to TMPDIR first: 1 GiB of temporary
# disk), under /usr/bin/time -v; the script prints the
# peak memory ("Maximum resident set size"), the time, the status and the
# last message of each run.  The files are made with libsndfile's writer
# (a small program compiled here with c++) and removed afterwards.
#
#   bench/hostile-sounds.sh BUILD_DIR [FOLDER]   (FOLDER: keep the files there)
set -euo pipefail

build=$(realpath "${1:?usage: hostile-sounds.sh BUILD_DIR [FOLDER]}")
pattern=$build/sonabrik-pattern
[ -x "$pattern" ] || { echo "hostile-sounds.sh: no sonabrik-pattern in $build" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "hostile-sounds.sh: needs /usr/bin/time (Debian's time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=${2:-$work}
mkdir -p "$files"

cat >"$work/make.cpp" <<'CPP'
// Writes the two files into the folder given.
#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// An Ogg page's CRC: polynomial 0x04C11DB7, not reflected, from 0, over
// the page with its CRC field zero.
std::uint32_t ogg_crc(const unsigned char *p, std::size_t n) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= std::uint32_t{p[i]} << 24;
    for (int b = 0; b < 8; ++b) crc = crc & 0x80000000u ? crc << 1 ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

void put_le(unsigned char *p, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The length of the page at `at`: its header, segment table and body.
std::size_t page_length(const std::vector<unsigned char> &b, std::size_t at) {
  const std::size_t segments = b[at + 26];
  std::size_t body = 0;
  for (std::size_t k = 0; k < segments; ++k) body += b[at + 27 + k];
  return 27 + segments + body;
}

void new_crc(std::vector<unsigned char> &b, std::size_t at) {
  const std::size_t n = page_length(b, at);
  put_le(&b[at + 22], 0, 4);
  put_le(&b[at + 22], ogg_crc(&b[at], n), 4);
}

} // namespace

int main(int, char **argv) {
  const std::string folder = argv[1];
  // 255 channels of 0.1 s at 48 kHz, each a quiet tone of its own.
  const int channels = 255, rate = 48000, frames = 4800;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  const std::string ogg = folder + "/many-channels.ogg";
  SNDFILE *f = sf_open(ogg.c_str(), SFM_WRITE, &info);
  if (f == nullptr) {
    std::fprintf(stderr, "%s: %s\n", ogg.c_str(), sf_strerror(nullptr));
    return 1;
  }
  std::vector<float> x(static_cast<std::size_t>(channels) * frames);
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      x[static_cast<std::size_t>(i) * channels + c] =
          static_cast<float>(0.1 * std::sin(2.0 * M_PI * (200.0 + 50.0 * c) * i / rate));
  sf_writef_float(f, x.data(), frames);
  sf_close(f);
  std::vector<unsigned char> b;
  {
    std::ifstream in(ogg, std::ios::binary);
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The first page holds the identification header, "\1vorbis", version,
  // channels, then the rate.
  const std::size_t ident = 27 + b[26];
  put_le(&b[ident + 12], 6000000, 4);
  new_crc(b, 0);
  // The last page's granule position: the sample frames up to its end.
  std::size_t last = 0;
  for (std::size_t at = 0; at + 27 <= b.size(); at += page_length(b, at)) last = at;
  put_le(&b[last + 6], std::uint64_t{1} << 40, 8);
  new_crc(b, last);
  std::ofstream(ogg, std::ios::binary).write(reinterpret_cast<const char *>(b.data()),
                                             static_cast<std::streamsize>(b.size()));

  // 1024 channels at 192 kHz, 16-bit: a header whose data chunk claims
  // 0xFFFFFF00 bytes, 1 MiB of samples, then a hole to 1 GiB.
  const std::uint32_t wav_channels = 1024, wav_rate = 192000, claimed = 0xffffff00u;
  std::vector<unsigned char> h(44);
  const auto text = [&](std::size_t at, const char *s) {
    for (int i = 0; i < 4; ++i) h[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(s[i]);
  };
  text(0, "RIFF");
  put_le(&h[4], claimed + 36, 4);
  text(8, "WAVE");
  text(12, "fmt ");
  put_le(&h[16], 16, 4);
  put_le(&h[20], 1, 2);
  put_le(&h[22], wav_channels, 2);
  put_le(&h[24], wav_rate, 4);
  put_le(&h[28], wav_rate * wav_channels * 2, 4);
  put_le(&h[32], wav_channels * 2, 2);
  put_le(&h[34], 16, 2);
  text(36, "data");
  put_le(&h[40], claimed, 4);
  std::vector<unsigned char> samples(std::size_t{1} << 20);
  for (std::size_t i = 0; i < samples.size() / 2; ++i) {
    const auto s = static_cast<std::int16_t>(
        3000.0 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i / wav_channels) / wav_rate));
    put_le(&samples[2 * i], static_cast<std::uint16_t>(s), 2);
  }
  const std::string wav = folder + "/sparse.wav";
  {
    std::ofstream out(wav, std::ios::binary);
    out.write(reinterpret_cast<const char *>(h.data()), 44);
    out.write(reinterpret_cast<const char *>(samples.data()),
              static_cast<std::streamsize>(samples.size()));
  }
  return ::truncate(wav.c_str(), off_t{1} << 30) == 0 ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
c++ -std=c++20 -O2 -o "$work/make" "$work/make.cpp" $(pkg-config --cflags --libs sndfile)
"$work/make" "$files"
echo "many-channels.ogg: $(stat -c %s "$files/many-channels.ogg") bytes"
echo "sparse.wav: $(stat -c %s "$files/sparse.wav") bytes, $(du -k "$files/sparse.wav" | cut -f1) KiB on disk"

# Runs sonabrik-pattern ARGS... (standard input from $input) and prints
# its peak memory, time, status and last message under the title.
measure() { # TITLE ARGS...
  local title=$1 status=0 kib wall
  shift
  /usr/bin/time -v -o "$work/usage" "$pattern" "$@" -o "$work/out.csv" <"$input" 2>"$work/err" ||
    status=$?
  kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/usage")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$work/usage")
  printf '%s: peak %.1f MiB, %s, status %d\n  %s\n' "$title" "$(echo "$kib / 1024" | bc -l)" \
    "$wall" "$status" "$(tail -1 "$work/err")"
}

input=/dev/null
for file in many-channels.ogg sparse.wav; do
  for extra in "" "--resolution 0.75" "--channel 1"; do
    # shellcheck disable=SC2086
    measure "$file --rms-level 60${extra:+ $extra}" --sound "$files/$file" --rms-level 60 $extra
  done
done
# The same sound through a pipe: copied to a temporary file first.
mkfifo "$work/pipe"
cat "$files/sparse.wav" >"$work/pipe" &
input=$work/pipe
measure "sparse.wav through a pipe, --sound - --rms-level 60 --channel 1" --sound - \
  --rms-level 60 --channel 1
wait
