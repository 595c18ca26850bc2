// The delimited-text reader: lines cut from a buffer refilled by read(2),
// never more than one line and one buffer held.
#include "pattern/delimited.hpp"

#include "pattern/pattern.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pattern {

namespace {

constexpr std::size_t BUFFER_BYTES = 1 << 16;

// Strips blanks from both ends without copying. In a tab-separated file a tab is no blank:
// stripping it would swallow empty fields and shift the later columns.
std::string_view trimmed(std::string_view s, char separator) {
  const auto blank = [&](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// An empty line counts as blank, and so does one of tabs alone, even where tabs separate the
// fields.
bool blank_line(std::string_view s) {
  return s.find_first_not_of(" \t") == std::string_view::npos;
}

// A write may take only part of the data, so the loop goes on from where it stopped. A return of 0
// sets no errno and is reported as EIO.
void copy_all(int fd, const char *data, std::size_t size) {
  while (size > 0) {
    const ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0)
      fail(STATUS_FILE, std::string("cannot keep a copy of standard input: ") +
                            std::strerror(w < 0 ? errno : EIO));
    data += w;
    size -= static_cast<std::size_t>(w);
  }
}

} // namespace

// A given descriptor wins over the path, which is then not opened. Only a file opened here is
// marked as owned, so the destructor leaves standard input and a caller's descriptor open.
delimited_reader::delimited_reader(const std::string &path, std::string label, std::string kind,
                                   int fd)
    : label_(std::move(label)), kind_(std::move(kind)) {
  if (fd >= 0) {
    fd_ = fd;
  } else if (path == "-") {
    fd_ = 0;
  } else {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
      fail(STATUS_FILE, label_ + ": cannot open the " + kind_ + ": " + std::strerror(errno));
    own_fd_ = true;
  }
  buffer_.resize(BUFFER_BYTES);
}

delimited_reader::~delimited_reader() {
  if (own_fd_) ::close(fd_);
}

void delimited_reader::refuse(const std::string &why) const {
  refuse_at(line_no_, why);
}

// Takes the line number explicitly, for a line not yet counted or one already passed; refuse()
// uses the last line counted.
void delimited_reader::refuse_at(std::size_t line, const std::string &why) const {
  fail(STATUS_USAGE, label_ + ":" + std::to_string(line) + ": " + why);
}

// Overwrites the whole buffer, so it may run only when every byte has been consumed, and views
// into the old content end here. Once the end is seen, no further read is tried.
bool delimited_reader::fill() {
  if (at_end_) return false;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n > 0) {
      // Copied before any line is cut, so the copy holds the raw bytes, as far as the input was
      // read.
      if (copy_fd_ >= 0) copy_all(copy_fd_, buffer_.data(), static_cast<std::size_t>(n));
      begin_ = 0;
      end_ = static_cast<std::size_t>(n);
      // Lines are searched for a NUL only when their buffer holds one.
      nul_ = std::memchr(buffer_.data(), '\0', end_) != nullptr;
      return true;
    }
    if (n == 0) {
      at_end_ = true;
      return false;
    }
    if (errno != EINTR)
      fail(STATUS_FILE, label_ + ": cannot read the " + kind_ + ": " + std::strerror(errno));
  }
}

