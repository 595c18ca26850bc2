// Components files: a header line, then one component a row, numbers with
// a decimal point, fields separated by commas (a field may be quoted, as
// CSV quotes) or by tabs (not quoted).  The columns are found by name, in
// any order; others are ignored.
//
//   frequency_hz,level_db                one stimulus
//   stimulus,frequency_hz,level_db       a batch: one stimulus per name
#include "pattern/delimited.hpp"
#include "pattern/pattern.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace pattern {

namespace {

constexpr std::string_view PLAIN_HEADER = "frequency_hz,level_db";
constexpr std::string_view BATCH_HEADER = "stimulus,frequency_hz,level_db";

// Why a stimulus name cannot be used, or nullopt.  Any text is a name
// (with commas and quotes in a quoted CSV field) but one with a control
// character: a tab or a line break could not stand in a field of the
// tab-separated output, which is not quoted.
std::optional<std::string> name_problem(std::string_view name) {
  if (name.empty()) return std::string("empty stimulus name");
  if (name.size() > max_name_bytes)
    return "the stimulus name " + quoted(name) + " is longer than " +
           std::to_string(max_name_bytes) + " bytes";
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f)
      return "the stimulus name " + quoted(name) + " holds a control character";
  }
  if (!command::is_utf8(name)) return "the stimulus name " + quoted(name) + " is not UTF-8 text";
  return std::nullopt;
}

} // namespace

std::string file_label(const std::string &path) {
  return path == "-" ? std::string("(standard input)") : shown(path);
}

// ---- One row at a time.

std::vector<std::size_t> components_reader::columns(delimited_reader &rows) {
  const auto found = rows.header({"stimulus", "frequency_hz", "level_db"});
  for (const std::size_t k : {1, 2})
    if (found[k] == delimited_reader::absent)
      rows.refuse("the header " + quoted(rows.header_line()) + " has no column " +
                  (k == 1 ? "frequency_hz" : "level_db") + " (a components file's header is " +
                  std::string(PLAIN_HEADER) + ", or " + std::string(BATCH_HEADER) +
                  " for a batch, the columns in any order)");
  return found;
}

components_reader::components_reader(const std::string &path, int fd)
    : rows_(path, file_label(path), "components file", fd) {
  const auto found = columns(rows_);
  layout_.label = rows_.label();
  layout_.separator = rows_.separator();
  layout_.fields = rows_.header_fields();
  layout_.name = found[0];
  layout_.hz = found[1];
  layout_.db = found[2];
}

void row_layout::read(const std::vector<std::string_view> &f, std::string_view text,
                      std::size_t line, component_row &row) const {
  const auto refuse = [&](const std::string &why) {
    fail(STATUS_USAGE, label + ":" + std::to_string(line) + ": " + why);
  };
  const std::size_t got = f.size();
  if (got != fields) {
    std::string why = std::to_string(got) + (got == 1 ? " field where " : " fields where ") +
                      std::to_string(fields) + " are expected: " + quoted(text);
    // A decimal comma splits a number in two: digits, then digits.
    bool comma = false;
    for (const std::size_t c : {hz, db}) {
      double v = 0.0;
      if (got != fields + 1 || c + 1 >= got) continue;
      const std::string_view next = f[c + 1];
      if (!next.empty() && next.find_first_not_of("0123456789") == std::string_view::npos &&
          !read_number(std::string(f[c]) + "." + std::string(next), v))
        comma = true;
    }
    if (comma) why += " (a decimal comma? numbers take a point)";
    refuse(why);
  }
  if (auto why = read_number(f[hz], row.hz)) refuse(*why);
  if (auto why = read_number(f[db], row.db)) refuse(*why);
  if (row.hz < sonabrik::lowest_frequency_hz || row.hz > sonabrik::highest_frequency_hz)
    refuse("the frequency " + quoted(f[hz]) + " Hz is outside 20 to 18000 Hz");
}

bool components_reader::next_unread(component_row &row) {
  // Only the fields up to the name are split off here.
  if (!rows_.next_row(batch() ? layout_.name + 1 : 0)) return false;
  row.name = batch() ? rows_.field(layout_.name) : std::string_view();
  row.line = rows_.line_number();
  return true;
}

