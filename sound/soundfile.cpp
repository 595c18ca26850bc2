// Sound files through libsndfile.
#include "sound/soundfile.hpp"

#include "sonabrik/text.hpp"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <poll.h>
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

// n bytes of the file from `at`, or false where it holds fewer.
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

bool write_at(int fd, std::uint64_t at, const unsigned char *in, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pwrite(fd, in + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}

std::uint32_t word(const unsigned char *b, bool big_endian) {
  return big_endian ? std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                          std::uint32_t{b[2]} << 8 | b[3]
                    : std::uint32_t{b[3]} << 24 | std::uint32_t{b[2]} << 16 |
                          std::uint32_t{b[1]} << 8 | b[0];
}

void put_word(unsigned char *b, std::uint32_t v, bool big_endian) {
  for (int i = 0; i < 4; ++i) b[big_endian ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

std::string_view text_of(const unsigned char *b, std::size_t n) {
  return {reinterpret_cast<const char *>(b), n};
}

// The chunks a header walks before the samples.
constexpr int MOST_CHUNKS = 64;

// A WAV file's layout (RIFF, RIFX or RF64): its chunks from the first up to
// the "data" chunk, among the first MOST_CHUNKS.
struct wav_layout {
  bool wave = false; // a WAV header
  bool big = false;  // RIFX
  bool rf64 = false;
  std::uint32_t riff_size = 0;
  std::uint64_t ds64_at = 0;            // RF64: the ds64 chunk's contents, or 0
  std::optional<std::uint64_t> fmt_at;  // the "fmt " chunk's contents
  std::optional<std::uint64_t> data_at; // the samples' start
  std::uint32_t data_size = 0;          // the data chunk's size, as stated
  bool cut = false;                     // the file ends before the samples start
};

wav_layout wav_of(int fd) {
  wav_layout w;
  unsigned char b[8];
  if (!read_at(fd, 0, b, 4)) return w;
  const std::string_view id = text_of(b, 4);
  if (id != "RIFF" && id != "RIFX" && id != "RF64") return w;
  w.big = id == "RIFX";
  w.rf64 = id == "RF64";
  if (!read_at(fd, 4, b, 8)) {
    w.wave = w.cut = true;
    return w;
  }
  if (text_of(b + 4, 4) != "WAVE") return w;
  w.wave = true;
  w.riff_size = word(b, w.big);
  std::uint64_t at = 12;
  for (int chunk = 0; chunk < MOST_CHUNKS; ++chunk) {
    if (!read_at(fd, at, b, 8)) {
      w.cut = true;
      return w;
    }
    const std::string_view name = text_of(b, 4);
    const std::uint32_t size = word(b + 4, w.big);
    if (name == "data") {
      w.data_at = at + 8;
      w.data_size = size;
      return w;
    }
    if (name == "fmt ") w.fmt_at = at + 8;
    if (name == "ds64") w.ds64_at = at + 8;
    at += 8 + std::uint64_t{size} + (size & 1);
  }
  return w;
}

// The sample rate a WAV header (RIFF, RIFX or RF64) or an AU header states,
// if the file has one.  libsndfile takes rates from 1 to 2^31 - 1 Hz and
// says of another only that its own description of the file is
// incomplete, so the rate is read here to be named.
std::optional<std::uint32_t> header_rate(int fd) {
  unsigned char b[20];
  if (!read_at(fd, 0, b, 4)) return std::nullopt;
  if (text_of(b, 4) == ".snd") {
    if (!read_at(fd, 0, b, 20)) return std::nullopt;
    return word(b + 16, true);
  }
  const wav_layout w = wav_of(fd);
  if (!w.fmt_at || !read_at(fd, *w.fmt_at, b, 8)) return std::nullopt;
  return word(b + 4, w.big);
}

// Where a sound file that ends inside its header stops: the name of the
// header's format, when the bytes are the start of a WAV, AIFF, AU, FLAC
// or CAF header that ends before the samples do.
std::optional<std::string> cut_header(int fd, std::uint64_t size) {
  unsigned char b[16] = {};
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof b));
  if (n == 0 || !read_at(fd, 0, b, n)) return std::nullopt;
  // The first bytes of a header that holds `magic` at `at`.
  const auto begins = [&](std::size_t at, std::string_view magic) {
    if (n <= at) return true;
    const std::size_t k = std::min(magic.size(), n - at);
    return text_of(b + at, k) == magic.substr(0, k);
  };
  if (begins(0, "RIFF") || begins(0, "RIFX") || begins(0, "RF64")) {
    if (!begins(8, "WAVE")) return std::nullopt;
    if (size < 12 || wav_of(fd).cut) return "WAV";
    return std::nullopt;
  }
  if (begins(0, "FORM")) {
    if (!begins(8, "AIFF") && !begins(8, "AIFC")) return std::nullopt;
    if (size < 12) return "AIFF";
    // The samples start 8 bytes into the SSND chunk.
    std::uint64_t at = 12;
    for (int chunk = 0; chunk < MOST_CHUNKS; ++chunk) {
      unsigned char c[8];
      if (!read_at(fd, at, c, 8)) return "AIFF";
      const std::uint32_t length = word(c + 4, true);
      if (text_of(c, 4) == "SSND")
        return size < at + 16 ? std::optional<std::string>("AIFF") : std::nullopt;
      at += 8 + std::uint64_t{length} + (length & 1);
    }
    return std::nullopt;
  }
  if (begins(0, ".snd")) {
    if (size < 24) return "AU";
    return size < word(b + 4, true) ? std::optional<std::string>("AU") : std::nullopt;
  }
  // "fLaC" and the first metadata block, STREAMINFO: 4 + 4 + 34 bytes.
  if (begins(0, "fLaC")) return size < 42 ? std::optional<std::string>("FLAC") : std::nullopt;
  if (begins(0, "caff")) {
    if (size < 8) return "CAF";
    // Chunks of a 4-byte type and an 8-byte size; the samples start 4
    // bytes into the data chunk.
    std::uint64_t at = 8;
    for (int chunk = 0; chunk < MOST_CHUNKS; ++chunk) {
      unsigned char c[12];
      if (!read_at(fd, at, c, 12)) return "CAF";
      if (text_of(c, 4) == "data")
        return size < at + 16 ? std::optional<std::string>("CAF") : std::nullopt;
      const std::uint64_t length = std::uint64_t{word(c + 4, true)} << 32 | word(c + 8, true);
      if (length > size) return std::nullopt;
      at += 12 + length;
    }
  }
  return std::nullopt;
}

// A WAV header whose lengths a streaming writer left as placeholders (0 or
// 0xFFFFFFFF, never filled in) over samples that follow: a data chunk of
// length 0, or an RF64 file's ds64 length 0 or 2^64 - 1, with bytes after
// it and a RIFF length that does not reach past the data chunk's header.
// (libsndfile reads a 32-bit length beyond the end of the file as the
// file's end; a length of 0 it takes at its word.)
bool placeholder_length(int fd, const wav_layout &w, std::uint64_t size) {
  if (!w.wave || !w.data_at || size <= *w.data_at) return false;
  if (w.rf64) {
    unsigned char b[16];
    if (w.ds64_at == 0 || !read_at(fd, w.ds64_at, b, 16)) return false;
    const std::uint32_t low = word(b + 8, false), high = word(b + 12, false);
    return (low == 0 && high == 0) || (low == 0xffffffffu && high == 0xffffffffu);
  }
  const std::uint64_t riff = w.riff_size;
  return w.data_size == 0 && (riff == 0 || riff == 0xffffffffu || riff + 8 <= *w.data_at);
}

// Fills in a copy's placeholder lengths with what arrived: the data chunk
// runs to the end of the file.
bool fill_in_lengths(int fd, const wav_layout &w, std::uint64_t size) {
  if (!placeholder_length(fd, w, size)) return true;
  unsigned char b[16];
  const std::uint64_t data = size - *w.data_at;
  if (w.rf64) {
    // ds64: the RIFF length and the data length, 64 bits each.
    for (const auto &[at, v] : {std::pair{0, size - 8}, std::pair{8, data}}) {
      put_word(b + at, static_cast<std::uint32_t>(v), false);
      put_word(b + at + 4, static_cast<std::uint32_t>(v >> 32), false);
    }
    return write_at(fd, w.ds64_at, b, 16);
  }
  const auto fit = [](std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, 0xffffffffu));
  };
  put_word(b, fit(size - 8), w.big);
  put_word(b + 4, fit(data), w.big);
  return write_at(fd, 4, b, 4) && write_at(fd, *w.data_at - 4, b + 4, 4);
}

