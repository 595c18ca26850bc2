// Sound files through libsndfile.
#include "sound/soundfile.hpp"

#include <sndfile.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

namespace sound {

namespace {

// libsndfile's functions.  The library is loaded when the first sound file
// is opened, not when a program starts: with the decoders it loads in turn
// it is a dozen libraries, whose loading every run that reads no sound
// file would pay for (docs/performance.md).
struct decoder {
  decltype(&sf_open_fd) open_fd;
  decltype(&sf_close) close;
  decltype(&sf_seek) seek;
  decltype(&sf_readf_double) readf_double;
  decltype(&sf_error) error;
  decltype(&sf_strerror) strerror;
};

decoder load(const std::string &label) {
  // Loaded for the rest of the process.
  void *const h = ::dlopen("libsndfile.so.1", RTLD_NOW | RTLD_LOCAL);
  const auto missing = [&](const std::string &why) {
    return failure(true,
                   label + ": cannot read the sound file: libsndfile cannot be loaded: " + why);
  };
  if (h == nullptr) {
    const char *why = ::dlerror();
    throw missing(why ? why : "libsndfile.so.1");
  }
  decoder d{};
  const auto find = [&](auto &f, const char *name) {
    void *p = ::dlsym(h, name);
    if (p == nullptr) throw missing(std::string(name) + " is missing");
    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(p);
  };
  find(d.open_fd, "sf_open_fd");
  find(d.close, "sf_close");
  find(d.seek, "sf_seek");
  find(d.readf_double, "sf_readf_double");
  find(d.error, "sf_error");
  find(d.strerror, "sf_strerror");
  return d;
}

// Loaded at the first call that succeeds; one that fails throws, naming
// the file that needed it, and the next one tries again.
const decoder &decoder_for(const std::string &label) {
  static const decoder d = load(label);
  return d;
}

// n bytes of the file from `at`, or false where it holds fewer (or cannot
// be read there, as a pipe cannot).
bool read_at(int fd, std::uint64_t at, unsigned char *out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, out + got, n - got, static_cast<off_t>(at + got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

std::uint32_t word(const unsigned char *b, bool big_endian) {
  return big_endian ? std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                          std::uint32_t{b[2]} << 8 | b[3]
                    : std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                          std::uint32_t{b[1]} << 8 | b[0];
}

// The sample rate a WAV header (RIFF, RIFX or RF64: the "fmt " chunk among
// the first 64) or an AU header states, if the file has one.  libsndfile
// takes rates from 1 to 2^31 - 1 Hz and says of another only that its own
// description of the file is incomplete, so the rate is read here to be
// named.
std::optional<std::uint32_t> header_rate(int fd) {
  unsigned char b[24];
  if (!read_at(fd, 0, b, 12)) return std::nullopt;
  const std::string_view id(reinterpret_cast<const char *>(b), 4);
  if (id == ".snd") {
    if (!read_at(fd, 0, b, 20)) return std::nullopt;
    return word(b + 16, true);
  }
  if ((id != "RIFF" && id != "RIFX" && id != "RF64") ||
      std::string_view(reinterpret_cast<const char *>(b + 8), 4) != "WAVE")
    return std::nullopt;
  const bool big = id == "RIFX";
  std::uint64_t at = 12;
  for (int chunk = 0; chunk < 64; ++chunk) {
    if (!read_at(fd, at, b, 8)) return std::nullopt;
    const std::string_view name(reinterpret_cast<const char *>(b), 4);
    const std::uint32_t size = word(b + 4, big);
    if (name == "fmt ") {
      if (size < 8 || !read_at(fd, at + 8, b, 8)) return std::nullopt;
      return word(b + 4, big);
    }
    if (name == "data") return std::nullopt;
    at += 8 + std::uint64_t{size} + (size & 1);
  }
  return std::nullopt;
}

} // namespace

struct file_source::handle {
  const decoder *lib = nullptr;
  SNDFILE *file = nullptr;
  SF_INFO info{};
  std::uint64_t at = 0;
  ~handle() {
    if (file != nullptr) lib->close(file);
  }
};

file_source::file_source(const std::string &path) : h_(std::make_unique<handle>()), label_(path) {
  // Opened here, so that a file that cannot be opened at all says why in
  // the system's words, and a directory is told apart.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw failure(true, label_ + ": cannot open the sound file: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw failure(true, label_ + ": cannot read the sound file: " + std::strerror(EISDIR));
  }
  try {
    h_->lib = &decoder_for(label_);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // A second descriptor of the file, to read its header if libsndfile,
  // which closes the first, refuses it.
  const int probe = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  h_->file = h_->lib->open_fd(fd, SFM_READ, &h_->info, SF_TRUE);
  if (h_->file == nullptr) {
    std::string why = h_->lib->strerror(nullptr);
    const std::optional<std::uint32_t> rate =
        probe >= 0 ? header_rate(probe) : std::optional<std::uint32_t>();
    if (probe >= 0) ::close(probe);
    if (rate && (*rate == 0 || *rate > 0x7fffffffu))
      why = "its sample rate of " + std::to_string(*rate) +
            " Hz is not one libsndfile can read (1 to 2147483647 Hz)";
    throw failure(true, label_ + ": cannot decode the sound file: " + why);
  }
  if (probe >= 0) ::close(probe);
  if (h_->info.frames < 0) h_->info.frames = 0;
}

file_source::~file_source() = default;

double file_source::sample_rate_hz() const {
  return static_cast<double>(h_->info.samplerate);
}
std::size_t file_source::channels() const {
  return h_->info.channels > 0 ? static_cast<std::size_t>(h_->info.channels) : 0;
}
std::uint64_t file_source::length() const {
  return static_cast<std::uint64_t>(h_->info.frames);
}

void file_source::seek(std::uint64_t at) {
  if (at == h_->at) return;
  if (h_->info.seekable && h_->lib->seek(h_->file, static_cast<sf_count_t>(at), SEEK_SET) >= 0) {
    h_->at = at;
    return;
  }
  // Read up to the start where the format cannot seek.
  if (at < h_->at) throw failure(true, label_ + ": cannot seek back in the sound file");
  std::vector<double> skip(4096 * channels());
  while (h_->at < at) {
    const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(4096, at - h_->at));
    const sf_count_t got = h_->lib->readf_double(h_->file, skip.data(), want);
    if (got <= 0)
      throw failure(true, label_ + ": cannot decode the sound file up to the start: " +
                              h_->lib->strerror(h_->file));
    h_->at += static_cast<std::uint64_t>(got);
  }
}

std::size_t file_source::read(double *out, std::size_t count) {
  const decoder &d = *h_->lib;
  const sf_count_t got = d.readf_double(h_->file, out, static_cast<sf_count_t>(count));
  if (got < 0 || (got == 0 && d.error(h_->file) != SF_ERR_NO_ERROR))
    throw failure(true, label_ + ": cannot decode the sound file at " +
                            seconds(static_cast<double>(h_->at) / sample_rate_hz()) + ": " +
                            d.strerror(h_->file));
  h_->at += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

} // namespace sound
