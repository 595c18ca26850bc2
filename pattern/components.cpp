// Components files: a header line, then one component a row, numbers with
// a decimal point, fields separated by commas, no quoting.
//
//   frequency_hz,level_db                one stimulus
//   stimulus,frequency_hz,level_db       a batch: one stimulus per name
#include "pattern/pattern.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <unordered_map>

namespace pattern {

namespace {

constexpr std::string_view PLAIN_HEADER = "frequency_hz,level_db";
constexpr std::string_view BATCH_HEADER = "stimulus,frequency_hz,level_db";

std::string read_all(const std::string &path) {
  const bool standard_input = path == "-";
  const int fd = standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    fail(STATUS_FILE,
         file_label(path) + ": cannot open the components file: " + std::strerror(errno));
  std::string bytes;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int e = errno;
      if (!standard_input) ::close(fd);
      fail(STATUS_FILE,
           file_label(path) + ": cannot read the components file: " + std::strerror(e));
    }
  }
  if (!standard_input) ::close(fd);
  return bytes;
}

std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(sep, start);
    if (at == std::string_view::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

// Whether `text` is UTF-8 (no overlong forms, no surrogates).
bool is_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t n = 0;
    unsigned min = 0;
    unsigned cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      n = 1, min = 0x80, cp = c & 0x1fu;
    } else if ((c & 0xf0) == 0xe0) {
      n = 2, min = 0x800, cp = c & 0x0fu;
    } else if ((c & 0xf8) == 0xf0) {
      n = 3, min = 0x10000, cp = c & 0x07u;
    } else {
      return false;
    }
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= text.size()) return false;
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3fu);
    }
    if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    i += n + 1;
  }
  return true;
}

// Why a stimulus name cannot be used, or nullopt.
std::optional<std::string> name_problem(std::string_view name) {
  if (name.empty()) return std::string("empty stimulus name");
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return "the stimulus name " + quoted(name) + " holds a control character";
    if (c == '"')
      return "the stimulus name " + quoted(name) +
             " holds a quote; fields are not quoted, names hold no comma or quote";
  }
  if (!is_utf8(name)) return "the stimulus name " + quoted(name) + " is not UTF-8 text";
  return std::nullopt;
}

} // namespace

std::string file_label(const std::string &path) {
  return path == "-" ? std::string("(standard input)") : shown(path);
}

components_file read_components(const std::string &path) {
  const std::string bytes = read_all(path);
  const std::string label = file_label(path);
  std::string_view rest = bytes;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3); // a byte-order mark

  components_file file;
  std::unordered_map<std::string, std::size_t> index; // name to stimulus
  std::size_t columns = 0;
  std::size_t line_no = 0;
  const auto refuse = [&](const std::string &why) {
    fail(STATUS_USAGE, label + ":" + std::to_string(line_no) + ": " + why);
  };
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    ++line_no;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    if (line_no == 1) {
      if (line == PLAIN_HEADER) {
        columns = 2;
      } else if (line == BATCH_HEADER) {
        columns = 3;
        file.batch = true;
      } else {
        refuse("the header " + quoted(line) + " is neither " + std::string(PLAIN_HEADER) + " nor " +
               std::string(BATCH_HEADER));
      }
      file.plain.where = label;
      continue;
    }
    if (line.empty()) refuse("empty line where a component is expected");
    const auto fields = split(line, ',');
    if (fields.size() != columns) {
      std::string why = std::to_string(fields.size()) +
                        (fields.size() == 1 ? " field where " : " fields where ") +
                        std::to_string(columns) + " are expected: " + quoted(line);
      double v = 0.0;
      if (fields.size() == columns + 1 &&
          !read_number(std::string(fields[columns - 1]) + "." + std::string(fields[columns]), v) &&
          !fields[columns].empty() &&
          fields[columns].find_first_not_of("0123456789") == std::string_view::npos)
        why += " (a decimal comma? numbers take a point)";
      refuse(why);
    }
    double hz = 0.0;
    double db = 0.0;
    if (auto why = read_number(fields[columns - 2], hz)) refuse(*why);
    if (auto why = read_number(fields[columns - 1], db)) refuse(*why);
    if (hz < sonabrik::lowest_frequency_hz || hz > sonabrik::highest_frequency_hz)
      refuse("the frequency " + quoted(fields[columns - 2]) + " Hz is outside 20 to 18000 Hz");

    part *into = &file.plain;
    if (file.batch) {
      if (auto why = name_problem(fields[0])) refuse(*why);
      const auto [it, added] = index.try_emplace(std::string(fields[0]), file.stimuli.size());
      if (added) {
        file.stimuli.push_back(stimulus{it->first, line_no, part{label, {}, {}}});
      }
      into = &file.stimuli[it->second].body;
    }
    if (into->comps.size() == sonabrik::max_components)
      refuse(file.batch ? "the stimulus " + quoted(fields[0]) + " has more than 2048 components"
                        : std::string("more than 2048 components"));
    into->comps.frequency_hz.push_back(hz);
    into->comps.level_db.push_back(db);
    into->lines.push_back(line_no);
  }
  if (line_no == 0) fail(STATUS_USAGE, label + ":1: empty file, no header line");
  if (line_no == 1) fail(STATUS_USAGE, label + ":2: no component after the header");
  return file;
}

} // namespace pattern
