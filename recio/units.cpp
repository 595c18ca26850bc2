// The unit table: the six streams, file opening and closing, the stops,
// the failure report and the keyboard interrupt.
#include "recio/units.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t NAME_MAX_LEN = MAX_RECORD;

struct OUT_UNIT {
  int fd = -1;
  bool connected = false;
  bool is_file = false;         // opened by name; closed by CLOSE
  bool replace_pending = false; // an existing file, emptied at the first record
};

struct IN_UNIT {
  int fd = -1;
  bool connected = false;
  bool is_file = false;
  bool opened = false; // the file is opened at its first read
  std::array<char, NAME_MAX_LEN + 1> name{};
  // Either a descriptor read through the buffer, or a block of memory.
  const char *mem = nullptr;
  std::size_t mem_len = 0;
  std::size_t mem_pos = 0;
  std::array<char, 4096> buf{};
  std::size_t beg = 0;
  std::size_t end = 0;
  bool at_end = false;
  std::int32_t records = 0; // records read so far, the lines of the stream
};

constexpr int N_UNITS = 6;
std::array<OUT_UNIT, N_UNITS> OUTS;
std::array<IN_UNIT, N_UNITS> INS;

// Read by the interrupt handler: plain integers of the signal-safe kind.
volatile std::sig_atomic_t REPORT_PENDING = 0;
volatile std::sig_atomic_t REPORT_FD = 1;
volatile std::sig_atomic_t CONSOLE_FD = 2;

int index_of(UNIT u) {
  return static_cast<int>(u);
}

