// The whole run in one process: any answer stream, and any content of the
// correction file c.dat, with the files written in a temporary directory.
// A run that ends with status 0 and has written rows must have written a
// whole pattern: 372 rows whose levels are finite and at least -100 dB, in
// the table file and in the plot file alike.
//
// Input layout: one byte of options, two bytes giving the length of the
// correction file's content, that content, then the answers.
#include "control/runseq.hpp"
#include "fuzz/fuzz_support.hpp"
#include "recio/units.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

char WORK_DIR[] = "/tmp/sonabrik-fuzz-XXXXXX";

// The correction file the answers may name.
constexpr const char *CORRECTION_FILE = "c.dat";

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

std::string contents(const char *name) {
  std::string text;
  const int fd = ::open(name, O_RDONLY);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t k; (k = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(k));
  ::close(fd);
  return text;
}

bool starts_with(const std::string &s, std::string_view head) {
  return s.compare(0, head.size(), head) == 0;
}

// The level field [at, at + 10) of a row holds a finite number of at least
// -100: blanks, then the number to the field's end.  A field of '*', '+',
// '-' or '?' holds none.
bool level_ok(const std::string &row, std::size_t at) {
  const std::string field = row.substr(at, 10);
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  char *end = nullptr;
  const double v = std::strtod(field.c_str() + start, &end);
  return end == field.c_str() + field.size() && end != field.c_str() + start && std::isfinite(v) &&
         v >= -100.0;
}

// Checks the rows of a file from `from` on: none at all, or exactly 372
// rows of `width` characters with the level field at `at`, each ended by
// CR LF and followed only by `trailer`.
bool rows_ok(const std::string &text, std::size_t from, std::size_t width, std::size_t at,
             std::string_view trailer) {
  if (text.size() == from) return true;
  std::size_t p = from;
  for (int n = 0; n < 372; ++n) {
    if (text.size() < p + width + 2 || text.compare(p + width, 2, "\r\n") != 0) return false;
    if (!level_ok(text.substr(p, width), at)) return false;
    p += width + 2;
  }
  return text.compare(p, std::string::npos, trailer) == 0;
}

// After a run that ended with status 0: every table file and every plot
// file in the working directory holds either no rows or a whole pattern.
// The correction file is the run's input, not its output, unless the run
// wrote over it: it is checked only when its content has changed.
void check_patterns(std::string_view correction) {
  static constexpr std::string_view TABLE_HEAD = "   Frequency     ERB     Excitation\r\n"
                                                 "      (Hz)      Number   level (dB)\r\n";
  static constexpr std::string_view PLOT_HEAD = "HEADER = NO\r\n";
  static constexpr std::string_view PLOT_DATA = "\r\nDATA\r\n";
  DIR *d = ::opendir(".");
  if (d == nullptr) return;
  while (const dirent *e = ::readdir(d)) {
    const std::string text = contents(e->d_name);
    if (std::string_view(e->d_name) == CORRECTION_FILE && text == correction) continue;
    bool ok = true;
    if (starts_with(text, TABLE_HEAD)) {
      // Table rows "(1X,3F10.1)", no trailer.
      ok = rows_ok(text, TABLE_HEAD.size(), 31, 21, "");
    } else if (starts_with(text, PLOT_HEAD)) {
      // Plot rows "(5X,2F10.2)" after the command header, then PLOT.
      const std::size_t data = text.find(PLOT_DATA);
      ok = data == std::string::npos || rows_ok(text, data + PLOT_DATA.size(), 25, 15, "PLOT\r\n");
    }
    if (!ok) __builtin_trap();
  }
  ::closedir(d);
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
  const int fd = ::open(CORRECTION_FILE, O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    RELEASE_FILES();
    if (stop.status == STATUS_NORMAL)
      check_patterns({reinterpret_cast<const char *>(data) + 3, corr_len});
  }
  RELEASE_FILES();
  clear_directory();
  return 0;
}