bool components_reader::next(component_row &row) {
  if (!rows_.next_row()) return false;
  std::vector<std::string_view> f;
  for (std::size_t k = 0; k < rows_.field_count(); ++k) f.push_back(rows_.field(k));
  layout_.read(f, rows_.line(), rows_.line_number(), row);
  if (batch()) {
    row.name = rows_.field(layout_.name);
    if (auto why = name_problem(row.name)) rows_.refuse(*why);
  }
  row.line = rows_.line_number();
  return true;
}

void components_reader::refuse(const std::string &why) const {
  rows_.refuse(why);
}

components_file read_components(const std::string &path, int fd) {
  components_reader in(path, fd);
  const std::string &label = in.label();
  components_file file;
  file.batch = in.batch();
  file.plain.where = label;
  std::unordered_map<std::string, std::size_t> index; // name to stimulus
  component_row row;
  std::size_t rows = 0;
  while (in.next(row)) {
    ++rows;
    part *into = &file.plain;
    if (file.batch) {
      const auto [it, added] = index.try_emplace(std::string(row.name), file.stimuli.size());
      if (added) file.stimuli.push_back(stimulus{it->first, row.line, part{label, {}, {}}, {}});
      into = &file.stimuli[it->second].body;
    }
    if (into->comps.size() == sonabrik::max_components)
      in.refuse(file.batch ? "the stimulus " + quoted(row.name) + " has more than 2048 components"
                           : std::string("more than 2048 components"));
    into->comps.frequency_hz.push_back(row.hz);
    into->comps.level_db.push_back(row.db);
    into->lines.push_back(row.line);
  }
  if (rows == 0) fail(STATUS_USAGE, label + ":2: no component after the header");
  return file;
}

// ---- A batch, one stimulus at a time.

namespace {

// Names met, as a fixed-size set of bits (six bits a name, 8 MiB, freed
// after the first pass): a name met before is always told as such; a new
// one is taken for one met before with a chance of about 10^-12 among
// 100 000 names, 4 * 10^-7 among a million (the batch is then read whole:
// the same patterns, more memory).
class name_filter {
public:
  name_filter() : bits_(WORDS, 0) {}
  // Whether the name may have been added, then adds it.
  bool test_and_add(std::string_view name) {
    std::uint64_t h = std::hash<std::string_view>{}(name);
    const std::uint64_t step = (mix(h) | 1);
    bool all = true;
    for (int k = 0; k < 6; ++k, h += step) {
      const std::uint64_t bit = h % (WORDS * 64);
      std::uint64_t &word = bits_[bit / 64];
      const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
      all = all && (word & mask) != 0;
      word |= mask;
    }
    return all;
  }

private:
  static constexpr std::size_t WORDS = (std::size_t{8} << 20) / 8;
  static std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9u;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebu;
    return x ^ (x >> 31);
  }
  std::vector<std::uint64_t> bits_;
};

// An unnamed temporary file for a copy of standard input.
int spool_file() {
  const char *dir = std::getenv("TMPDIR");
  std::string name =
      std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/sonabrik-pattern-XXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    fail(STATUS_FILE, "cannot create a temporary file for a copy of standard input in " +
                          shown(name.substr(0, name.rfind('/'))) + ": " + std::strerror(errno));
  ::unlink(name.c_str());
  return fd;
}

} // namespace