// Waits until the descriptor is ready for the given event (POLLIN or
// POLLOUT); for a non-blocking descriptor that has no data or no room yet.
// Returns 0, or the error number of a failed wait.
int wait_ready(int fd, short event) {
  pollfd p{fd, event, 0};
  for (;;) {
    if (::poll(&p, 1, -1) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Writes all n bytes: a short count is followed by the rest, an interrupted
// call is repeated, and a non-blocking descriptor without room is waited
// for.  Returns 0, or the error number of the refusal; `done` then holds
// the bytes that did reach the descriptor.
int write_all(int fd, const char *data, std::size_t n, std::size_t &done) {
  done = 0;
  while (done < n) {
    const ssize_t k = ::write(fd, data + done, n - done);
    if (k < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int e = wait_ready(fd, POLLOUT); e != 0) return e;
        continue;
      }
      return errno;
    }
    done += static_cast<std::size_t>(k);
  }
  return 0;
}

// After a refused write that left `done` bytes of a record in a regular
// file, cuts the file back to the end of the record before, so that it
// holds whole records only.  Anything else (a pipe, a terminal) cannot be
// cut and is left as it is.
void cut_back(int fd, std::size_t done) {
  if (done == 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const auto part = static_cast<off_t>(done);
  if (at < part) return;
  if (::ftruncate(fd, at - part) == 0) (void)::lseek(fd, at - part, SEEK_SET);
}

// Writes a whole record, or cuts back what reached the file of a refused
// one.  Returns 0, or the error number of the refusal.
int write_record(int fd, const char *data, std::size_t n) {
  std::size_t done = 0;
  const int e = write_all(fd, data, n, done);
  if (e != 0) cut_back(fd, done);
  return e;
}

// Appends text to a fixed buffer; used to build the failure report.
struct LINE_BUF {
  char text[256];
  std::size_t len = 0;
  void add(std::string_view s) {
    for (char c : s)
      if (len < sizeof text) text[len++] = c;
  }
  void add_int(long v) {
    char d[24];
    const auto r = std::to_chars(d, d + sizeof d, v);
    add(std::string_view(d, static_cast<std::size_t>(r.ptr - d)));
  }
};

std::string_view failure_words(int error_number) {
  switch (error_number) {
  case ERR_END_OF_INPUT:
    return "End of file: an answer was expected but the input has ended";
  case ERR_BAD_INTEGER:
    return "Invalid character in an integer field";
  case ERR_BAD_REAL:
    return "Invalid character in a real field";
  case ERR_INTEGER_RANGE:
    return "Integer outside the range of a 32-bit signed integer";
  case ERR_LINE_TOO_LONG:
    return "Input line longer than 1024 characters";
  case ERR_NO_TERMINATOR:
    return "Last line of the input has no line terminator";
  case ERR_OPEN_WRITE:
    return "File cannot be created or opened for writing";
  case ERR_WRITE_REFUSED:
    return "Write refused by the operating system";
  case ERR_OPEN_READ:
    return "File cannot be opened for reading";
  case ERR_READ_REFUSED:
    return "Read refused by the operating system";
  case ERR_ALREADY_OPEN:
    return "File is already open for writing on another stream";
  case ERR_OUTSIDE_LIMITS:
    return "Call outside the limits of the operation";
  default:
    return "Input or output failure";
  }
}

// The input stream and the line of the record the last read took or was
// taking, so that a failed read names it in the user's terms.
bool LAST_READ_KNOWN = false;
UNIT LAST_READ_UNIT = ANSWERS_IN;
std::int32_t LAST_READ_LINE = 0;

bool is_read_failure(int error_number) {
  switch (error_number) {
  case ERR_END_OF_INPUT:
  case ERR_BAD_INTEGER:
  case ERR_BAD_REAL:
  case ERR_INTEGER_RANGE:
  case ERR_LINE_TOO_LONG:
  case ERR_NO_TERMINATOR:
  case ERR_OPEN_READ:
  case ERR_READ_REFUSED:
    return true;
  default:
    return false;
  }
}

[[noreturn]] void fail(int error_number, const SITE &where, int os_error) {
  LINE_BUF head;
  head.add("\r\nError at line ");
  head.add_int(static_cast<long>(where.line));
  head.add(" in ");
  head.add(where.operation);
  head.add("  Error number ");
  head.add_int(error_number);
  head.add("\r\n");
  // The end of the correction file is no missing answer.
  if (error_number == ERR_END_OF_INPUT && LAST_READ_KNOWN && LAST_READ_UNIT == CORR_FILE)
    head.add("End of file: a value was expected but the file has ended");
  else
    head.add(failure_words(error_number));
  if (os_error != 0) {
    head.add(" (");
    head.add(std::strerror(os_error));
    head.add(")");
  }
  if (LAST_READ_KNOWN && is_read_failure(error_number)) {
    if (LAST_READ_UNIT == ANSWERS_IN) {
      head.add(" at answer line ");
      head.add_int(LAST_READ_LINE);
    } else if (error_number == ERR_OPEN_READ) {
      head.add(": the correction file ");
      head.add(INS[index_of(LAST_READ_UNIT)].name.data());
    } else {
      head.add(" at line ");
      head.add_int(LAST_READ_LINE);
      head.add(" of the correction file ");
      head.add(INS[index_of(LAST_READ_UNIT)].name.data());
    }
  }
  head.add("\r\n");
  // The report goes out even when the console itself is the stream that
  // failed; a refusal here has nowhere else to be reported.
  (void)write_record(CONSOLE_FD, head.text, head.len);
  if (REPORT_PENDING) (void)write_record(REPORT_FD, "\r\n", 2);
  throw STOP_RUN{STATUS_FAILURE};
}

void close_file(OUT_UNIT &u) {
  if (u.connected && u.is_file && u.fd >= 0) ::close(u.fd);
  u = OUT_UNIT{};
}

void close_file(IN_UNIT &u) {
  if (u.connected && u.is_file && u.opened && u.fd >= 0) ::close(u.fd);
  u.fd = -1;
  u.connected = u.is_file = u.opened = false;
  u.mem = nullptr;
  u.mem_len = u.mem_pos = 0;
  u.beg = u.end = 0;
  u.at_end = false;
  u.records = 0;
}

// The file name: trailing blanks dropped.  A name holding a NUL byte would
// reach the system as a different, shorter name, so it names no file.
bool file_name(std::string_view name, std::array<char, NAME_MAX_LEN + 1> &out) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty() || name.size() > NAME_MAX_LEN) return false;
  if (name.find('\0') != std::string_view::npos) return false;
  std::memcpy(out.data(), name.data(), name.size());
  out[name.size()] = '\0';
  return true;
}

void on_interrupt(int) {
  static const char message[] = "\r\nExecution terminated because of CTRL-BREAK\r\n";
  ssize_t ignored = ::write(CONSOLE_FD, message, sizeof message - 1);
  if (REPORT_PENDING) ignored = ::write(REPORT_FD, "\r\n", 2);
  (void)ignored;
  ::_exit(STATUS_INTERRUPT);
}

