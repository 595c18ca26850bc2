// Whole sound files through the file path: any bytes, written to a file,
// analysed by the library as a long-term spectrum (analyse_sound_file)
// and over time (excitation_over_time_file), in every format libsndfile
// reads.  A refusal is the library's error, one line naming the file; a
// success gives components in ascending order within 20 to 18000 Hz at
// finite levels, and frames of 372 finite levels each, at their times.
// Fed through a FIFO as well, the same bytes give the same results bit
// for bit (the stream is copied and its length taken from what arrived).
//
// Input layout: the first byte chooses the calibration (bit 0), the
// resolution (bits 1-2), the channel (bits 3-4: every one, 1, 2, 3), a
// second run through a FIFO (bit 5) and the start (bits 6-7); the rest is
// the file.  The stretch is cut to 2^20 samples over the channels and the
// frames over time (of 256 samples, 128 apart) to 8, so that a few bytes that decode to hours of
// silence (a FLAC stream of constant blocks) take no longer than a short
// sound.
#include "fuzz/checks.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sound/soundfile.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

constexpr std::uint64_t MOST_SAMPLES = std::uint64_t{1} << 20;
constexpr std::uint64_t MOST_FRAMES = 8;

struct probe {
  double rate;
  std::size_t channels;
  std::uint64_t length;
};

// What the library's reader makes of the file, to cut the stretch.
std::optional<probe> probe_of(const std::string &path) {
  try {
    sound::file_source s(path);
    return probe{s.sample_rate_hz(), s.channels(), s.length()};
  } catch (const sound::failure &) {
    return std::nullopt;
  }
}

// A message of the library: one line that names the sound first.
void check_message(const std::string &message, const std::string &path) {
  fuzzcheck::require(message.rfind(path + ": ", 0) == 0);
  fuzzcheck::require(message.find('\n') == std::string::npos);
}

