/*
 * Runs a test body in this process and returns what it wrote, beside small file helpers.
 * run_dialogue puts two temporary files behind the console and report streams, and reads them back
 * only after the body has ended and the files are released. records_of cuts such text into
 * records.
 */
#include "tests/support/capture.hpp"

#include "recio/units.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Rewinds first, since writing leaves the offset at the end; a read error ends the loop like end
// of file.
std::string read_fd(int fd) {
  std::string out;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

int temp_fd() {
  FILE *f = std::tmpfile();
  if (f == nullptr) std::abort();
  // The duplicate keeps the already nameless file alive past fclose.
  const int fd = ::dup(::fileno(f));
  std::fclose(f);
  return fd;
}

} // namespace

dialogue_result run_dialogue(std::string_view answers, const std::function<void()> &body) {
  dialogue_result r;
  const int console = temp_fd();
  const int report = temp_fd();
  CONNECT_STANDARD(console, report, -1);
  CONNECT_ANSWERS(answers);
  try {
    body();
  } catch (const STOP_RUN &stop) {
    r.stopped = true;
    r.status = stop.status;
  }
  RELEASE_FILES();
  r.console = read_fd(console);
  r.report = read_fd(report);
  ::close(console);
  ::close(report);
  CONNECT_STANDARD();
  return r;
}

temp_dir::temp_dir() {
  // mkdtemp overwrites the six X in place, so the string must be writable.
  std::string tmpl = (std::filesystem::temp_directory_path() / "sonabrik-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
  path = tmpl;
}

temp_dir::~temp_dir() {
  std::error_code ec;
  // Restores owner rights a test may have taken away, which would block the removal.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path, ec);
}

std::string file_bytes(const std::string &path) {
  // A file that cannot be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_bytes(const std::string &path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string &path) {
  return std::filesystem::exists(path);
}

// "a\r\n\r\nb" gives "a", "" and "b"; empty text gives no records.
std::vector<std::string> records_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) break;
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  if (start < text.size()) out.push_back(text.substr(start)); // unterminated rest
  return out;
}
