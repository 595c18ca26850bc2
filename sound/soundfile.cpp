// Sound files through libsndfile.
#include "sound/soundfile.hpp"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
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
  h_->file = h_->lib->open_fd(fd, SFM_READ, &h_->info, SF_TRUE);
  if (h_->file == nullptr)
    throw failure(true, label_ + ": cannot decode the sound file: " + h_->lib->strerror(nullptr));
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