// A frame count libsndfile gives when the header does not say (a FLAC
// stream's, or the count it assumes for a pipe): no sound holds so many.
constexpr sf_count_t UNKNOWN_FRAMES = sf_count_t{1} << 62;

// The bytes copied at a time, and how many arrive before the copy is first
// tried as a sound (so that a stream of no format libsndfile knows, as
// /dev/zero is, stops there instead of filling the disk).
constexpr std::size_t COPY_BLOCK = std::size_t{1} << 16;
constexpr std::uint64_t FIRST_LOOK = std::uint64_t{1} << 20;

// The copy's failure, with the system's reason `error`.
failure copy_failure(const std::string &label, const std::string &dir, int error) {
  return failure(true, label + ": cannot copy the sound to a temporary file in " +
                           sonabrik::shown(dir) + ": " + std::strerror(error));
}

std::string temporary_folder() {
  const char *dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// A temporary file with no name, or with a name removed at once.
int nameless_file(const std::string &dir) {
#ifdef O_TMPFILE
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // EISDIR, EOPNOTSUPP: the kernel or the file system has no such files.
  if (errno != EISDIR && errno != EOPNOTSUPP && errno != EINVAL) return -1;
#endif
  std::string name = dir + "/.sonabrik-sound-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

} // namespace

struct file_source::handle {
  const decoder *lib = nullptr;
  int fd = -1; // the file, or its copy; libsndfile reads a duplicate
  SNDFILE *file = nullptr;
  SF_INFO info{};
  std::uint64_t frames = 0;
  std::uint64_t at = 0;
  ~handle() {
    if (file != nullptr) lib->close(file);
    if (fd >= 0) ::close(fd);
  }
  // Opens the sound from its start; false when libsndfile refuses it (its
  // reason is then lib->strerror(nullptr)).  libsndfile closes a
  // descriptor it refuses, so it is given a duplicate.
  bool open() {
    if (file != nullptr) lib->close(file), file = nullptr;
    const int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0 || ::lseek(d, 0, SEEK_SET) != 0) {
      if (d >= 0) ::close(d);
      return false;
    }
    info = SF_INFO{};
    at = 0;
    file = lib->open_fd(d, SFM_READ, &info, SF_TRUE);
    return file != nullptr;
  }
};