// Next byte of an input stream, or -1 at its end.
int next_byte(IN_UNIT &u, const SITE &where) {
  if (u.mem != nullptr || u.fd < 0) {
    if (u.mem_pos >= u.mem_len) return -1;
    return static_cast<unsigned char>(u.mem[u.mem_pos++]);
  }
  if (u.beg < u.end) return static_cast<unsigned char>(u.buf[u.beg++]);
  if (u.at_end) return -1;
  for (;;) {
    const ssize_t k = ::read(u.fd, u.buf.data(), u.buf.size());
    if (k < 0) {
      if (errno == EINTR) continue;
      // A non-blocking descriptor with nothing to read yet: wait for more.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (const int e = wait_ready(u.fd, POLLIN); e != 0) fail(ERR_READ_REFUSED, where, e);
        continue;
      }
      fail(ERR_READ_REFUSED, where, errno);
    }
    if (k == 0) {
      u.at_end = true;
      return -1;
    }
    u.beg = 0;
    u.end = static_cast<std::size_t>(k);
    return static_cast<unsigned char>(u.buf[u.beg++]);
  }
}

} // namespace

void CONNECT_STANDARD(int console_fd, int report_fd, int answers_fd) {
  RELEASE_FILES();
  close_file(INS[index_of(ANSWERS_IN)]);
  OUTS[index_of(CONSOLE_OUT)] = OUT_UNIT{console_fd, true, false, false};
  OUTS[index_of(REPORT_OUT)] = OUT_UNIT{report_fd, true, false, false};
  IN_UNIT &a = INS[index_of(ANSWERS_IN)];
  a.fd = answers_fd;
  a.connected = true;
  CONSOLE_FD = console_fd;
  REPORT_FD = report_fd;
  REPORT_PENDING = 0;
  LAST_READ_KNOWN = false;
}

void CONNECT_ANSWERS(std::string_view bytes) {
  IN_UNIT &a = INS[index_of(ANSWERS_IN)];
  close_file(a);
  a.connected = true;
  a.mem = bytes.data() != nullptr ? bytes.data() : "";
  a.mem_len = bytes.size();
  a.mem_pos = 0;
}

