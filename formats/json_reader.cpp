// The pattern document's reader.  The document is read in one pass that
// keeps only what a pattern is: the name and the three arrays of the
// pattern object being read (at most pattern_points numbers of each, and
// where the first element that is not a number lies); every other member
// is read and checked as JSON and passed over without being built, and a
// member's name is kept only as far as it can match one of the names a
// pattern has.  Each pattern object is checked as it closes and only its
// points kept; from the first pattern refused (or named again) on, the
// elements are checked as JSON and nothing more is kept.  The patterns are
// handed over, and that first refusal thrown, once the whole document has
// been read, so that a fault of the document's syntax is named before any
// fault of its patterns.  The memory taken is the kept patterns' (at most
// about 5.3 bytes a byte of the document, for patterns of one-digit
// numbers) and the names of the stimuli; passed-over members take none.
#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

namespace sonabrik {

namespace {

enum class kind { null, boolean, number, text, array, object };

struct read_value {
  kind k = kind::null;
  std::size_t line = 1;
};

constexpr std::size_t none = static_cast<std::size_t>(-1);
constexpr const char *array_names[] = {"frequency_hz", "erb_number", "level_db"};

// One of a pattern's arrays as found.
struct number_array {
  bool present = false;
  read_value v;
  std::size_t count = 0; // its elements
  // Its first numbers (up to pattern_points, before any element that is
  // not a number) and their lines.
  std::vector<double> numbers;
  std::vector<std::size_t> lines;
  std::size_t other = none, other_line = 0; // the first element that is not a number
};

// A pattern object as found (or the value found in its place).
struct pattern_object {
  read_value v;
  number_array arrays[3];
  bool has_stimulus = false;
  read_value stimulus;
  std::string name;
};

// The patterns of the document's array as checked, up to the first
// refusal: the one of the first element that is not a pattern, or the
// stimulus named again (after its pattern, which is kept).  The elements
// after it are read, not kept.
struct pattern_list {
  bool present = false;
  read_value v;
  std::size_t count = 0;
  bool all_numbers = true;
  std::vector<json_pattern_read> ready;
  std::optional<json_error> refusal;
  // The names so far, an unnamed pattern's as "".
  std::unordered_set<std::string> names;
};

// A member's name is kept up to this many bytes: enough to match the
// names a pattern has and to be quoted in a message as quoted() cuts it.
constexpr std::size_t name_kept = 128;

json_pattern_read checked(pattern_object &&p, std::size_t index);

class parser {
public:
  explicit parser(std::string_view bytes) : s_(bytes) {}

  // The whole document: the patterns of an array, or an object's own
  // arrays and its "patterns".
  void document(pattern_object &top, pattern_list &list) {
    top.v = value(
        0,
        [&](const std::string &name, int depth) {
          if (name == "patterns" && !list.present) {
            list.present = true;
            list.v = patterns(depth, list);
          } else if (!pattern_member(top, name, depth)) {
            skip(depth);
          }
        },
        [&](int depth) { list_element(list, depth); });
    blanks();
    if (at_ < s_.size()) fail("text after the end of the JSON document");
  }

private:
  [[noreturn]] void fail(const std::string &what) const { throw json_error(line_, what); }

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

  // The value at the cursor: an object's members go to member(name, depth)
  // and an array's elements to element(depth), each of which reads its
  // value; a text is kept in *text when asked, a number in *number.
  template <class Member, class Element>
  read_value value(int depth, Member &&member, Element &&element, std::string *text = nullptr,
                   double *number = nullptr) {
    // Deeper than any pattern file nests.
    if (depth > 32) fail("JSON nested deeper than 32 levels");
    blanks();
    read_value v;
    v.line = line_;
    if (at_ >= s_.size()) fail("the JSON document ends before a value");
    const char c = s_[at_];
    if (c == '{') {
      v.k = kind::object;
      ++at_;
      blanks();
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, v;
      for (;;) {
        blanks();
        if (at_ >= s_.size() || s_[at_] != '"') fail("a JSON object's member without its name");
        std::string name;
        string(&name, name_kept);
        blanks();
        if (at_ >= s_.size() || s_[at_] != ':')
          fail("no ':' after the member name " + quoted(name));
        ++at_;
        member(name, depth + 1);
        blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == '}') return ++at_, v;
        fail("neither ',' nor '}' after a member of a JSON object");
      }
    }
    if (c == '[') {
      v.k = kind::array;
      ++at_;
      blanks();
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, v;
      for (;;) {
        element(depth + 1);
        blanks();
        if (at_ < s_.size() && s_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < s_.size() && s_[at_] == ']') return ++at_, v;
        fail("neither ',' nor ']' after an element of a JSON array");
      }
    }
    if (c == '"') {
      v.k = kind::text;
      string(text);
      return v;
    }
    if (literal("null")) return v;
    if (literal("true") || literal("false")) {
      v.k = kind::boolean;
      return v;
    }
    // A number: JSON's form, read as the C locale's.
    const std::size_t from = at_;
    while (at_ < s_.size() &&
           std::string_view("+-0123456789.eE").find(s_[at_]) != std::string_view::npos)
      ++at_;
    const auto n = whole_number(s_.substr(from, at_ - from));
    if (at_ == from || !n || s_[from] == '+')
      fail("not a JSON value: " + quoted(s_.substr(from, std::max<std::size_t>(at_ - from, 1))));
    v.k = kind::number;
    if (number != nullptr) *number = *n;
    return v;
  }