namespace {

// Whether libsndfile knows no format in the bytes copied so far (an MP3
// file's tag may be longer than them, and is given the benefit of the
// doubt).
bool of_no_format(int fd, const decoder &lib) {
  const int d = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (d < 0) return false;
  if (::lseek(d, 0, SEEK_SET) != 0) {
    ::close(d);
    return false;
  }
  SF_INFO info{};
  if (SNDFILE *f = lib.open_fd(d, SFM_READ, &info, SF_TRUE)) {
    lib.close(f);
    return false;
  }
  unsigned char tag[3];
  return lib.error(nullptr) == SF_ERR_UNRECOGNISED_FORMAT &&
         !(read_at(fd, 0, tag, 3) && text_of(tag, 3) == "ID3");
}

// Copies what is left of `from` to a temporary file: the copy's
// descriptor and its size.  Stops early, refusing the sound, once the
// first FIRST_LOOK bytes are of no format libsndfile knows.
std::pair<int, std::uint64_t> copy_to_temporary(int from, const std::string &label,
                                                const decoder &lib,
                                                const std::function<void()> &check) {
  const std::string dir = temporary_folder();
  const int to = nameless_file(dir);
  if (to < 0) throw copy_failure(label, dir, errno);
  struct closer {
    int fd;
    ~closer() {
      if (fd >= 0) ::close(fd);
    }
  } copy{to};
  std::vector<unsigned char> buf(COPY_BLOCK);
  std::uint64_t size = 0;
  bool looked = false;
  for (;;) {
    if (check) check();
    const ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A non-blocking stream: wait until something arrives.
      pollfd p{from, POLLIN, 0};
      ::poll(&p, 1, -1);
      continue;
    }
    if (n < 0) throw failure(true, label + ": cannot read the sound file: " + std::strerror(errno));
    if (n == 0) break;
    if (!write_at(to, size, buf.data(), static_cast<std::size_t>(n)))
      throw copy_failure(label, dir, errno == 0 ? ENOSPC : errno);
    size += static_cast<std::uint64_t>(n);
    if (!looked && size >= FIRST_LOOK) {
      looked = true;
      if (of_no_format(to, lib))
        throw failure(true, label + ": cannot decode the sound file: its first " +
                                mebibytes(static_cast<double>(FIRST_LOOK)) +
                                " is of no format libsndfile reads");
    }
  }
  copy.fd = -1;
  return {to, size};
}

} // namespace

