// The reader of the document of excitation over time, on the library's
// JSON parser (formats/json_parser.hpp).  The document is read in one pass
// that keeps only the grid and the frames: the first pattern_points numbers
// of the grid's arrays, and each frame's time, silent flag and levels, the
// frame checked as it closes.  Every other member is read and checked as
// JSON and passed over without being built; from the first frame refused
// on, the frames are checked as JSON and nothing more is kept.  The faults
// of the data are named once the whole document has been read, so that a
// fault of its syntax is named first: those of the grid and of "frames",
// then the first frame refused.  The memory taken is that of the frames
// kept: about 4 bytes a byte of the document for levels of one digit, and
// up to three times that while the vector of the levels grows.
#include "formats/json_parser.hpp"
#include "sonabrik/json.hpp"
#include "sonabrik/text.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sonabrik {

namespace {

constexpr std::size_t none = json_number_array::none;
constexpr std::string_view our_kind = "excitation_over_time";
// Beyond any level a pattern holds, and any time a sound lasts.
constexpr double beyond = 1e9;

// An array of numbers as found, and the first of its numbers beyond 1e9;
// its first pattern_points numbers go to the reader's vectors.
struct number_array : json_number_array {
  std::size_t beyond = none, beyond_line = 0;
  double beyond_value = 0;
};

// One element of "frames" as found.
struct frame_found {
  json_value v;
  bool has_time = false, has_silent = false;
  json_value time_v, silent_v;
  double time = 0;
  bool silent = false;
  number_array levels;
};

// The checks of one of the arrays of the grid (`who` empty) or of a
// frame, in the order a reader meets its faults.
void check_array(const number_array &a, const std::string &who, std::size_t object_line,
                 const char *name) {
  const std::string member = std::string("\"") + name + "\"";
  const std::string which = who.empty() ? who : who + ": ";
  if (!a.present)
    throw json_error(object_line, who.empty() ? "no " + member : who + " has no " + member);
  if (a.v.kind != json_kind::array) throw json_error(a.v.line, which + member + " is not an array");
  if (a.other != none)
    throw json_error(a.other_line, which + "value " + std::to_string(a.other + 1) + " of " +
                                       member + " is not a number");
  if (a.count != pattern_points)
    throw json_error(a.v.line, which + member + " holds " + std::to_string(a.count) +
                                   " values; a frame has " + std::to_string(pattern_points));
}

class reader {
public:
  explicit reader(std::string_view bytes) : p_(bytes) {}

  // Whether the document has said that it holds excitation over time.
  bool ours = false;

  // The whole document, its syntax checked: a document that is not an
  // object is not read.
  void document() {
    top_ = p_.next();
    if (top_.kind != json_kind::object) return;
    bool seen_kind = false;
    p_.object([&](const std::string &name) {
      if (name == "kind" && !seen_kind) {
        seen_kind = true;
        p_.read_if(json_kind::text, [&] { ours = p_.text(our_kind.size() + 1) == our_kind; });
      } else if (name == "frequency_hz" && !frequencies_.present) {
        numbers(frequencies_, out_.frequency_hz, &out_.lines);
      } else if (name == "erb_number" && !erbs_.present) {
        numbers(erbs_, out_.erb_number, nullptr);
      } else if (name == "frames" && !frames_.present) {
        frames_.present = true;
        frames_.v = p_.read_if(json_kind::array, [&] { p_.array([&] { frame(); }); });
      } else {
        p_.skip();
      }
    });
    p_.end();
  }

  // The document read, checked.
  json_over_time_read checked() && {
    check_array(frequencies_, "", top_.line, "frequency_hz");
    check_array(erbs_, "", top_.line, "erb_number");
    if (!frames_.present) throw json_error(top_.line, "no \"frames\"");
    if (frames_.v.kind != json_kind::array)
      throw json_error(frames_.v.line, "\"frames\" is not an array");
    if (frames_.count == 0) throw json_error(frames_.v.line, "no frame in \"frames\"");
    if (refusal_) throw *refusal_;
    return std::move(out_);
  }

private:
  void numbers(number_array &a, std::vector<double> &into, std::vector<std::size_t> *lines) {
    p_.numbers(a, [&](double v, std::size_t line, std::size_t index) {
      if (std::fabs(v) > beyond && a.beyond == none) {
        a.beyond = index;
        a.beyond_line = line;
        a.beyond_value = v;
      }
      if (index >= pattern_points) return;
      into.push_back(v);
      if (lines != nullptr) lines->push_back(line);
    });
  }

  // One element of "frames": a frame object checked as it closes and its
  // data kept, until the first refusal.
  void frame() {
    const std::size_t index = frames_.count++;
    if (refusal_) return p_.skip();
    frame_found f;
    f.v = p_.read_if(json_kind::object, [&] {
      p_.object([&](const std::string &member) {
        if (member == "time_s" && !f.has_time) {
          f.has_time = true;
          f.time_v = p_.read_if(json_kind::number, [&] { f.time = p_.number(); });
        } else if (member == "silent" && !f.has_silent) {
          f.has_silent = true;
          f.silent_v = p_.read_if(json_kind::boolean, [&] { f.silent = p_.boolean(); });
        } else if (member == "level_db" && !f.levels.present) {
          numbers(f.levels, out_.level_db, nullptr);
        } else {
          p_.skip();
        }
      });
    });
    try {
      keep(f, index);
    } catch (const json_error &e) {
      refusal_ = e;
    }
  }

  // The checks of a frame, `index` from 0, in the order a reader meets its
  // faults; its time and flag kept (its levels are).
  void keep(const frame_found &f, std::size_t index) {
    const std::string which = "frame " + std::to_string(index + 1);
    if (f.v.kind != json_kind::object) throw json_error(f.v.line, which + " is not a JSON object");
    if (!f.has_time) throw json_error(f.v.line, which + " has no \"time_s\"");
    if (f.time_v.kind != json_kind::number)
      throw json_error(f.time_v.line, which + ": \"time_s\" is not a number");
    if (f.has_silent && f.silent_v.kind != json_kind::boolean)
      throw json_error(f.silent_v.line, which + ": \"silent\" is neither true nor false");
    check_array(f.levels, which, f.v.line, "level_db");
    if (f.levels.beyond != none)
      throw json_error(f.levels.beyond_line, which + ": the level " +
                                                 shortest_text(f.levels.beyond_value) +
                                                 " is beyond any pattern");
    if (std::fabs(f.time) > beyond)
      throw json_error(f.time_v.line,
                       which + ": the time " + shortest_text(f.time) + " s is beyond any sound");
    if (index > 0 && !(f.time > out_.time_s.back()))
      throw json_error(f.time_v.line, which + ": the time " + shortest_text(f.time) +
                                          " s is not after the previous frame's " +
                                          shortest_text(out_.time_s.back()) +
                                          " s: frames out of order");
    out_.time_s.push_back(f.time);
    out_.silent.push_back(f.silent ? 1 : 0);
  }

  json_parser p_;
  json_value top_;
  number_array frequencies_, erbs_;
  struct {
    bool present = false;
    json_value v;
    std::size_t count = 0;
  } frames_;
  std::optional<json_error> refusal_;
  json_over_time_read out_;
};

} // namespace

std::optional<json_over_time_read> read_json_over_time(std::string_view bytes) {
  reader r(bytes);
  try {
    r.document();
  } catch (const json_error &) {
    // A document that has not said it holds excitation over time may be a
    // pattern document: its own reader names its faults.
    if (!r.ours) return std::nullopt;
    throw;
  }
  if (!r.ours) return std::nullopt;
  return std::move(r).checked();
}

} // namespace sonabrik