void OPEN_WRITE(UNIT unit, std::string_view name, SITE where) {
  OUT_UNIT &u = OUTS[index_of(unit)];
  close_file(u);
  std::array<char, NAME_MAX_LEN + 1> path{};
  if (!file_name(name, path)) fail(ERR_OPEN_WRITE, where, ENOENT);
  // A new file is created at once; an existing one is opened without being
  // changed, and emptied only when its first record arrives.
  int fd = ::open(path.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  bool existed = false;
  if (fd < 0 && errno == EEXIST) {
    existed = true;
    fd = ::open(path.data(), O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) fail(ERR_OPEN_WRITE, where, errno);
  // The table and the plot written to one file would overwrite each other.
  if (existed) {
    const OUT_UNIT &other = OUTS[index_of(unit == TABLE_FILE ? PLOT_FILE : TABLE_FILE)];
    struct stat mine {
    }, theirs{};
    if (other.connected && ::fstat(fd, &mine) == 0 && ::fstat(other.fd, &theirs) == 0 &&
        S_ISREG(mine.st_mode) && mine.st_dev == theirs.st_dev && mine.st_ino == theirs.st_ino) {
      ::close(fd);
      fail(ERR_ALREADY_OPEN, where, 0);
    }
  }
  u = OUT_UNIT{fd, true, true, existed};
}

bool OPEN_READ(UNIT unit, std::string_view name) {
  IN_UNIT &u = INS[index_of(unit)];
  close_file(u);
  if (!file_name(name, u.name)) return false;
  struct stat st {};
  if (::stat(u.name.data(), &st) != 0) return false;
  u.connected = true;
  u.is_file = true;
  u.opened = false;
  return true;
}

void CLOSE(UNIT unit) {
  if (unit == CORR_FILE || unit == ANSWERS_IN)
    close_file(INS[index_of(unit)]);
  else if (unit == TABLE_FILE || unit == PLOT_FILE)
    close_file(OUTS[index_of(unit)]);
}

bool IS_OPEN(UNIT unit) {
  if (unit == CORR_FILE || unit == ANSWERS_IN) return INS[index_of(unit)].connected;
  return OUTS[index_of(unit)].connected;
}

void RELEASE_FILES() {
  close_file(OUTS[index_of(TABLE_FILE)]);
  close_file(OUTS[index_of(PLOT_FILE)]);
  close_file(INS[index_of(CORR_FILE)]);
}

void STOP(int status) {
  RELEASE_FILES();
  if (REPORT_PENDING) {
    // The end of the pending report line is a write like any other.
    if (const int e = write_record(REPORT_FD, "\r\n", 2); e != 0) {
      REPORT_PENDING = 0;
      fail(ERR_WRITE_REFUSED, HERE(), e);
    }
  }
  throw STOP_RUN{status};
}

void RUN_FAILURE(int error_number, SITE where) {
  fail(error_number, where, 0);
}

void INSTALL_INTERRUPT() {
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  // An interrupt ignored by whoever started the run (a background job of a
  // shell without job control) stays ignored.
  struct sigaction old {};
  ::sigaction(SIGINT, nullptr, &old);
  if (old.sa_handler != SIG_IGN) ::sigaction(SIGINT, &sa, nullptr);
  // A reader that went away makes a write fail, which is then reported; so
  // does a write beyond the file-size limit (EFBIG instead of the signal).
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

bool GUARD_STANDARD() {
  // Lowest first: open() takes the lowest free descriptor, so each gap is
  // filled in turn by the descriptor it is meant for.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd < 0) return false;
    if (null_fd != fd) {
      const bool moved = ::dup2(null_fd, fd) == fd;
      ::close(null_fd);
      if (!moved) return false;
    }
  }
  return true;
}

void EMIT_RECORD(UNIT unit, std::string_view record, const SITE &where) {
  OUT_UNIT &u = OUTS[index_of(unit)];
  if (!u.connected || u.fd < 0) fail(ERR_WRITE_REFUSED, where, EBADF);
  if (record.size() > MAX_RECORD) record = record.substr(0, MAX_RECORD);
  char out[MAX_RECORD + 8];
  std::size_t n = 0;
  if (unit == REPORT_OUT) {
    // Carriage control: the first character says what comes before the
    // rest of the record; the record itself is left unterminated.
    if (record.empty()) {
      out[n++] = '\r';
      out[n++] = '\n';
    } else {
      switch (record[0]) {
      case '0':
        std::memcpy(out, "\r\n\r\n", 4);
        n = 4;
        break;
      case '1':
        out[n++] = '\f';
        out[n++] = '\r';
        break;
      case '+':
        out[n++] = '\r';
        break;
      case '-':
        break;
      default:
        out[n++] = '\r';
        out[n++] = '\n';
        break;
      }
      std::memcpy(out + n, record.data() + 1, record.size() - 1);
      n += record.size() - 1;
    }
  } else {
    std::memcpy(out, record.data(), record.size());
    n = record.size();
    out[n++] = '\r';
    out[n++] = '\n';
  }
  if (u.replace_pending) {
    struct stat st {};
    if (::fstat(u.fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(u.fd, 0) != 0)
      fail(ERR_WRITE_REFUSED, where, errno);
    u.replace_pending = false;
  }
  if (const int e = write_record(u.fd, out, n); e != 0) fail(ERR_WRITE_REFUSED, where, e);
  if (unit == REPORT_OUT && !record.empty()) REPORT_PENDING = 1;
}

std::size_t FETCH_RECORD(UNIT unit, char *line, const SITE &where) {
  IN_UNIT &u = INS[index_of(unit)];
  LAST_READ_KNOWN = true;
  LAST_READ_UNIT = unit;
  LAST_READ_LINE = u.records + 1;
  if (!u.connected) fail(ERR_END_OF_INPUT, where, 0);
  if (u.is_file && !u.opened) {
    const int fd = ::open(u.name.data(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(ERR_OPEN_READ, where, errno);
    u.fd = fd;
    u.opened = true;
  }
  struct FROM_UNIT {
    IN_UNIT &u;
    const SITE &where;
  } from{u, where};
  // A read the system refuses ends the run inside next_byte.
  const BYTE_SOURCE next = [](void *context) {
    auto &f = *static_cast<FROM_UNIT *>(context);
    return next_byte(f.u, f.where);
  };
  std::size_t len = 0;
  const int error = SPLIT_RECORD(next, &from, line, len);
  if (error != 0) fail(error, where, 0);
  u.records = u.records + 1;
  return len;
}

int SPLIT_RECORD(BYTE_SOURCE next, void *context, char *line, std::size_t &len) {
  len = 0;
  int c = next(context);
  // The end of the bytes, or a line beginning with Ctrl-Z, ends the input.
  if (c < 0 || c == 26) return ERR_END_OF_INPUT;
  for (;;) {
    if (c == '\n') {
      // CR LF ends a record; so does a lone LF, whose CR (if any) is dropped.
      if (len > 0 && line[len - 1] == '\r') --len;
      break;
    }
    if (c < 0) return ERR_NO_TERMINATOR;
    // Room for 1024 characters and the CR of a terminator.
    if (len > MAX_RECORD) return ERR_LINE_TOO_LONG;
    line[len++] = static_cast<char>(c);
    c = next(context);
  }
  if (len > MAX_RECORD) return ERR_LINE_TOO_LONG;
  return 0;
}
