// The whole run in one process: any answer stream, and any content of the
// correction file c.dat, with the files written in a temporary directory.
//
// Input layout: one byte of options, two bytes giving the length of the
// correction file's content, that content, then the answers.
#include "control/runseq.hpp"
#include "fuzz/fuzz_support.hpp"
#include "recio/units.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

char WORK_DIR[] = "/tmp/sonabrik-fuzz-XXXXXX";

void remove_work_dir() {
  if (::chdir("/tmp") == 0) ::rmdir(WORK_DIR);
}

void in_temporary_directory() {
  static bool done = false;
  if (done) return;
  if (::mkdtemp(WORK_DIR) == nullptr || ::chdir(WORK_DIR) != 0) std::abort();
  std::atexit(remove_work_dir);
  done = true;
}

// Removes every file the run left in the working directory.
void clear_directory() {
  DIR *d = ::opendir(".");
  if (d == nullptr) return;
  while (const dirent *e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") ::unlink(name.c_str());
  }
  ::closedir(d);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 3) return 0;
  in_temporary_directory();
  std::size_t corr_len =
      static_cast<std::size_t>(data[1]) | (static_cast<std::size_t>(data[2]) << 8);
  if (corr_len > size - 3) corr_len = size - 3;
  const int fd = ::open("c.dat", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (::write(fd, data + 3, corr_len) < 0) std::abort();
    ::close(fd);
  }
  const std::string_view answers(reinterpret_cast<const char *>(data) + 3 + corr_len,
                                 size - 3 - corr_len);
  // File names stay inside the temporary directory: answers that could name
  // a path elsewhere are not run.
  if (answers.find('/') != std::string_view::npos) return 0;
  QUIET_STREAMS(answers);
  std::string a0 = "sonabrik", a1 = "-q", a2 = "-p", a3 = "-I";
  char *argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
  const int argc = 1 + data[0] % 4;
  try {
    MAIN(argc, argv);
  } catch (const STOP_RUN &stop) {
    if (stop.status != STATUS_NORMAL && stop.status != STATUS_FAILURE) __builtin_trap();
  }
  RELEASE_FILES();
  clear_directory();
  return 0;
}