components_source open_components(const std::string &path) {
  components_source src;
  auto stream = std::unique_ptr<batch_stream>(new batch_stream);
  batch_stream &b = *stream;
  b.label_ = file_label(path);
  // A first pass over the header and the names alone: whether it is a
  // batch, how many stimuli it holds, and whether each one's rows are
  // consecutive.  Input that cannot be read twice is copied to a temporary
  // file on the way.
  int fd = -1;
  off_t start = 0;
  if (path == "-") {
    struct stat st {};
    fd = 0;
    if (!(::fstat(0, &st) == 0 && S_ISREG(st.st_mode) && (start = ::lseek(0, 0, SEEK_CUR)) >= 0))
      b.spool_ = spool_file();
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
      // A pipe or a device: read once, copied.
      b.own_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (b.own_ < 0)
        fail(STATUS_FILE, b.label_ + ": cannot open the components file: " + std::strerror(errno));
      b.spool_ = spool_file();
      fd = b.own_;
    }
  }
  bool batch = false;
  {
    delimited_reader names(path, b.label_, "components file", fd);
    if (b.spool_ >= 0) names.copy_to(b.spool_);
    const auto found = components_reader::columns(names);
    batch = found[0] != delimited_reader::absent;
    name_filter seen;
    std::string current;
    std::size_t rows = 0;
    while (names.next_row(batch ? found[0] + 1 : 0)) {
      // A plain file is refused after its capacity: no need to read on.
      if (!batch) {
        if (++rows > sonabrik::max_components) break;
        continue;
      }
      const std::string_view name = names.field(found[0]);
      if (b.count_ > 0 && name == current) continue;
      if (seen.test_and_add(name)) b.scattered_ = true;
      current.assign(name);
      ++b.count_;
    }
  }
  int again = -1;
  if (b.spool_ >= 0)
    again = b.spool_;
  else if (fd == 0)
    again = 0;
  if (again >= 0 && ::lseek(again, b.spool_ >= 0 ? 0 : start, SEEK_SET) < 0)
    fail(STATUS_FILE,
         b.label_ + ": cannot read the components file again: " + std::strerror(errno));
  if (!batch) {
    src.plain = std::move(read_components(path, again).plain);
    return src;
  }
  if (b.scattered_) {
    // Rows of one stimulus among others': every stimulus is kept whole.
    b.held_ = read_components(path, again).stimuli;
    b.count_ = b.held_.size();
  } else {
    b.reader_.emplace(path, again);
  }
  src.batch = std::move(stream);
  return src;
}

std::shared_ptr<batch_stream> batch_stream::of(std::vector<stimulus> stimuli) {
  std::shared_ptr<batch_stream> b(new batch_stream());
  b->scattered_ = true; // handed out from held_
  b->count_ = stimuli.size();
  b->held_ = std::move(stimuli);
  return b;
}

batch_stream::~batch_stream() {
  if (spool_ >= 0) ::close(spool_);
  if (own_ >= 0) ::close(own_);
}

bool batch_stream::next(stimulus &s) {
  if (scattered_) {
    if (taken_ == held_.size()) return false;
    s = std::move(held_[taken_++]);
    return true;
  }
  if (!pending_) {
    pending_ = reader_->next_unread(row_);
    if (!pending_) {
      if (taken_ == 0) fail(STATUS_USAGE, label_ + ":2: no component after the header");
      return false;
    }
  }
  // The rows are cut here, by name; their numbers are read by complete().
  s.name.assign(row_.name);
  if (auto why = name_problem(s.name)) reader_->refuse(*why);
  s.first_line = row_.line;
  s.body = part{label_, {}, {}};
  s.unread.clear();
  for (;;) {
    if (s.body.lines.size() == sonabrik::max_components)
      reader_->refuse("the stimulus " + quoted(s.name) + " has more than 2048 components");
    s.unread.append(reader_->line());
    s.unread += '\n';
    s.body.lines.push_back(row_.line);
    pending_ = reader_->next_unread(row_);
    if (!pending_ || row_.name != s.name) break;
  }
  ++taken_;
  return true;
}

void batch_stream::complete(stimulus &s) const {
  if (s.unread.empty()) return;
  const row_layout &layout = reader_->layout();
  std::vector<std::string_view> f;
  std::string unquoted;
  component_row row;
  std::string_view rest = s.unread;
  auto &c = s.body.comps;
  c.frequency_hz.reserve(s.body.lines.size());
  c.level_db.reserve(s.body.lines.size());
  for (const std::size_t line : s.body.lines) {
    const std::size_t end = rest.find('\n');
    const std::string_view text = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    // Only the fields up to the name were split as the row was read; now
    // every field is, the quotes of the later ones checked too.
    if (auto why = delimited_reader::split(text, layout.separator, f, unquoted))
      fail(STATUS_USAGE, layout.label + ":" + std::to_string(line) + ": " + *why);
    layout.read(f, text, line, row);
    c.frequency_hz.push_back(row.hz);
    c.level_db.push_back(row.db);
  }
  std::string().swap(s.unread);
}

} // namespace pattern
