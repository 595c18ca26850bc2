// A fault seam for the whole-program tests, loaded into the program with
// LD_PRELOAD; the program itself knows nothing of it.  It stands between
// the program and the C library's read() and write(), counts every call, and
// makes one of them fail as the plan in FAULTSHIM_PLAN says:
//
//   read N KIND    the N-th call of read() (counted from 1)
//   write N KIND   the N-th call of write()
//   full BYTES     a full disk: the files the program opens by name
//                  (regular files on descriptors above 2) take BYTES in all;
//                  a write beyond gets a short count, the next one ENOSPC
//
// KIND is ENOSPC, EIO, EAGAIN or EINTR (the call fails with that error and
// transfers nothing), SHORT (a read transfers one byte, a write half of what
// was asked, at least one byte) or TORN (a write transfers half, and the
// next write on the same descriptor fails with ENOSPC, as on a disk that has
// just become full).  With FAULTSHIM_COUNT set to a file name, the counts of read() and
// write() calls are written to that file when the program exits normally.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using READ_FN = ssize_t (*)(int, void *, std::size_t);
using WRITE_FN = ssize_t (*)(int, const void *, std::size_t);

enum class KIND { NONE, ERROR, SHORT, TORN };

struct fault_plan {
  bool parsed = false;
  bool on_write = false;
  long n = 0;
  KIND kind = KIND::NONE;
  int error = 0;
  long long full_bytes = -1; // "full": room left on the disk
  int torn_fd = -1;          // the next write here fails with ENOSPC
};

fault_plan plan;
long reads = 0;
long writes = 0;

READ_FN real_read() {
  static READ_FN fn = reinterpret_cast<READ_FN>(::dlsym(RTLD_NEXT, "read"));
  return fn;
}

WRITE_FN real_write() {
  static WRITE_FN fn = reinterpret_cast<WRITE_FN>(::dlsym(RTLD_NEXT, "write"));
  return fn;
}

void parse_plan() {
  if (plan.parsed) return;
  plan.parsed = true;
  const char *text = std::getenv("FAULTSHIM_PLAN");
  if (text == nullptr) return;
  char op[16] = {}, kind[16] = {};
  long long value = 0;
  if (std::sscanf(text, "full %lld", &value) == 1) {
    plan.full_bytes = value;
    return;
  }
  if (std::sscanf(text, "%15s %lld %15s", op, &value, kind) != 3) std::abort();
  plan.on_write = std::strcmp(op, "write") == 0;
  if (!plan.on_write && std::strcmp(op, "read") != 0) std::abort();
  plan.n = static_cast<long>(value);
  const struct {
    const char *name;
    KIND kind;
    int error;
  } kinds[] = {{"ENOSPC", KIND::ERROR, ENOSPC}, {"EIO", KIND::ERROR, EIO},
               {"EAGAIN", KIND::ERROR, EAGAIN}, {"EINTR", KIND::ERROR, EINTR},
               {"SHORT", KIND::SHORT, 0},       {"TORN", KIND::TORN, 0}};
  for (const auto &k : kinds) {
    if (std::strcmp(kind, k.name) == 0) {
      plan.kind = k.kind;
      plan.error = k.error;
    }
  }
  if (plan.kind == KIND::NONE) std::abort();
}

bool named_file(int fd) {
  struct stat st {};
  return fd > 2 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

std::size_t half(std::size_t n) {
  return n > 1 ? n / 2 : n;
}

__attribute__((destructor)) void write_counts() {
  const char *path = std::getenv("FAULTSHIM_COUNT");
  if (path == nullptr) return;
  char text[64];
  const int len = std::snprintf(text, sizeof text, "%ld %ld\n", reads, writes);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return;
  (void)real_write()(fd, text, static_cast<std::size_t>(len));
  ::close(fd);
}

} // namespace

extern "C" ssize_t read(int fd, void *buf, std::size_t n) {
  parse_plan();
  ++reads;
  if (!plan.on_write && reads == plan.n) {
    if (plan.kind == KIND::ERROR) {
      errno = plan.error;
      return -1;
    }
    if (plan.kind == KIND::SHORT && n > 1) n = 1;
  }
  return real_read()(fd, buf, n);
}

extern "C" ssize_t __read_chk(int fd, void *buf, std::size_t n, std::size_t) {
  return read(fd, buf, n);
}

extern "C" ssize_t write(int fd, const void *buf, std::size_t n) {
  parse_plan();
  ++writes;
  if (fd == plan.torn_fd) {
    plan.torn_fd = -1;
    errno = ENOSPC;
    return -1;
  }
  if (plan.full_bytes >= 0 && n > 0 && named_file(fd)) {
    if (plan.full_bytes == 0) {
      errno = ENOSPC;
      return -1;
    }
    if (static_cast<long long>(n) > plan.full_bytes) n = static_cast<std::size_t>(plan.full_bytes);
    const ssize_t k = real_write()(fd, buf, n);
    if (k > 0) plan.full_bytes -= k;
    return k;
  }
  if (plan.on_write && writes == plan.n) {
    if (plan.kind == KIND::ERROR) {
      errno = plan.error;
      return -1;
    }
    if (plan.kind == KIND::TORN) plan.torn_fd = fd;
    if (plan.kind != KIND::NONE) n = half(n);
  }
  return real_write()(fd, buf, n);
}
