// The pattern document's reader, on the library's JSON parser
// (formats/json_parser.hpp).  The document is read in one pass that keeps
// only what a pattern is: the name and the three arrays of the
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
#include "formats/json_parser.hpp"
#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <optional>
#include <unordered_set>
#include <utility>

namespace sonabrik {

namespace {

constexpr std::size_t none = json_number_array::none;
constexpr const char *array_names[] = {"frequency_hz", "erb_number", "level_db"};

// One of a pattern's arrays as found, with its first numbers (up to
// pattern_points, before any element that is not a number) and their
// lines.
struct number_array : json_number_array {
  std::vector<double> numbers;
  std::vector<std::size_t> lines;
};

// A pattern object as found (or the value found in its place).
struct pattern_object {
  json_value v;
  number_array arrays[3];
  bool has_stimulus = false;
  json_value stimulus;
  std::string name;
};

// The patterns of the document's array as checked, up to the first
// refusal: the one of the first element that is not a pattern, or the
// stimulus named again (after its pattern, which is kept).  The elements
// after it are read, not kept.
struct pattern_list {
  bool present = false;
  json_value v;
  std::size_t count = 0;
  bool all_numbers = true;
  std::vector<json_pattern_read> ready;
  std::optional<json_error> refusal;
  // The names so far, an unnamed pattern's as "".
  std::unordered_set<std::string> names;
};

json_pattern_read checked(pattern_object &&p, std::size_t index);

class reader {
public:
  explicit reader(std::string_view bytes) : p_(bytes) {}

  // The whole document: the patterns of an array, or an object's own
  // arrays and its "patterns".
  void document(pattern_object &top, pattern_list &list) {
    top.v = p_.next();
    if (top.v.kind == json_kind::object) {
      p_.object([&](const std::string &name) {
        if (name == "patterns" && !list.present) {
          list.present = true;
          list.v = patterns(list);
        } else if (!pattern_member(top, name)) {
          p_.skip();
        }
      });
    } else if (top.v.kind == json_kind::array) {
      p_.array([&] { list_element(list); });
    } else {
      p_.skip();
    }
    p_.end();
  }

private:
  // A member of a pattern object that the pattern keeps: read into it, or
  // false for a member passed over.  The first of a name counts.
  bool pattern_member(pattern_object &p, const std::string &name) {
    if (name == "stimulus") {
      if (p.has_stimulus) return false;
      p.has_stimulus = true;
      p.stimulus = p_.read_if(json_kind::text, [&] { p.name = p_.text(); });
      return true;
    }
    for (std::size_t k = 0; k < 3; ++k) {
      if (name != array_names[k]) continue;
      number_array &a = p.arrays[k];
      if (a.present) return false;
      p_.numbers(a, [&](double x, std::size_t line, std::size_t index) {
        if (index >= pattern_points) return;
        if (a.numbers.empty()) a.numbers.reserve(pattern_points);
        a.numbers.push_back(x);
        if (k == 0) a.lines.push_back(line);
      });
      return true;
    }
    return false;
  }

  // One element of the list of patterns: a pattern object checked as it
  // closes and its points kept, until the first refusal.
  void list_element(pattern_list &list) {
    const std::size_t index = list.count++;
    if (p_.peek() != json_kind::number) list.all_numbers = false;
    if (list.refusal) return p_.skip();
    pattern_object p;
    p.v = p_.read_if(json_kind::object, [&] {
      p_.object([&](const std::string &name) {
        if (!pattern_member(p, name)) p_.skip();
      });
    });
    keep(list, std::move(p), index);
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

  json_value patterns(pattern_list &list) {
    return p_.read_if(json_kind::array, [&] { p_.array([&] { list_element(list); }); });
  }

  json_parser p_;
};

// The checks of one pattern object, `index` from 0, in the order a reader
// meets its faults; its points and their lines.
json_pattern_read checked(pattern_object &&p, std::size_t index) {
  const std::string which = "pattern " + std::to_string(index + 1);
  if (p.v.kind != json_kind::object)
    throw json_error(p.v.line, which + " is not a JSON object with the pattern's arrays");
  for (std::size_t k = 0; k < 3; ++k)
    if (!p.arrays[k].present)
      throw json_error(p.v.line, which + " has no \"" + array_names[k] + "\"");
  for (std::size_t k = 0; k < 3; ++k) {
    const number_array &a = p.arrays[k];
    if (a.v.kind != json_kind::array)
      throw json_error(a.v.line, which + ": \"" + array_names[k] + "\" is not an array");
    if (a.count != pattern_points)
      throw json_error(a.v.line, which + ": \"" + array_names[k] + "\" holds " +
                                     std::to_string(a.count) + " values; a pattern has " +
                                     std::to_string(pattern_points));
  }
  json_pattern_read r;
  if (p.has_stimulus) {
    r.stimulus_line = p.stimulus.line;
    if (p.stimulus.kind == json_kind::text)
      r.stimulus = std::move(p.name);
    else if (p.stimulus.kind != json_kind::null)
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
  reader(bytes).document(top, list);
  if (top.v.kind == json_kind::object) {
    if (!list.present && top.arrays[2].present) {
      json_pattern_read r = checked(std::move(top), 0);
      r.alone = true;
      each(std::move(r));
      return;
    }
    if (!list.present || list.v.kind != json_kind::array)
      throw json_error(top.v.line, "a JSON object with neither a pattern's arrays nor an array "
                                   "\"patterns\"");
  } else if (top.v.kind == json_kind::array) {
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
