// --over-time: a sound's patterns frame by frame, written as the library
// gives them (sonabrik::stream_over_time_file), one frame at a time, so
// that the memory a run needs does not grow with the sound's length: a
// long table (a row a point and frame), a wide one (a row a frame), the
// JSON document of excitation over time (the library's writer), or a heat
// map, which needs every frame's levels at once.
#include "pattern/pattern.hpp"
#include "pattern/sources.hpp"
#include "sonabrik/json.hpp"

#include <cmath>

namespace pattern {

namespace {

void add_number(std::string &out, double v) {
  // The model keeps every level at or above its floor; a value that is not
  // finite would not be valid in any of the formats.
  if (!std::isfinite(v)) fail(STATUS_USAGE, "the pattern holds a value that is not finite");
  sonabrik::append_shortest_text(out, v);
}

// ---- The delimited tables.

std::string long_header(char sep) {
  std::string out = "time_s";
  for (const char *column : {"frequency_hz", "erb_number", "level_db"}) {
    out += sep;
    out += column;
  }
  return out + '\n';
}

std::string long_rows(double time_s, const sonabrik::pattern &p, char sep) {
  std::string time;
  add_number(time, time_s);
  std::string out;
  out.reserve(p.size() * 48);
  for (const sonabrik::pattern_point &q : p) {
    out += time;
    out += sep;
    add_number(out, q.frequency_hz);
    out += sep;
    add_number(out, sonabrik::erb_decimal(q.erb_number));
    out += sep;
    add_number(out, q.level_db);
    out += '\n';
  }
  return out;
}

// time_s,silent,erb_1.8,...,erb_38.9: a column a point, named by its ERB
// number.
std::string wide_header(const sonabrik::pattern &p, char sep) {
  std::string out = "time_s";
  out += sep;
  out += "silent";
  for (const sonabrik::pattern_point &q : p) {
    out += sep;
    out += "erb_";
    add_number(out, sonabrik::erb_decimal(q.erb_number));
  }
  return out + '\n';
}

std::string wide_row(double time_s, bool silent, const sonabrik::pattern &p, char sep) {
  std::string out;
  out.reserve(p.size() * 20);
  add_number(out, time_s);
  out += sep;
  out += silent ? '1' : '0';
  for (const sonabrik::pattern_point &q : p) {
    out += sep;
    add_number(out, q.level_db);
  }
  out += '\n';
  return out;
}

// ---- The JSON document (docs/pattern.md, "Excitation over time in JSON"),
// as the library writes it.

// The head and each frame; the model keeps every value finite.
template <class Write>
std::string json_part(Write &&write) {
  try {
    return write();
  } catch (const sonabrik::error &) {
    fail(STATUS_USAGE, "the pattern holds a value that is not finite");
  }
}

// The heat map's data, frame after frame.
void keep(sonabrik::heatmap_data &d, double time_s, const sonabrik::pattern &p) {
  if (d.erb_number.empty())
    for (const sonabrik::pattern_point &q : p) {
      d.erb_number.push_back(sonabrik::erb_decimal(q.erb_number));
      d.frequency_hz.push_back(q.frequency_hz);
    }
  d.time_s.push_back(time_s);
  for (const sonabrik::pattern_point &q : p) d.level_db.push_back(q.level_db);
}

} // namespace

void run_over_time(const request &r) {
  const over_time_request &t = *r.over_time;
  const char sep = r.fmt == format::tsv ? '\t' : ',';
  const bool picture = r.fmt == format::svg;
  // The picture is written whole at the end; the texts as the frames come.
  std::optional<ordered_output> out;
  if (!picture) out.emplace(r.output);
  sonabrik::over_time_grid grid;
  sonabrik::heatmap_data data;
  const auto begin = [&](const sonabrik::over_time_grid &g) {
    grid = g;
    if (picture) {
      data.time_s.reserve(g.frames);
      data.level_db.reserve(g.frames * sonabrik::pattern_points);
    }
  };
  const auto give = [&](std::size_t k, bool silent, const sonabrik::pattern &p) {
    const double time_s = grid.time_s(k);
    if (picture) {
      keep(data, time_s, p);
    } else if (r.fmt == format::json) {
      if (k == 0) {
        sonabrik::pattern_origin origin;
        origin.sound_field = t.options.sound_field;
        if (r.eardrum_file) origin.eardrum_file = *r.eardrum_file;
        origin.options = t.given;
        out->write(
            json_part([&] { return sonabrik::json_over_time_head(t.sound, grid, origin, p); }));
      }
      out->write(
          json_part([&] { return sonabrik::json_over_time_frame(time_s, silent, p, k == 0); }));
    } else if (t.wide) {
      if (k == 0) out->write(wide_header(p, sep));
      out->write(wide_row(time_s, silent, p, sep));
    } else {
      if (k == 0) out->write(long_header(sep));
      out->write(long_rows(time_s, p, sep));
    }
  };
  std::vector<std::string> warnings;
  try {
    warnings = sonabrik::stream_over_time_file(t.sound, t.level, t.options, begin, give);
  } catch (const sonabrik::file_error &e) {
    fail(STATUS_FILE, relabelled(e.what(), t.sound));
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE, relabelled(e.what(), t.sound));
  }
  for (const std::string &w : warnings) say_warning(relabelled(w, t.sound));
  if (grid.rms_level_db && grid.band_level_db)
    say_warning(level_line(t.sound, grid.channel, *grid.rms_level_db, *grid.band_level_db));

  if (picture) {
    std::string bytes;
    try {
      bytes = sonabrik::picture_bytes(r.picture, data, t.heatmap, r.dpi);
    } catch (const sonabrik::error &e) {
      fail(STATUS_USAGE, e.what());
    }
    output_sink sink(r.output);
    sink.write(bytes);
    sink.commit();
    return;
  }
  if (r.fmt == format::json) out->write(sonabrik::json_over_time_tail());
  out->commit();
}

} // namespace pattern
