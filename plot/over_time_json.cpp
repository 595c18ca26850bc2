// The JSON document of excitation over time: one object of the kind
// "excitation_over_time" with the grid ("frequency_hz", "erb_number") and
// the frames ("frames": objects of "time_s", "silent" and "level_db").  It
// is read in one pass that keeps only those numbers; every other member
// (the sound, its options, the frame's length, ...) is checked as JSON and
// passed over without being built.  The checks of the frames follow, so
// that a fault of the document's syntax is named before any of its data.
#include "plot/over_time.hpp"

#include "sonabrik/text.hpp"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sonabrik::plot {

namespace {

enum class kind { null, boolean, number, text, array, object };

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr std::string_view our_kind = "excitation_over_time";

// A document that is not JSON, at a line.
struct syntax_error {
  std::size_t line;
  std::string what;
};

// A pull reader of JSON: the kind of the value at the cursor, and the
// value read (a number, a flag, a text) or walked through (an object's
// members, an array's elements), each with the line it starts on.
class parser {
public:
  explicit parser(std::string_view bytes) : s_(bytes) {}

  std::size_t line() const { return line_; }

  // The kind of the next value, the blanks before it passed over.
  kind peek() {
    blanks();
    if (at_ >= s_.size()) fail("the JSON document ends before a value");
    switch (s_[at_]) {
    case '{':
      return kind::object;
    case '[':
      return kind::array;
    case '"':
      return kind::text;
    case 't':
    case 'f':
      return kind::boolean;
    case 'n':
      return kind::null;
    default:
      return kind::number;
    }
  }

  // An object: member(name, depth) reads each member's value.
  template <class Member>
  void object(int depth, Member &&member) {
    nest(depth);
    peek();
    ++at_;
    blanks();
    if (at_ < s_.size() && s_[at_] == '}') return void(++at_);
    for (;;) {
      blanks();
      if (at_ >= s_.size() || s_[at_] != '"') fail("a JSON object's member without its name");
      const std::string name = text();
      blanks();
      if (at_ >= s_.size() || s_[at_] != ':') fail("no ':' after the member name " + quoted(name));
      ++at_;
      member(name, depth + 1);
      blanks();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == '}') return void(++at_);
      fail("neither ',' nor '}' after a member of a JSON object");
    }
  }

  // An array: element(depth) reads each element.
  template <class Element>
  void array(int depth, Element &&element) {
    nest(depth);
    peek();
    ++at_;
    blanks();
    if (at_ < s_.size() && s_[at_] == ']') return void(++at_);
    for (;;) {
      element(depth + 1);
      blanks();
      if (at_ < s_.size() && s_[at_] == ',') {
        ++at_;
        continue;
      }
      if (at_ < s_.size() && s_[at_] == ']') return void(++at_);
      fail("neither ',' nor ']' after an element of a JSON array");
    }
  }

