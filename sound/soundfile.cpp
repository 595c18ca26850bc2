// Sound files through libsndfile.
#include "sound/soundfile.hpp"

#include <sndfile.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sound {

struct file_source::handle {
  SNDFILE *file = nullptr;
  SF_INFO info{};
  std::uint64_t at = 0;
  ~handle() {
    if (file != nullptr) sf_close(file);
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
  h_->file = sf_open_fd(fd, SFM_READ, &h_->info, SF_TRUE);
  if (h_->file == nullptr)
    throw failure(true, label_ + ": cannot decode the sound file: " + sf_strerror(nullptr));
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
  if (h_->info.seekable && sf_seek(h_->file, static_cast<sf_count_t>(at), SEEK_SET) >= 0) {
    h_->at = at;
    return;
  }
  // Read up to the start where the format cannot seek.
  if (at < h_->at) throw failure(true, label_ + ": cannot seek back in the sound file");
  std::vector<double> skip(4096 * channels());
  while (h_->at < at) {
    const auto want = static_cast<sf_count_t>(std::min<std::uint64_t>(4096, at - h_->at));
    const sf_count_t got = sf_readf_double(h_->file, skip.data(), want);
    if (got <= 0)
      throw failure(true, label_ + ": cannot decode the sound file up to the start: " +
                              sf_strerror(h_->file));
    h_->at += static_cast<std::uint64_t>(got);
  }
}

std::size_t file_source::read(double *out, std::size_t count) {
  const sf_count_t got = sf_readf_double(h_->file, out, static_cast<sf_count_t>(count));
  if (got < 0 || (got == 0 && sf_error(h_->file) != SF_ERR_NO_ERROR))
    throw failure(true, label_ + ": cannot decode the sound file at " +
                            seconds(static_cast<double>(h_->at) / sample_rate_hz()) + ": " +
                            sf_strerror(h_->file));
  h_->at += static_cast<std::uint64_t>(got);
  return static_cast<std::size_t>(got);
}

} // namespace sound