// Sets line_ to the next line without its line end. The view points into buffer_ or carry_ and
// lasts only until the next call.
bool delimited_reader::next_line() {
  carry_.clear();
  bool cut = false; // the line began in an earlier buffer
  for (;;) {
    // After "a\n" nothing is carried, so no empty last line appears; after "a\nb" the carried "b"
    // is returned first.
    if (begin_ == end_ && !fill()) {
      if (!cut) return false;
      line_ = carry_; // the last line, without a line end
      break;
    }
    const char *from = buffer_.data() + begin_;
    const std::size_t left = end_ - begin_;
    const void *nl = std::memchr(from, '\n', left);
    const std::size_t take =
        nl != nullptr ? static_cast<std::size_t>(static_cast<const char *>(nl) - from) : left;
    // Checked before carry_ grows, which bounds the memory a file without line breaks can take.
    // The line is not counted yet, hence the + 1.
    if (carry_.size() + take >= max_line_bytes)
      refuse_at(line_no_ + 1, "a line longer than " + std::to_string(max_line_bytes) +
                                  " bytes: not a " + kind_ + "?");
    if (nl != nullptr && !cut) {
      line_ = std::string_view(from, take);
      begin_ += take + 1;
      break;
    }
    // The line goes past the buffer, or began before it. With a full buffer of 65536 bytes, a
    // 10-byte line starting at offset 65530 leaves 6 bytes here and gets the other 4 after the
    // refill.
    carry_.append(from, take);
    cut = true;
    if (nl != nullptr) {
      begin_ += take + 1;
      line_ = carry_;
      break;
    }
    begin_ = end_;
  }
  ++line_no_;
  if (!line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
  // nul_ describes the current buffer only, so a line begun in an earlier one is always searched.
  if ((nul_ || cut) && std::memchr(line_.data(), '\0', line_.size()) != nullptr)
    refuse("a NUL byte: not a text file, not a " + kind_ + "?");
  return true;
}

// Cuts at most `most` fields and returns the reason if the line is malformed, leaving the caller
// to add the line number. What follows the last field cut is not examined, so a bad quote there
// goes unnoticed. The fields are views into line or unquoted, and both must outlive them.
std::optional<std::string> delimited_reader::split(std::string_view line, char separator,
                                                   std::vector<std::string_view> &fields,
                                                   std::string &unquoted, std::size_t most) {
  fields.clear();
  unquoted.clear();
  std::string_view rest = line;
  while (fields.size() < most) {
    const std::string_view start = trimmed(rest, separator);
    if (separator == ',' && !start.empty() && start.front() == '"') {
      // A quoted field: up to the quote that is not doubled, then blanks
      // alone up to the comma or the end.
      const std::size_t from = static_cast<std::size_t>(start.data() - rest.data()) + 1;
      std::size_t at = from;
      bool doubled = false;
      for (;;) {
        at = rest.find('"', at);
        if (at == std::string_view::npos)
          return "the quoted field " + quoted(rest.substr(from - 1)) +
                 " is not closed on its line (a field holds no line break)";
        if (at + 1 < rest.size() && rest[at + 1] == '"') {
          doubled = true;
          at += 2;
          continue;
        }
        break;
      }
      const std::string_view inside = rest.substr(from, at - from);
      const std::string_view after = rest.substr(at + 1);
      const std::size_t next = after.find(separator);
      if (!trimmed(after.substr(0, next), separator).empty())
        return "the quoted field " + quoted(rest.substr(from - 1, at + 2 - from)) +
               " is followed by " + quoted(trimmed(after.substr(0, next), separator)) +
               " before the next comma";
      if (doubled) {
        // Earlier fields may already point into unquoted, so it must not reallocate. The unquoted
        // text is never longer than the line, so one reservation suffices.
        if (unquoted.capacity() < line.size()) unquoted.reserve(line.size());
        const std::size_t begin = unquoted.size();
        // Keeps the first quote of each pair: a""b becomes a"b.
        for (std::size_t k = 0; k < inside.size(); ++k) {
          unquoted += inside[k];
          if (inside[k] == '"') ++k; // the second of a doubled quote
        }
        fields.push_back(std::string_view(unquoted).substr(begin));
      } else {
        fields.push_back(inside);
      }
      if (next == std::string_view::npos) return std::nullopt;
      rest = after.substr(next + 1);
      continue;
    }
    // A separator at the end leaves an empty rest, which becomes one more field: "a,b," has three.
    const std::size_t at = rest.find(separator);
    fields.push_back(trimmed(rest.substr(0, at), separator));
    if (at == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(at + 1);
  }
  return std::nullopt;
}

// Must run before next_row(), since it chooses the separator for the whole file. Returns one
// column index for each name asked for, or absent; other columns are passed over, even when
// repeated.
std::vector<std::size_t> delimited_reader::header(const std::vector<std::string_view> &names) {
  if (!next_line()) refuse_at(1, "empty file, no header line");
  std::string_view h = line_;
  // Left in place, the mark would become part of the first column's name, which would then match
  // nothing.
  if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3); // a byte-order mark
  // The header gets its own storage because the next line may overwrite the buffer; line_ and the
  // fields are then taken from that copy.
  header_ = std::string(h);
  line_ = header_;
  separator_ = header_.find('\t') != std::string::npos ? '\t' : ',';
  if (auto why = split(line_, separator_, fields_, unquoted_)) refuse(*why);
  columns_ = fields_.size();
  std::vector<std::size_t> found(names.size(), absent);
  for (std::size_t k = 0; k < names.size(); ++k) {
    for (std::size_t c = 0; c < fields_.size(); ++c) {
      if (fields_[c] != names[k]) continue;
      if (found[k] != absent)
        refuse("the header " + quoted(header_) + " names the column " + std::string(names[k]) +
               " twice");
      found[k] = c;
    }
  }
  return found;
}

bool delimited_reader::next_row(std::size_t most) {
  for (;;) {
    if (!next_line()) return false;
    if (blank_line(line_)) {
      if (empty_line_ == 0) empty_line_ = line_no_;
      continue;
    }
    if (empty_line_ != 0) refuse_at(empty_line_, "empty line where a row is expected");
    if (auto why = split(line_, separator_, fields_, unquoted_, most)) refuse(*why);
    return true;
  }
}

// A column past the fields cut gives an empty view, as when a row is short or next_row() was told
// to stop earlier.
std::string_view delimited_reader::field(std::size_t column) const {
  return column < fields_.size() ? fields_[column] : std::string_view();
}

} // namespace pattern