  // A value read, checked and dropped.
  read_value skip(int depth) {
    return value(
        depth, [this](const std::string &, int d) { skip(d); }, [this](int d) { skip(d); });
  }

  // A member of a pattern object that the pattern keeps: read into it, or
  // false for a member passed over.  The first of a name counts.
  bool pattern_member(pattern_object &p, const std::string &name, int depth) {
    if (name == "stimulus") {
      if (p.has_stimulus) return false;
      p.has_stimulus = true;
      p.stimulus = value(
          depth, [this](const std::string &, int d) { skip(d); }, [this](int d) { skip(d); },
          &p.name);
      return true;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      if (name != array_names[k]) continue;
      number_array &a = p.arrays[k];
      if (a.present) return false;
      a.present = true;
      a.v = value(
          depth, [this](const std::string &, int d) { skip(d); },
          [&](int d) {
            double x = 0;
            const read_value e = value(
                d, [this](const std::string &, int dd) { skip(dd); }, [this](int dd) { skip(dd); },
                nullptr, &x);
            if (e.k != kind::number && a.other == none) {
              a.other = a.count;
              a.other_line = e.line;
            }
            if (e.k == kind::number && a.other == none && a.numbers.size() < pattern_points) {
              if (a.numbers.empty()) a.numbers.reserve(pattern_points);
              a.numbers.push_back(x);
              if (k == 0) a.lines.push_back(e.line);
            }
            ++a.count;
          });
      return true;
    }
    return false;
  }

  // One element of the list of patterns: a pattern object checked as it
  // closes and its points kept, until the first refusal.
  void list_element(pattern_list &list, int depth) {
    const std::size_t index = list.count++;
    read_value e;
    if (list.refusal) {
      e = skip(depth);
    } else {
      pattern_object p;
      e = value(
          depth,
          [&](const std::string &name, int d) {
            if (!pattern_member(p, name, d)) skip(d);
          },
          [this](int d) { skip(d); });
      p.v = e;
      keep(list, std::move(p), index);
    }
    if (e.k != kind::number) list.all_numbers = false;
  }

  // A pattern as read, checked: its points kept, or its refusal.
  static void keep(pattern_list &list, pattern_object &&p, std::size_t index) {
    try {
      json_pattern_read r = checked(std::move(p), index);
      if (r.stimulus && list.names.count(*r.stimulus) > 0)
        list.refusal.emplace(r.stimulus_line, "the stimulus " + quoted(*r.stimulus) + " again");
      list.names.insert(r.stimulus.value_or(std::string()));
      list.ready.push_back(std::move(r));
    } catch (const json_error &e) {
      list.refusal = e;
    }
  }

  read_value patterns(int depth, pattern_list &list) {
    return value(
        depth, [this](const std::string &, int d) { skip(d); },
        [&](int d) { list_element(list, d); });
  }

