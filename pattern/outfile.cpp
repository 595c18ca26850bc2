// The output file: written under a temporary name in the target's folder
// and renamed into place when complete, so that the target name never holds
// a half-written file.
#include "pattern/pattern.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pattern {

namespace {

// The temporary file's name, for the interrupt handler.
char temp_path[PATH_MAX + 1];
volatile std::sig_atomic_t temp_set = 0;

extern "C" void on_signal(int sig) {
  if (temp_set) ::unlink(temp_path);
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

// Signals that end the run, blocked while the temporary file's name is
// taken or given up.
struct block_signals {
  sigset_t old;
  block_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~block_signals() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  block_signals(const block_signals &) = delete;
  block_signals &operator=(const block_signals &) = delete;
};

std::string folder_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

constexpr std::size_t BUFFER_LIMIT = 1 << 20;

} // namespace

void install_signal_handlers() {
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    // A signal ignored by whoever started the run stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    std::signal(s, on_signal);
  }
  std::signal(SIGXFSZ, SIG_IGN);
}

output_sink::output_sink(const std::optional<std::string> &path) {
  if (!path) {
    label_ = "standard output";
    fd_ = 1;
    return;
  }
  label_ = shown(*path);
  std::string target = *path;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A device or a pipe, such as /dev/stdout: written directly.
    fd_ = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail(STATUS_FILE, label_ + ": cannot open for writing: " + std::strerror(errno));
    own_fd_ = true;
    return;
  }
  // Through a symbolic link the file it names is replaced, not the link.
  struct stat lst {};
  if (::lstat(target.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) target = resolved;
  }
  target_ = target;
  std::string name = folder_of(target) + "/." + base_of(target) + ".XXXXXX";
  if (name.size() > PATH_MAX) fail(STATUS_FILE, label_ + ": the file name is too long");
  {
    block_signals blocked;
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0)
      fail(STATUS_FILE, label_ + ": cannot create a temporary file in " + shown(folder_of(target)) +
                            ": " + std::strerror(errno));
    std::memcpy(temp_path, name.c_str(), name.size() + 1);
    temp_set = 1;
  }
  own_fd_ = true;
  temp_ = name;
  if (::fchmod(fd_, file_mode()) != 0) {
    // The destructor does not run for a constructor that throws.
    const int e = errno;
    ::close(fd_);
    block_signals blocked;
    ::unlink(temp_.c_str());
    temp_set = 0;
    fail(STATUS_FILE, label_ + ": cannot set the temporary file's mode: " + std::strerror(e));
  }
}

output_sink::~output_sink() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    block_signals blocked;
    ::unlink(temp_.c_str());
    temp_set = 0;
  }
}

void output_sink::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= BUFFER_LIMIT) flush();
}

void output_sink::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(STATUS_FILE, label_ + ": cannot write: " + std::strerror(n < 0 ? errno : EIO));
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void output_sink::commit() {
  flush();
  if (temp_.empty()) return;
  if (::fsync(fd_) != 0) fail(STATUS_FILE, label_ + ": cannot write: " + std::strerror(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail(STATUS_FILE, label_ + ": cannot write: " + std::strerror(errno));
  block_signals blocked;
  if (::rename(temp_.c_str(), target_.c_str()) != 0)
    fail(STATUS_FILE, label_ + ": cannot replace the file: " + std::strerror(errno));
  temp_.clear();
  temp_set = 0;
}

} // namespace pattern
