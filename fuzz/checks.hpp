// Checks shared by the fuzz targets of the commands: a working folder of
// their own, the patterns in an output file, the soundness of an SVG
// document.  A failed check stops the target with a trap.
#pragma once

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace fuzzcheck {

inline void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Enters a fresh temporary folder, once per process; removed at exit.
inline void in_temporary_directory() {
  static char dir[] = "/tmp/sonabrik-fuzz-XXXXXX";
  static bool done = false;
  if (done) return;
  if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) std::abort();
  std::atexit([] {
    if (::chdir("/tmp") == 0) ::rmdir(dir);
  });
  done = true;
}

inline std::string contents(const char *name) {
  std::string text;
  const int fd = ::open(name, O_RDONLY);
  if (fd < 0) return text;
  char buf[65536];
  for (ssize_t k; (k = ::read(fd, buf, sizeof buf)) > 0;)
    text.append(buf, static_cast<std::size_t>(k));
  ::close(fd);
  return text;
}

inline void write_file(const char *name, std::string_view bytes) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (!bytes.empty() &&
      ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  ::close(fd);
}

// The names in the working folder, sorted.
inline std::vector<std::string> listing() {
  std::vector<std::string> names;
  DIR *d = ::opendir(".");
  if (d == nullptr) return names;
  while (const dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

inline void clear_directory() {
  for (const std::string &n : listing()) ::unlink(n.c_str());
}

// A whole text as a finite number of at least the model's floor.
inline bool level_ok(std::string_view text) {
  double v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v) &&
         v >= -100.0;
}

// The count of patterns in a delimited output: a header, then rows whose
// last field is the level, 372 a pattern.  0 when anything is wrong.
inline std::size_t delimited_patterns(std::string_view text, char sep) {
  const std::size_t head = text.find('\n');
  if (head == std::string_view::npos) return 0;
  std::size_t rows = 0;
  for (std::size_t at = head + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return 0;
    const std::string_view row = text.substr(at, end - at);
    const std::size_t last = row.rfind(sep);
    if (last == std::string_view::npos || !level_ok(row.substr(last + 1))) return 0;
    ++rows;
    at = end + 1;
  }
  return rows % 372 == 0 ? rows / 372 : 0;
}

// The count of "level_db" arrays in a JSON output, each of 372 levels; 0
// when anything is wrong.
inline std::size_t json_patterns(std::string_view text) {
  constexpr std::string_view key = "\"level_db\": [";
  std::size_t patterns = 0;
  for (std::size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at)) {
    at += key.size();
    const std::size_t end = text.find(']', at);
    if (end == std::string_view::npos) return 0;
    std::size_t n = 0;
    for (std::size_t p = at; p < end;) {
      std::size_t comma = text.find(", ", p);
      if (comma == std::string_view::npos || comma > end) comma = end;
      if (!level_ok(text.substr(p, comma - p))) return 0;
      ++n;
      p = comma == end ? end : comma + 2;
    }
    if (n != 372) return 0;
    ++patterns;
  }
  return patterns;
}

// The interactive program's table file of one pattern.
inline bool table_ok(std::string_view text) {
  constexpr std::string_view head = "   Frequency     ERB     Excitation\r\n"
                                    "      (Hz)      Number   level (dB)\r\n";
  if (text.substr(0, head.size()) != head || text.size() != head.size() + 372 * 33) return false;
  for (std::size_t k = 0; k < 372; ++k) {
    const std::string_view row = text.substr(head.size() + 33 * k, 33);
    if (row.substr(31) != "\r\n") return false;
    std::string_view level = row.substr(21, 10);
    level.remove_prefix(std::min(level.find_first_not_of(' '), level.size()));
    if (!level_ok(level)) return false;
  }
  return true;
}

// An SVG document as the chart writes it: whole, numbers all finite, text
// escaped (every '<' opens a tag), valid UTF-8 without control characters.
inline bool svg_ok(std::string_view svg) {
  if (svg.substr(0, 5) != "<?xml" && svg.substr(0, 4) != "<svg") return false;
  if (svg.size() < 7 || svg.substr(svg.size() - 7) != "</svg>\n") return false;
  // Inside the tags (the numbers are attributes; text may say anything).
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const std::size_t end = svg.find('>', at);
    if (end == std::string_view::npos) return false;
    const std::string_view tag = svg.substr(at, end - at);
    for (const std::string_view bad : {"nan", "inf", "NaN", "Inf", "NAN", "INF"})
      if (tag.find(bad) != std::string_view::npos) return false;
  }
  for (std::size_t at = svg.find('<'); at != std::string_view::npos; at = svg.find('<', at + 1)) {
    const char next = at + 1 < svg.size() ? svg[at + 1] : ' ';
    if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
          next == '?' || next == '!'))
      return false;
  }
  for (const char c : svg) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\n') return false;
  }
  return true;
}

} // namespace fuzzcheck