  // A number in JSON's form, read as the C locale's.
  double number() {
    peek();
    const std::size_t from = at_;
    while (at_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
      ++at_;
    const auto n = whole_number(s_.substr(from, at_ - from));
    if (at_ == from || !n || s_[from] == '+')
      fail("not a JSON value: " + quoted(s_.substr(from, std::max<std::size_t>(at_ - from, 1))));
    return *n;
  }

  bool boolean() {
    peek();
    if (literal("true")) return true;
    if (literal("false")) return false;
    fail("not a JSON value: " + quoted(s_.substr(at_, 5)));
  }

  // A text, its escapes resolved (\u as UTF-8; a lone surrogate as
  // U+FFFD).
  std::string text() {
    std::string out;
    string(&out);
    return out;
  }

  // A value read, checked and dropped.
  void skip(int depth) {
    switch (peek()) {
    case kind::object:
      object(depth, [this](const std::string &, int d) { skip(d); });
      return;
    case kind::array:
      array(depth, [this](int d) { skip(d); });
      return;
    case kind::text:
      string(nullptr);
      return;
    case kind::boolean:
      boolean();
      return;
    case kind::null:
      if (!literal("null")) fail("not a JSON value: " + quoted(s_.substr(at_, 4)));
      return;
    case kind::number:
      number();
      return;
    }
  }

  // Nothing but blanks after the document.
  void end() {
    blanks();
    if (at_ < s_.size()) fail("text after the end of the JSON document");
  }

private:
  [[noreturn]] void fail(const std::string &what) const { throw syntax_error{line_, what}; }

  // Deeper than any document of frames nests.
  void nest(int depth) const {
    if (depth > 32) fail("JSON nested deeper than 32 levels");
  }

  void blanks() {
    while (at_ < s_.size() &&
           (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\r' || s_[at_] == '\n')) {
      if (s_[at_] == '\n') ++line_;
      ++at_;
    }
  }

  bool literal(std::string_view word) {
    if (s_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void string(std::string *out) {
    ++at_; // the opening quote
    for (;;) {
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char c = s_[at_++];
      if (c == '"') return;
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a JSON string");
      if (c != '\\') {
        if (out != nullptr) *out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char e = s_[at_++];
      const std::string_view plain = "\"\\/bfnrt", as = "\"\\/\b\f\n\r\t";
      if (const auto k = plain.find(e); k != std::string_view::npos) {
        if (out != nullptr) *out += as[k];
        continue;
      }
      if (e != 'u') fail("an unknown escape \\" + std::string(1, e) + " in a JSON string");
      std::uint32_t cp = hex4();
      if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
        at_ += 2;
        const std::uint32_t low = hex4();
        cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                           : 0xFFFD;
      } else if (cp >= 0xD800 && cp < 0xE000) {
        cp = 0xFFFD;
      }
      if (out != nullptr) append_utf8(*out, cp);
    }
  }

  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = at_ < s_.size() ? s_[at_] : '\0';
      const std::string_view digits = "0123456789abcdef";
      const auto d = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
      if (c == '\0' || d == std::string_view::npos)
        fail("\\u without four hexadecimal digits in a JSON string");
      ++at_;
      v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0, line_ = 1;
};

// An array of numbers as found: its first `keep` numbers go to a vector of
// the caller's (before any element that is not a number); the rest are
// counted.
struct number_array {
  bool present = false, is_array = false;
  std::size_t line = 0, count = 0;
  std::size_t other = none, other_line = 0;   // the first element that is not a number
  std::size_t beyond = none, beyond_line = 0; // the first beyond 1e9
  double beyond_value = 0;
  std::vector<std::size_t> lines; // of the numbers kept, when asked
};

void read_numbers(parser &p, int depth, number_array &a, std::vector<double> &into,
                  std::size_t keep, bool with_lines) {
  a.present = true;
  const kind k = p.peek();
  a.line = p.line();
  if (k != kind::array) return p.skip(depth);
  a.is_array = true;
  p.array(depth, [&](int d) {
    const kind e = p.peek();
    const std::size_t line = p.line();
    if (e != kind::number || a.other != none) {
      if (e != kind::number && a.other == none) a.other = a.count, a.other_line = line;
      p.skip(d);
    } else {
      const double v = p.number();
      if (std::fabs(v) > 1e9 && a.beyond == none)
        a.beyond = a.count, a.beyond_line = line, a.beyond_value = v;
      if (a.count < keep) {
        into.push_back(v);
        if (with_lines) a.lines.push_back(line);
      }
    }
    ++a.count;
  });
}

// One element of "frames" as found.
struct frame_found {
  kind k = kind::null;
  std::size_t line = 0;
  bool has_time = false, time_is_number = false;
  double time = 0;
  std::size_t time_line = 0;
  bool has_silent = false, silent_is_flag = false;
  std::size_t silent_line = 0;
  number_array levels;
};

// The checks of an array of the grid or of a frame, in the order a reader
// meets its faults.
void check_array(const number_array &a, const std::string &which, std::size_t object_line,
                 const char *name) {
  const std::string member = std::string("\"") + name + "\"";
  if (!a.present) throw bad_input(object_line, which + "has no " + member);
  if (!a.is_array) throw bad_input(a.line, which + member + " is not an array");
  if (a.other != none)
    throw bad_input(a.other_line, which + "value " + std::to_string(a.other + 1) + " of " + member +
                                      " is not a number");
  if (a.count != rows_per_pattern)
    throw bad_input(a.line, which + member + " holds " + std::to_string(a.count) +
                                " values; a frame has " + std::to_string(rows_per_pattern));
}

} // namespace

std::optional<over_time_file> read_over_time_json(std::string_view bytes) {
  over_time_file file;
  file.kind = over_time_kind::json;
  heatmap_data &d = file.data;
  parser p(bytes);
  bool ours = false, seen_kind = false;
  std::size_t top_line = 1;
  number_array frequencies, erbs, frames_array;
  std::vector<frame_found> frames;
  std::vector<double> unused;
  try {
    if (p.peek() != kind::object) return std::nullopt;
    top_line = p.line();
    p.object(0, [&](const std::string &name, int depth) {
      if (name == "kind" && !seen_kind) {
        seen_kind = true;
        if (p.peek() != kind::text) return p.skip(depth);
        ours = p.text() == our_kind;
      } else if (name == "frequency_hz" && !frequencies.present) {
        read_numbers(p, depth, frequencies, d.frequency_hz, rows_per_pattern, true);
      } else if (name == "erb_number" && !erbs.present) {
        read_numbers(p, depth, erbs, d.erb_number, rows_per_pattern, false);
      } else if (name == "frames" && !frames_array.present) {
        frames_array.present = true;
        const kind k = p.peek();
        frames_array.line = p.line();
        if (k != kind::array) return p.skip(depth);
        frames_array.is_array = true;
        p.array(depth, [&](int fd) {
          frame_found &f = frames.emplace_back();
          f.k = p.peek();
          f.line = p.line();
          if (f.k != kind::object) return p.skip(fd);
          p.object(fd, [&](const std::string &member, int md) {
            if (member == "time_s" && !f.has_time) {
              f.has_time = true;
              f.time_is_number = p.peek() == kind::number;
              f.time_line = p.line();
              if (!f.time_is_number) return p.skip(md);
              f.time = p.number();
            } else if (member == "silent" && !f.has_silent) {
              f.has_silent = true;
              f.silent_is_flag = p.peek() == kind::boolean;
              f.silent_line = p.line();
              if (!f.silent_is_flag) return p.skip(md);
              p.boolean();
            } else if (member == "level_db" && !f.levels.present) {
              read_numbers(p, md, f.levels, d.level_db, rows_per_pattern, false);
            } else {
              p.skip(md);
            }
          });
        });
      } else {
        p.skip(depth);
      }
    });
    p.end();
  } catch (const syntax_error &e) {
    // A document that had not said it holds excitation over time may be a
    // pattern object: its own reader names its faults.
    if (!ours) return std::nullopt;
    throw bad_input(e.line, e.what);
  }
  if (!ours) return std::nullopt;

  check_array(frequencies, "", top_line, "frequency_hz");
  check_array(erbs, "", top_line, "erb_number");
  if (!frames_array.present) throw bad_input(top_line, "no \"frames\"");
  if (!frames_array.is_array) throw bad_input(frames_array.line, "\"frames\" is not an array");
  if (frames.empty()) throw bad_input(frames_array.line, "no frame in \"frames\"");
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const frame_found &f = frames[i];
    const std::string which = "frame " + std::to_string(i + 1);
    if (f.k != kind::object) throw bad_input(f.line, which + " is not a JSON object");
    if (!f.has_time) throw bad_input(f.line, which + " has no \"time_s\"");
    if (!f.time_is_number) throw bad_input(f.time_line, which + ": \"time_s\" is not a number");
    if (f.has_silent && !f.silent_is_flag)
      throw bad_input(f.silent_line, which + ": \"silent\" is neither true nor false");
    check_array(f.levels, which + ": ", f.line, "level_db");
    if (f.levels.beyond != none)
      throw bad_input(f.levels.beyond_line, which + ": the level " +
                                                shortest_text(f.levels.beyond_value) +
                                                " is beyond any pattern");
    if (std::fabs(f.time) > 1e9)
      throw bad_input(f.time_line,
                      which + ": the time " + shortest_text(f.time) + " s is beyond any sound");
    if (i > 0 && !(f.time > frames[i - 1].time))
      throw bad_input(f.time_line, which + ": the time " + shortest_text(f.time) +
                                       " s is not after the previous frame's " +
                                       shortest_text(frames[i - 1].time) +
                                       " s: frames out of order");
    d.time_s.push_back(f.time);
  }
  // The grid's points as every pattern's: above 0 and rising, at the lines
  // of their frequencies.
  chart_series grid;
  for (std::size_t k = 0; k < rows_per_pattern; ++k)
    add_point(grid, {d.frequency_hz[k], d.erb_number[k], 0}, frequencies.lines[k]);
  return file;
}

} // namespace sonabrik::plot
