// The pattern JSON of sonabrik-pattern and of the Python package, read by
// the library's reader (sonabrik/json.hpp); each pattern's points are
// checked here as those of every other format, at the lines of their
// frequencies.
#include "plot/readers.hpp"

#include "sonabrik/json.hpp"

#include <utility>

namespace sonabrik::plot {

input_file read_json(std::string_view bytes) {
  input_file file;
  file.kind = file_kind::json;
  try {
    read_json_patterns(bytes, [&](json_pattern_read &&p) {
      chart_series s;
      if (p.stimulus) {
        s.name = std::move(*p.stimulus);
        file.batch = !p.alone;
      }
      for (std::size_t i = 0; i < p.points.size(); ++i) add_point(s, p.points[i], p.lines[i]);
      file.patterns.push_back(std::move(s));
    });
  } catch (const json_error &e) {
    throw bad_input(e.line, e.what());
  }
  return file;
}

} // namespace sonabrik::plot