file_source::file_source(const std::string &path, std::function<void()> check)
    : h_(std::make_unique<handle>()), label_(path == "-" ? "(standard input)" : path) {
  // Opened here, so that a file that cannot be opened at all says why in
  // the system's words, and a directory is told apart.
  h_->fd =
      path == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (h_->fd < 0)
    throw failure(true, label_ + ": cannot open the sound file: " + std::strerror(errno));
  struct stat st {};
  if (::fstat(h_->fd, &st) != 0)
    throw failure(true, label_ + ": cannot read the sound file: " + std::strerror(errno));
  if (S_ISDIR(st.st_mode))
    throw failure(true, label_ + ": cannot read the sound file: " + std::strerror(EISDIR));
  h_->lib = &decoder_for(label_);
  const decoder &lib = *h_->lib;

  // A pipe, a terminal or a socket is read once, to its end, into a copy;
  // so is a WAV file that does not say how long it is.
  const bool stream = !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
  std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
  if (S_ISBLK(st.st_mode)) {
    const off_t end = ::lseek(h_->fd, 0, SEEK_END);
    size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  if (stream || placeholder_length(h_->fd, wav_of(h_->fd), size)) {
    if (!stream && ::lseek(h_->fd, 0, SEEK_SET) != 0)
      throw failure(true, label_ + ": cannot read the sound file: " + std::strerror(errno));
    const auto [copy, copied] = copy_to_temporary(h_->fd, label_, lib, check);
    ::close(h_->fd);
    h_->fd = copy;
    size = copied;
    if (!fill_in_lengths(h_->fd, wav_of(h_->fd), size)) {
      const int error = errno;
      throw copy_failure(label_, temporary_folder(), error);
    }
  }

  if (!h_->open()) {
    std::string why = lib.strerror(nullptr);
    const std::optional<std::uint32_t> rate = header_rate(h_->fd);
    const std::optional<std::string> cut = cut_header(h_->fd, size);
    if (size == 0)
      why = stream ? "the stream ended before a byte arrived" : "the file is empty";
    else if (cut)
      why = "it ends inside its " + *cut + " header, after " + std::to_string(size) +
            (size == 1 ? " byte" : " bytes");
    else if (rate && (*rate == 0 || *rate > 0x7fffffffu))
      why = "its sample rate of " + std::to_string(*rate) +
            " Hz is not one libsndfile can read (1 to 2147483647 Hz)";
    throw failure(true, label_ + ": cannot decode the sound file: " + why);
  }
  if (h_->info.frames < UNKNOWN_FRAMES) {
    h_->frames = static_cast<std::uint64_t>(std::max<sf_count_t>(h_->info.frames, 0));
    return;
  }
  // The header does not say: the frames are counted, and the sound opened
  // again from its start.
  const std::size_t width = std::max<std::size_t>(1, channels());
  std::vector<double> skip(std::max<std::size_t>(1, COPY_BLOCK / width) * width);
  const auto block = static_cast<sf_count_t>(skip.size() / width);
  for (;;) {
    if (check) check();
    const sf_count_t got = lib.readf_double(h_->file, skip.data(), block);
    if (got < 0 || (got == 0 && lib.error(h_->file) != SF_ERR_NO_ERROR))
      throw failure(true, label_ + ": cannot decode the sound file at " +
                              seconds(static_cast<double>(h_->frames) / sample_rate_hz()) + ": " +
                              lib.strerror(h_->file));
    if (got == 0) break;
    h_->frames += static_cast<std::uint64_t>(got);
  }
  const std::uint64_t counted = h_->frames;
  if (!h_->open())
    throw failure(true, label_ + ": cannot decode the sound file again: " + lib.strerror(nullptr));
  h_->frames = counted;
}

file_source::~file_source() = default;

double file_source::sample_rate_hz() const {
  return static_cast<double>(h_->info.samplerate);
}
std::size_t file_source::channels() const {
  return h_->info.channels > 0 ? static_cast<std::size_t>(h_->info.channels) : 0;
}
std::uint64_t file_source::length() const {
  return h_->frames;
}

void file_source::seek(std::uint64_t at) {
  if (at == h_->at) return;
  if (h_->info.seekable && h_->lib->seek(h_->file, static_cast<sf_count_t>(at), SEEK_SET) >= 0) {
    h_->at = at;
    return;
  }
  // Where the format cannot seek: from the start again, and read up to
  // `at`.
  if (at < h_->at) {
    const std::uint64_t frames = h_->frames;
    if (!h_->open())
      throw failure(true,
                    label_ + ": cannot decode the sound file again: " + h_->lib->strerror(nullptr));
    h_->frames = frames;
  }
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