// Runs `read` on a FIFO at `path` while a thread writes `bytes` into it.
template <typename F>
void through_fifo(const std::string &path, std::string_view bytes, F &&read) {
  ::unlink(path.c_str());
  if (::mkfifo(path.c_str(), 0600) != 0) std::abort();
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    int fd = -1;
    while (fd < 0 && !stop) {
      fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    for (std::size_t at = 0; at < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  read();
  stop = true;
  writer.join();
  ::unlink(path.c_str());
}

// The outcome of one analysis: its result or its message, less the name
// of the file.
template <typename T>
struct outcome {
  std::optional<T> result;
  std::string message;
  bool file_error = false;
};

template <typename T, typename F>
outcome<T> outcome_of(const std::string &path, F &&analyse) {
  outcome<T> o;
  try {
    o.result = analyse(path);
  } catch (const sonabrik::error &e) {
    check_message(e.what(), path);
    o.message = std::string(e.what()).substr(path.size());
    o.file_error = dynamic_cast<const sonabrik::file_error *>(&e) != nullptr;
  }
  return o;
}

void check(const sonabrik::sound_analysis &a) {
  fuzzcheck::require(!a.analysed.empty());
  fuzzcheck::require(a.sample_rate_hz > 0.0 && a.channels >= 1 && a.frames >= 1);
  for (const sonabrik::sound_channel &c : a.analysed) {
    const auto &f = c.components.frequency_hz;
    const auto &l = c.components.level_db;
    fuzzcheck::require(!f.empty() && f.size() == l.size() && f.size() <= 1798);
    fuzzcheck::require(c.channel >= 1 && c.channel <= a.channels);
    fuzzcheck::require(std::isfinite(c.rms_level_db) && std::isfinite(c.band_level_db));
    for (std::size_t k = 0; k < f.size(); ++k) {
      fuzzcheck::require(f[k] >= 20.0 && f[k] < 18000.0 && std::isfinite(l[k]));
      if (k > 0) fuzzcheck::require(f[k] > f[k - 1]);
    }
  }
}

void check(const sonabrik::excitation_over_time &t) {
  fuzzcheck::require(t.grid.frames >= 1 && t.time_s.size() == t.grid.frames);
  fuzzcheck::require(t.silent.size() == t.time_s.size());
  fuzzcheck::require(t.frequency_hz.size() == sonabrik::pattern_points &&
                     t.erb_number.size() == sonabrik::pattern_points);
  fuzzcheck::require(t.level_db.size() == t.time_s.size() * sonabrik::pattern_points);
  for (std::size_t k = 1; k < t.time_s.size(); ++k)
    fuzzcheck::require(t.time_s[k] > t.time_s[k - 1]);
  for (const double v : t.level_db) fuzzcheck::require(std::isfinite(v) && v >= -100.0);
}

bool same(const sonabrik::sound_analysis &a, const sonabrik::sound_analysis &b) {
  if (a.analysed.size() != b.analysed.size() || a.frames != b.frames ||
      a.frame_length != b.frame_length || a.warnings.size() != b.warnings.size())
    return false;
  for (std::size_t k = 0; k < a.analysed.size(); ++k)
    if (a.analysed[k].components.frequency_hz != b.analysed[k].components.frequency_hz ||
        a.analysed[k].components.level_db != b.analysed[k].components.level_db)
      return false;
  return true;
}

bool same(const sonabrik::excitation_over_time &a, const sonabrik::excitation_over_time &b) {
  return a.time_s == b.time_s && a.level_db == b.level_db && a.silent == b.silent;
}

// A stream and a file of the same bytes: the same result, or the same
// refusal (an empty stream says so in words of its own).
template <typename T>
void check_same(const outcome<T> &file, const outcome<T> &stream, bool empty) {
  fuzzcheck::require(file.result.has_value() == stream.result.has_value());
  if (file.result) {
    fuzzcheck::require(same(*file.result, *stream.result));
  } else {
    fuzzcheck::require(file.file_error == stream.file_error);
    if (!empty) fuzzcheck::require(file.message == stream.message);
  }
}

} // namespace

// libsndfile 1.2.0 leaks the Vorbis decoder's state when it refuses an Ogg
// file whose headers are damaged (vorbis_info_init, never cleared on that
// path); a leak of the library's own, not of the analysis.
extern "C" const char *__lsan_default_suppressions() {
  return "leak:vorbis_info_init\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  fuzzcheck::in_temporary_directory();
  static const bool once = [] {
    // The copies of streams go to the working folder, and a writer whose
    // reader is gone gets EPIPE.  Some of libsndfile's decoders print what
    // they find wrong on standard output.
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) std::abort();
    ::setenv("TMPDIR", here, 1);
    std::signal(SIGPIPE, SIG_IGN);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return true;
  }();
  (void)once;
  const std::uint8_t choice = data[0];
  const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  const std::string path = "sound";
  fuzzcheck::write_file(path.c_str(), bytes);

  constexpr std::array<double, 4> RESOLUTIONS{1.5, 10.0, 0.75, 5.0};
  constexpr std::array<double, 4> STARTS{0.0, 0.001, 0.01, 0.05};
  const sonabrik::calibration level{
      (choice & 1) != 0 ? sonabrik::calibration::rms : sonabrik::calibration::full_scale, 60.0};
  const int channel = (choice >> 3) & 3;
  const bool fifo = (choice & 32) != 0;
  sonabrik::sound_options whole;
  whole.resolution_hz = RESOLUTIONS[(choice >> 1) & 3];
  whole.start_s = STARTS[choice >> 6];
  if (channel != 0) whole.channel = channel;
  sonabrik::over_time_options frames;
  frames.start_s = whole.start_s;
  frames.channel = whole.channel;
  frames.jobs = 1;

  // The stretches cut short where the sound is long.
  if (const std::optional<probe> p = probe_of(path); p && p->rate > 0.0 && p->channels > 0) {
    const double first = std::round(whole.start_s * p->rate);
    if (first < static_cast<double>(p->length)) {
      const std::uint64_t left = p->length - static_cast<std::uint64_t>(first);
      const std::uint64_t most = std::max<std::uint64_t>(512, MOST_SAMPLES / p->channels);
      if (left > most + 1) whole.duration_s = static_cast<double>(most) / p->rate;
      // The shortest frames over time, 256 samples, half a frame apart.
      frames.frame_s = 256.0 / p->rate;
      frames.hop_s = 128.0 / p->rate;
      const double span = 256.0 + 128.0 * (MOST_FRAMES - 1);
      if (static_cast<double>(left) > span + 1.0) frames.duration_s = span / p->rate;
    }
  }

  const auto long_term = [&](const std::string &f) {
    return sonabrik::analyse_sound_file(f, level, whole);
  };
  const auto over_time = [&](const std::string &f) {
    return sonabrik::excitation_over_time_file(f, level, frames);
  };
  const auto a = outcome_of<sonabrik::sound_analysis>(path, long_term);
  if (a.result) check(*a.result);
  const auto t = outcome_of<sonabrik::excitation_over_time>(path, over_time);
  if (t.result) check(*t.result);
  if (fifo) {
    const std::string stream = "stream";
    outcome<sonabrik::sound_analysis> sa;
    through_fifo(stream, bytes,
                 [&] { sa = outcome_of<sonabrik::sound_analysis>(stream, long_term); });
    check_same(a, sa, bytes.empty());
    outcome<sonabrik::excitation_over_time> st;
    through_fifo(stream, bytes,
                 [&] { st = outcome_of<sonabrik::excitation_over_time>(stream, over_time); });
    check_same(t, st, bytes.empty());
  }
  ::unlink(path.c_str());
  return 0;
}