  // A string, its escapes resolved (\u as UTF-8; a lone surrogate as
  // U+FFFD), kept in *out when asked: its first `limit` bytes (and at most
  // three more, to end a character).
  void string(std::string *out, std::size_t limit = none) {
    const auto full = [&] { return out == nullptr || out->size() >= limit; };
    ++at_; // the opening quote
    for (;;) {
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char c = s_[at_++];
      if (c == '"') return;
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character inside a JSON string");
      if (c != '\\') {
        if (!full()) *out += c;
        continue;
      }
      if (at_ >= s_.size()) fail("a JSON string without its closing quote");
      const char e = s_[at_++];
      char plain = 0;
      switch (e) {
      case '"':
      case '\\':
      case '/':
        plain = e;
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        std::uint32_t cp = hex4();
        if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(at_, 2) == "\\u") {
          at_ += 2;
          const std::uint32_t low = hex4();
          cp = low >= 0xDC00 && low < 0xE000 ? 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00)
                                             : 0xFFFD;
        } else if (cp >= 0xD800 && cp < 0xE000) {
          cp = 0xFFFD;
        }
        if (!full()) append_utf8(*out, cp);
        continue;
      }
      default:
        fail("an unknown escape \\" + std::string(1, e) + " in a JSON string");
      }
      if (!full()) *out += plain;
    }
  }

  std::uint32_t hex4() {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (at_ >= s_.size() || !std::isxdigit(static_cast<unsigned char>(s_[at_])))
        fail("\\u without four hexadecimal digits in a JSON string");
      const char c = s_[at_++];
      v = v * 16 +
          static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(c))
                                         ? c - '0'
                                         : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
    }
    return v;
  }

  std::string_view s_;
  std::size_t at_ = 0, line_ = 1;
};

// The checks of one pattern object, `index` from 0, in the order a reader
// meets its faults; its points and their lines.
json_pattern_read checked(pattern_object &&p, std::size_t index) {
  const std::string which = "pattern " + std::to_string(index + 1);
  if (p.v.k != kind::object)
    throw json_error(p.v.line, which + " is not a JSON object with the pattern's arrays");
  for (std::size_t k = 0; k < 3; ++k)
    if (!p.arrays[k].present)
      throw json_error(p.v.line, which + " has no \"" + array_names[k] + "\"");
  for (std::size_t k = 0; k < 3; ++k) {
    const number_array &a = p.arrays[k];
    if (a.v.k != kind::array)
      throw json_error(a.v.line, which + ": \"" + array_names[k] + "\" is not an array");
    if (a.count != pattern_points)
      throw json_error(a.v.line, which + ": \"" + array_names[k] + "\" holds " +
                                     std::to_string(a.count) + " values; a pattern has " +
                                     std::to_string(pattern_points));
  }
  json_pattern_read r;
  if (p.has_stimulus) {
    r.stimulus_line = p.stimulus.line;
    if (p.stimulus.k == kind::text)
      r.stimulus = std::move(p.name);
    else if (p.stimulus.k != kind::null)
      throw json_error(p.stimulus.line, which + ": \"stimulus\" is neither a text nor null");
  }
  for (std::size_t k = 0; k < 3; ++k)
    if (p.arrays[k].other != none)
      throw json_error(p.arrays[k].other_line,
                       which + ": value " + std::to_string(p.arrays[k].other + 1) + " of \"" +
                           array_names[k] + "\" is not a number");
  r.points.resize(pattern_points);
  for (std::size_t i = 0; i < pattern_points; ++i)
    r.points[i] = {p.arrays[0].numbers[i], p.arrays[1].numbers[i], p.arrays[2].numbers[i]};
  r.lines = std::move(p.arrays[0].lines);
  return r;
}

} // namespace

void read_json_patterns(std::string_view bytes,
                        const std::function<void(json_pattern_read &&)> &each) {
  pattern_object top;
  pattern_list list;
  parser(bytes).document(top, list);
  if (top.v.k == kind::object) {
    if (!list.present && top.arrays[2].present) {
      json_pattern_read r = checked(std::move(top), 0);
      r.alone = true;
      each(std::move(r));
      return;
    }
    if (!list.present || list.v.k != kind::array)
      throw json_error(top.v.line, "a JSON object with neither a pattern's arrays nor an array "
                                   "\"patterns\"");
  } else if (top.v.k == kind::array) {
    list.present = true;
    list.v = top.v;
  } else {
    throw json_error(top.v.line, "the JSON document is neither an array of patterns nor an object");
  }
  if (list.count == 0) throw json_error(list.v.line, "no pattern in the JSON array");
  if (list.all_numbers) throw json_error(list.v.line, "the JSON array holds numbers, not patterns");
  for (json_pattern_read &kept : list.ready) {
    // Each pattern's memory goes once it is handed over.
    json_pattern_read r = std::move(kept);
    each(std::move(r));
  }
  if (list.refusal) throw *list.refusal;
}

std::vector<json_pattern_read> read_json_patterns(std::string_view bytes) {
  std::vector<json_pattern_read> patterns;
  read_json_patterns(bytes, [&](json_pattern_read &&p) { patterns.push_back(std::move(p)); });
  return patterns;
}

} // namespace sonabrik
