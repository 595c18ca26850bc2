// The tables of a sound's excitation over time that sonabrik-plot draws as
// a heat map: the long table (a row a point, 372 rows a frame), the wide
// table (a row a frame, a column a point), both as CSV or TSV, and the JSON
// document of kind "excitation_over_time".  Each is told from a pattern
// file by its header line, or for JSON by its "kind", read whole and
// checked whole: a file that is cut short or damaged anywhere is refused at
// the line where it goes wrong.
#pragma once

#include "plot/readers.hpp"
#include "sonabrik/svg.hpp"

#include <optional>
#include <string_view>

namespace sonabrik::plot {

enum class over_time_kind { long_table, wide_table, json };

struct over_time_file {
  over_time_kind kind = over_time_kind::long_table;
  bool tabs = false; // a table as TSV
  // The frames' times, the grid (the 372 points: ERB numbers and their
  // frequencies; the wide table's frequencies are those of its ERB
  // numbers) and the levels frame after frame.
  heatmap_data data;
};

// The excitation over time in `bytes`, or nothing when they are not one of
// its tables (they may then be a pattern file: read_input).  Throws
// bad_input for a file that is one of them but is short or damaged.
std::optional<over_time_file> read_over_time(std::string_view bytes);

// The tables' readers, from the header line on.  The JSON document is read
// by the library's reader (sonabrik/json.hpp).
over_time_file read_long_table(lines &in, bool tabs);
over_time_file read_wide_table(lines &in, bool tabs);

} // namespace sonabrik::plot
