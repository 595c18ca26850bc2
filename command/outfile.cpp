// The output file: written under a temporary name in the target's folder
// and renamed into place when complete, so that the target name never holds
// a half-written file; the standard streams and the signals that would
// leave the temporary file behind.
#include "command/command.hpp"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace command {

namespace {

bool stdout_was_closed = false;

// The temporary file's name, for the signal handler.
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

mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

// The links a symbolic link may pass through, as the system allows.
constexpr int MAX_LINKS = 40;

constexpr std::size_t BUFFER_LIMIT = 1 << 20;

} // namespace

bool guard_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 1) stdout_was_closed = true;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

bool standard_output_closed() {
  return stdout_was_closed;
}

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

std::optional<identity> identity_of(const std::string &path) {
  struct stat st {};
  const int r = path == "-" ? ::fstat(0, &st) : ::stat(path.c_str(), &st);
  if (r != 0) return std::nullopt;
  return identity{st.st_dev, st.st_ino};
}

void refuse_input_as_output(const std::string &output, std::span<const std::string> inputs) {
  // Only a regular file is lost by writing it: a terminal or a pipe given
  // as both input and output is read and written as such.
  struct stat st {};
  if (output == "-" || ::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const auto out = identity_of(output);
  if (!out) return;
  for (const std::string &in : inputs) {
    const auto same = identity_of(in);
    if (same && *same == *out)
      throw failure{STATUS_USAGE, shown(output) + ": the output is the same file as the input " +
                                      (in == "-" ? std::string("(standard input)") : shown(in)) +
                                      ", which writing it would destroy"};
  }
}

std::string temporary_name(const std::string &target, std::size_t name_max) {
  constexpr std::string_view suffix = ".XXXXXX";
  std::string base = base_of(target);
  // A dot before, the suffix after.
  const std::size_t room = name_max > suffix.size() + 1 ? name_max - suffix.size() - 1 : 0;
  if (base.size() > room) {
    base.resize(room);
    // Not in the middle of a character, for the messages that name it.
    while (!base.empty() && (static_cast<unsigned char>(base.back()) & 0xc0) == 0x80)
      base.pop_back();
    if (!base.empty() && static_cast<unsigned char>(base.back()) >= 0xc0) base.pop_back();
  }
  const std::size_t slash = target.rfind('/');
  const std::string folder =
      slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  return folder + "." + base + std::string(suffix);
}

[[noreturn]] void output_file::fail_system(const char *what, int error) const {
  throw failure{STATUS_FILE, label_ + ": " + what + ": " + std::strerror(error)};
}

output_file::output_file(const std::optional<std::string> &path,
                         std::span<const std::string> inputs) {
  if (!path || *path == "-") {
    label_ = "standard output";
    if (stdout_was_closed)
      throw failure{STATUS_FILE, "standard output: cannot write: it was closed when the run began"};
    fd_ = 1;
    return;
  }
  label_ = shown(*path);
  struct stat st {};
  const bool exists = ::stat(path->c_str(), &st) == 0;
  if (!exists && errno == ELOOP) fail_system("cannot write", ELOOP);
  if (exists) refuse_input_as_output(*path, inputs);
  if (exists && !S_ISREG(st.st_mode)) {
    // A device or a pipe, such as /dev/stdout: written directly.
    fd_ = ::open(path->c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) fail_system("cannot open for writing", errno);
    own_fd_ = true;
    return;
  }
  if (exists) {
    // What the shell's > would refuse.
    if (::faccessat(AT_FDCWD, path->c_str(), W_OK, AT_EACCESS) != 0)
      fail_system("cannot write", errno);
    if (st.st_nlink > 1)
      throw failure{STATUS_FILE, label_ + ": the file has " + std::to_string(st.st_nlink) +
                                     " hard links, which replacing it would split; write "
                                     "another file or remove the other links"};
  }

  // Through symbolic links to the file they name, created if need be.
  std::string target = *path;
  for (int hops = 0;; ++hops) {
    struct stat lst {};
    if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) break;
    if (hops == MAX_LINKS) fail_system("cannot write", ELOOP);
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) fail_system("cannot read the symbolic link", errno);
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' || target.find('/') == std::string::npos
                 ? link
                 : folder_of(target) + "/" + link;
  }
  target_ = target;

  const long name_max = ::pathconf(folder_of(target).c_str(), _PC_NAME_MAX);
  std::string name =
      temporary_name(target, name_max > 0 ? static_cast<std::size_t>(name_max) : 255);
  if (name.size() > PATH_MAX) fail_system("cannot create", ENAMETOOLONG);
  {
    block_signals blocked;
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) fail_system("cannot create", errno);
    std::memcpy(temp_path, name.c_str(), name.size() + 1);
    temp_set = 1;
  }
  own_fd_ = true;
  temp_ = name;
  const mode_t mode = exists ? static_cast<mode_t>(st.st_mode & 07777) : new_file_mode();
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
    // Kept where the user may set them; otherwise the new file is the
    // user's, as the shell's would be.
    if (::fchown(fd_, st.st_uid, st.st_gid) != 0) {
      [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
    }
  }
  if (::fchmod(fd_, mode) != 0) {
    // The destructor does not run for a constructor that throws.
    const int e = errno;
    ::close(fd_);
    block_signals blocked;
    ::unlink(temp_.c_str());
    temp_set = 0;
    fail_system("cannot set the temporary file's mode", e);
  }
}

output_file::~output_file() {
  if (own_fd_ && fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) {
    block_signals blocked;
    ::unlink(temp_.c_str());
    temp_set = 0;
  }
}

void output_file::write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= BUFFER_LIMIT) flush();
}

void output_file::flush() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail_system("cannot write", n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  buffer_.clear();
}

void output_file::commit() {
  flush();
  if (!own_fd_) return;
  if (!temp_.empty() && ::fsync(fd_) != 0) fail_system("cannot write", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail_system("cannot write", errno);
  if (temp_.empty()) return;
  block_signals blocked;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) fail_system("cannot replace the file", errno);
  temp_.clear();
  temp_set = 0;
}

} // namespace command
