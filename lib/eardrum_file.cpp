// The eardrum correction table: made from values, checked, and read from a
// correction file record by record as the interactive program reads it,
// with the program's own record readers.
#include "sonabrik/sonabrik.hpp"

#include "corrections/eardrum.hpp"
#include "lib/internal.hpp"
#include "recio/record.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace sonabrik {

using internal::require_finite;

eardrum_table make_eardrum_table(std::span<const double> frequency_hz,
                                 std::span<const double> correction_db) {
  if (frequency_hz.size() != correction_db.size())
    throw error("eardrum table: " + counted(frequency_hz.size(), "frequency", "frequencies") +
                " but " + counted(correction_db.size(), "correction", "corrections"));
  if (frequency_hz.size() < 3 || frequency_hz.size() > static_cast<std::size_t>(N_THR))
    throw error("eardrum table: " + std::to_string(frequency_hz.size()) +
                " points, 3 to 100 needed");
  for (std::size_t k = 0; k < frequency_hz.size(); ++k) {
    require_finite(frequency_hz[k], "an eardrum table frequency");
    require_finite(correction_db[k], "an eardrum table correction");
  }
  // Strictly monotonic, so that no interpolation window holds two equal
  // frequencies.
  const bool ascending = frequency_hz[1] > frequency_hz[0];
  for (std::size_t k = 1; k < frequency_hz.size(); ++k) {
    const bool ok =
        ascending ? frequency_hz[k] > frequency_hz[k - 1] : frequency_hz[k] < frequency_hz[k - 1];
    if (!ok)
      throw error("eardrum table: the frequencies are not strictly monotonic at " +
                  shortest_text(frequency_hz[k]) + " Hz");
  }
  return eardrum_table{{frequency_hz.begin(), frequency_hz.end()},
                       {correction_db.begin(), correction_db.end()}};
}

namespace {

// A correction file read record by record as the program reads them,
// counting the lines: a buffer of the file at a time, never the whole file,
// so that an endless one (a device) ends at its first overlong line.  A
// UTF-8 byte-order mark before the first line, as some editors write, is
// passed over, as the components reader passes it over; the interactive
// program, whose reader this is not, reads the file as it always has.
struct file_records {
  int fd = -1;
  const std::string *path = nullptr;
  std::array<char, 65536> buffer;
  std::size_t pos = 0, end = 0;
  bool at_end = false;
  int line = 0;
  file_records() = default;
  file_records(const file_records &) = delete;
  file_records &operator=(const file_records &) = delete;
  ~file_records() {
    if (fd >= 0) ::close(fd);
  }
};

// More of the file after what the buffer holds unread, or false at its end.
bool fill(file_records &f) {
  for (;;) {
    if (f.at_end) return false;
    if (f.pos == f.end) f.pos = f.end = 0;
    const ssize_t n = ::read(f.fd, f.buffer.data() + f.end, f.buffer.size() - f.end);
    if (n > 0) {
      f.end += static_cast<std::size_t>(n);
      return true;
    }
    if (n == 0) {
      f.at_end = true;
    } else if (errno != EINTR) {
      const int why = errno;
      throw file_error("cannot read correction file " + *f.path + ": " + std::strerror(why));
    }
  }
}

int next_byte(void *context) {
  auto &f = *static_cast<file_records *>(context);
  while (f.pos == f.end)
    if (!fill(f)) return -1;
  return static_cast<unsigned char>(f.buffer[f.pos++]);
}

// Passes over a byte-order mark at the start of the file.
void skip_byte_order_mark(file_records &f) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  while (f.end < mark.size() && std::string_view(f.buffer.data(), f.end) == mark.substr(0, f.end) &&
         fill(f)) {
  }
  if (std::string_view(f.buffer.data(), std::min(f.end, mark.size())) == mark) f.pos = mark.size();
}

int next_record(void *context, char *line, std::size_t &len) {
  auto &f = *static_cast<file_records *>(context);
  const int error = SPLIT_RECORD(next_byte, context, line, len);
  if (error == 0 || error == ERR_LINE_TOO_LONG || error == ERR_NO_TERMINATOR) ++f.line;
  return error;
}

const char *read_failure(int error_number) {
  switch (error_number) {
  case ERR_END_OF_INPUT:
    return "the file ends before all its values are read";
  case ERR_BAD_INTEGER:
    return "the count is not an integer";
  case ERR_INTEGER_RANGE:
    return "the count is beyond the integer range";
  case ERR_BAD_REAL:
    return "a value is not a number";
  case ERR_LINE_TOO_LONG:
    return "a line is longer than 1024 characters";
  case ERR_NO_TERMINATOR:
    return "the last line has no line end";
  default:
    return "the file cannot be read";
  }
}

} // namespace

eardrum_table read_eardrum_file(const std::string &path) {
  // A directory opens, and its first read fails.
  auto owned = std::make_unique<file_records>();
  file_records &records = *owned;
  records.path = &path;
  records.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (records.fd < 0)
    throw file_error("cannot open correction file " + path + ": " + std::strerror(errno));

  // A file that ends early is reported at the line after its last, where
  // the value was expected, as the interactive program reports it.
  const auto refuse_at = [&](int line, const std::string &why) {
    return error("correction file " + path + ", line " + std::to_string(line) + ": " + why);
  };
  const auto refuse = [&](const std::string &why) { return refuse_at(records.line, why); };
  const auto refuse_read = [&](int failure) {
    return refuse_at(failure == ERR_END_OF_INPUT ? records.line + 1 : records.line,
                     read_failure(failure));
  };
  skip_byte_order_mark(records);
  // The count, in the first ten characters of the first line.
  char line[MAX_RECORD + 1];
  std::size_t len = 0;
  std::int32_t n = 0;
  int failure = next_record(&records, line, len);
  if (failure == 0) {
    const VAR count[] = {MAKE_VAR(n)};
    failure = CONVERT_RECORD(std::string_view(line, len), "(I10)", count);
  }
  if (failure != 0) throw refuse_read(failure);
  switch (THR_COUNT_CHECK(n)) {
  case THR_FAILURE::TOO_MANY:
    throw refuse("more than 100 points (" + std::to_string(n) + ")");
  case THR_FAILURE::TOO_FEW:
    throw refuse("fewer than 3 points (" + std::to_string(n) + ")");
  case THR_FAILURE::OPEN:
  case THR_FAILURE::NONE:
    break;
  }

  // The frequencies from the second line on, the corrections from the line
  // after the last frequency.
  std::vector<double> freqs(static_cast<std::size_t>(n), 0.0);
  std::vector<double> corrs(static_cast<std::size_t>(n), 0.0);
  failure = SCAN_LIST(next_record, &records, freqs);
  if (failure == 0) failure = SCAN_LIST(next_record, &records, corrs);
  if (failure != 0) throw refuse_read(failure);
  try {
    return make_eardrum_table(freqs, corrs);
  } catch (const error &e) {
    throw error("correction file " + path + ": " + e.what());
  }
}

} // namespace sonabrik
