// The page's interface to the library: the stimulus builders, the pattern
// as the delimited text sonabrik-pattern writes, the chart, a sound's
// patterns over time and their heat map, for JavaScript (the page's
// worker).  Every number is computed by the library's own routines.
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"
#include "sonabrik/text.hpp"

#include <emscripten/bind.h>
#include <emscripten/heap.h>
#include <emscripten/val.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

using emscripten::val;

namespace {

std::vector<double> numbers(const val &array) {
  return emscripten::vecFromJSArray<double>(array);
}

val to_array(const std::vector<double> &v) {
  return val::array(v.begin(), v.end());
}

// A long run of numbers as a Float64Array of its own (a copy, so that it
// outlives the vector and can be handed to another thread of the page).
val to_float64(const std::vector<double> &v) {
  const val view(emscripten::typed_memory_view(v.size(), v.data()));
  return val::global("Float64Array").new_(view);
}

val components(const sonabrik::component_list &c) {
  val out = val::object();
  out.set("frequency_hz", to_array(c.frequency_hz));
  out.set("level_db", to_array(c.level_db));
  return out;
}

val failure(const std::exception &e) {
  val out = val::object();
  out.set("error", std::string(e.what()));
  return out;
}

// Each builder returns {frequency_hz, level_db} or {error}.
template <class F>
val built(F &&f) {
  try {
    return f();
  } catch (const std::exception &e) {
    return failure(e);
  }
}

val harmonics(double first, double last, double f0, double level) {
  return built([&] { return components(sonabrik::harmonics(first, last, f0, level).components); });
}

val white_band(double lo, double hi, double spectrum_level) {
  return built([&] {
    const auto w = sonabrik::white_band(lo, hi, spectrum_level);
    val out = components(w.components);
    out.set("power_warning", w.power_warning);
    out.set("required_power_db", w.required_power_db);
    out.set("actual_power_db", w.actual_power_db);
    return out;
  });
}

val pink_band(double lo, double hi, double level, double ref) {
  return built([&] { return components(sonabrik::pink_band(lo, hi, level, ref).components); });
}

val third_octave(int band, double level) {
  return built([&] { return components(sonabrik::third_octave(band, level)); });
}

// The eardrum table from the text of a correction file, through the
// library's own file reader on the page's in-memory file system.
sonabrik::eardrum_table eardrum_from_text(const std::string &text) {
  const std::string path = "/eardrum.dat";
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
  }
  auto table = sonabrik::read_eardrum_file(path);
  std::remove(path.c_str());
  return table;
}

// The pattern of a pooled list of components: {frequency_hz, erb_number,
// level_db} or {error}.
val pattern(const val &frequency_hz, const val &level_db, const std::string &field,
            const std::string &eardrum_text) {
  try {
    sonabrik::component_list c;
    c.frequency_hz = numbers(frequency_hz);
    c.level_db = numbers(level_db);
    const sonabrik::field f = sonabrik::parse_field(field);
    std::optional<sonabrik::eardrum_table> eardrum;
    if (!eardrum_text.empty()) eardrum = eardrum_from_text(eardrum_text);
    const sonabrik::pattern p = sonabrik::excitation_pattern(c, f, eardrum);
    std::vector<double> hz, erb, level;
    for (const auto &point : p) {
      hz.push_back(point.frequency_hz);
      erb.push_back(point.erb_number);
      level.push_back(point.level_db);
    }
    val out = val::object();
    out.set("frequency_hz", to_array(hz));
    out.set("erb_number", to_array(erb));
    out.set("level_db", to_array(level));
    return out;
  } catch (const std::exception &e) {
    return failure(e);
  }
}

// A pattern's points as sonabrik-pattern's CSV of the same stimulus:
// header and rows, LF line ends, written by the library's own writer.
std::string csv(const val &frequency_hz, const val &erb_number, const val &level_db) {
  const auto hz = numbers(frequency_hz);
  const auto erb = numbers(erb_number);
  const auto level = numbers(level_db);
  std::vector<sonabrik::pattern_point> points;
  for (std::size_t k = 0; k < hz.size() && k < erb.size() && k < level.size(); ++k)
    points.push_back({hz[k], erb[k], level[k]});
  return sonabrik::pattern_header(',') + sonabrik::pattern_rows(points, ',');
}

// The chart of several patterns, each {name, frequency_hz, erb_number,
// level_db}: {svg} or {error}.
val chart(const val &patterns, const std::string &axis, const std::string &title, double width,
          double height) {
  try {
    std::vector<sonabrik::chart_series> series;
    const unsigned n = patterns["length"].as<unsigned>();
    for (unsigned i = 0; i < n; ++i) {
      const val p = patterns[i];
      sonabrik::chart_series s;
      s.name = p["name"].as<std::string>();
      const auto hz = numbers(p["frequency_hz"]);
      const auto erb = numbers(p["erb_number"]);
      const auto level = numbers(p["level_db"]);
      for (std::size_t k = 0; k < hz.size() && k < erb.size() && k < level.size(); ++k)
        s.points.push_back({hz[k], erb[k], level[k]});
      series.push_back(std::move(s));
    }
    sonabrik::chart_options options;
    options.x_axis = sonabrik::parse_axis(axis);
    options.title = title;
    options.width = width;
    options.height = height;
    val out = val::object();
    out.set("svg", sonabrik::svg_chart(series, options));
    return out;
  } catch (const std::exception &e) {
    return failure(e);
  }
}

// A setting the page may leave out: none when it is null or undefined,
// else the number as JavaScript holds it, a double, never narrowed.
std::optional<double> given(const val &v) {
  if (v.isNull() || v.isUndefined()) return std::nullopt;
  return v.as<double>();
}

// A channel as the page gives it (a number, or nothing), refused unless it
// is a whole number an int holds; the library checks the rest.
std::optional<int> channel_given(const val &channel) {
  const auto n = given(channel);
  if (!n) return std::nullopt;
  if (!(*n == std::trunc(*n) && *n >= std::numeric_limits<int>::min() &&
        *n <= std::numeric_limits<int>::max()))
    throw sonabrik::error("the samples: channel " + sonabrik::shortest_text(*n) +
                          " asked for; a channel is a whole number counted from 1");
  return static_cast<int>(*n);
}

// The components of decoded samples, interleaved by channel: {channels:
// [{channel, frequency_hz, level_db, rms_level_db}], warnings: [...],
// sample_rate_hz, duration_s} or {error}.  kind is "rms" or "full-scale";
// a channel of null analyses every channel, a duration of null runs to
// the end.  The channel, the start and the duration go to the library's
// own checks as given: a channel that is not a whole number within an int
// is refused here, never truncated into one.
val analyse_samples(const val &samples, int channels, double sample_rate_hz,
                    const std::string &kind, double level_db, const val &channel, double start_s,
                    const val &duration_s, double resolution_hz) {
  try {
    const auto x = emscripten::convertJSArrayToNumberVector<double>(samples);
    sonabrik::calibration c{
        kind == "rms" ? sonabrik::calibration::rms : sonabrik::calibration::full_scale, level_db};
    if (kind != "rms" && kind != "full-scale")
      throw sonabrik::error("the calibration is neither rms nor full-scale");
    sonabrik::sound_options o;
    o.channel = channel_given(channel);
    o.start_s = start_s;
    o.duration_s = given(duration_s);
    o.resolution_hz = resolution_hz;
    const auto a = sonabrik::analyse_samples(x, channels, sample_rate_hz, c, o);
    val out = val::object();
    val list = val::array();
    for (const auto &ch : a.analysed) {
      val one = components(ch.components);
      one.set("channel", ch.channel);
      one.set("rms_level_db", ch.rms_level_db);
      list.call<void>("push", one);
    }
    out.set("channels", list);
    val warnings = val::array();
    for (const auto &w : a.warnings) warnings.call<void>("push", w);
    out.set("warnings", warnings);
    out.set("sample_rate_hz", a.sample_rate_hz);
    out.set("duration_s", a.duration_s);
    return out;
  } catch (const std::exception &e) {
    return failure(e);
  }
}

// The options of a sound's analysis over time from the page's settings,
// which it has read as sonabrik-pattern reads its own.
sonabrik::over_time_options over_time_settings(const val &channel, double start_s,
                                               const val &duration_s, double frame_s, double hop_s,
                                               const std::string &field,
                                               const std::string &eardrum_text) {
  sonabrik::over_time_options o;
  o.channel = channel_given(channel);
  o.start_s = start_s;
  o.duration_s = given(duration_s);
  o.frame_s = frame_s;
  o.hop_s = hop_s;
  o.sound_field = sonabrik::parse_field(field);
  if (!eardrum_text.empty()) o.eardrum = eardrum_from_text(eardrum_text);
  // The page has one thread for the library (its worker).
  o.jobs = 1;
  return o;
}

// The patterns of decoded samples frame by frame, as sonabrik-pattern
// --over-time computes them: {frequency_hz, erb_number (the pattern's own,
// as pattern() gives them), time_s, silent, level_db (a Float64Array,
// frame after frame, pattern_points a frame), frame_length, hop,
// sample_rate_hz, channel, warnings} or {error}.
val over_time(const val &samples, int channels, double sample_rate_hz, const std::string &kind,
              double level_db, const val &channel, double start_s, const val &duration_s,
              double frame_s, double hop_s, const std::string &field,
              const std::string &eardrum_text) {
  try {
    const auto x = emscripten::convertJSArrayToNumberVector<double>(samples);
    if (kind != "rms" && kind != "full-scale")
      throw sonabrik::error("the calibration is neither rms nor full-scale");
    const sonabrik::calibration c{
        kind == "rms" ? sonabrik::calibration::rms : sonabrik::calibration::full_scale, level_db};
    const auto o =
        over_time_settings(channel, start_s, duration_s, frame_s, hop_s, field, eardrum_text);
    sonabrik::over_time_grid grid;
    std::vector<double> hz, erb, time, level;
    std::vector<double> silent;
    const auto begin = [&](const sonabrik::over_time_grid &g) {
      grid = g;
      level.reserve(g.frames * sonabrik::pattern_points);
    };
    const auto give = [&](std::size_t k, bool quiet, const sonabrik::pattern &p) {
      if (hz.empty())
        for (const auto &q : p) {
          hz.push_back(q.frequency_hz);
          erb.push_back(q.erb_number);
        }
      time.push_back(grid.time_s(k));
      silent.push_back(quiet ? 1 : 0);
      for (const auto &q : p) level.push_back(q.level_db);
    };
    const auto warnings =
        sonabrik::stream_over_time_samples(x, channels, sample_rate_hz, c, o, begin, give);
    val out = val::object();
    out.set("frequency_hz", to_array(hz));
    out.set("erb_number", to_array(erb));
    out.set("time_s", to_array(time));
    out.set("silent", to_array(silent));
    out.set("level_db", to_float64(level));
    out.set("frame_length", static_cast<double>(grid.frame_length));
    out.set("hop", static_cast<double>(grid.hop));
    out.set("sample_rate_hz", grid.sample_rate_hz);
    out.set("channel", grid.channel);
    val w = val::array();
    for (const auto &line : warnings) w.call<void>("push", line);
    out.set("warnings", w);
    return out;
  } catch (const std::exception &e) {
    return failure(e);
  }
}

// The heat map of patterns over time, as over_time() gives them, with the
// vertical axis, the title and the size of sonabrik-pattern --over-time's
// picture options: {svg} or {error}.  The ERB numbers are drawn as the
// program draws them, as their decimal text.
val heatmap(const val &frames, const std::string &axis, const std::string &title, double width,
            double height) {
  try {
    sonabrik::heatmap_data d;
    d.time_s = numbers(frames["time_s"]);
    d.frequency_hz = numbers(frames["frequency_hz"]);
    for (const double e : numbers(frames["erb_number"]))
      d.erb_number.push_back(sonabrik::erb_decimal(e));
    d.level_db = emscripten::convertJSArrayToNumberVector<double>(frames["level_db"]);
    sonabrik::heatmap_options o;
    o.y_axis = sonabrik::parse_axis(axis);
    o.title = title;
    o.width = width;
    o.height = height;
    val out = val::object();
    out.set("svg", sonabrik::svg_heatmap(d, o));
    return out;
  } catch (const std::exception &e) {
    return failure(e);
  }
}

bool has_sound_analysis() {
  return sonabrik::has_sound_analysis();
}

// The most components a stimulus may pool, as every interface's.
unsigned max_components() {
  return static_cast<unsigned>(sonabrik::max_components);
}

double third_octave_centre_hz(int band) {
  return sonabrik::third_octave_centre_hz(band);
}

// The library's defaults and bounds the page's controls start from.
val defaults() {
  val out = val::object();
  out.set("frame_s", sonabrik::default_frame_s);
  out.set("hop_s", sonabrik::default_hop_s);
  out.set("chart_width", sonabrik::default_chart_width);
  out.set("chart_height", sonabrik::default_chart_height);
  out.set("smallest_chart_width", sonabrik::smallest_chart_width);
  out.set("smallest_chart_height", sonabrik::smallest_chart_height);
  out.set("largest_chart_side", sonabrik::largest_chart_side);
  return out;
}

std::string version() {
  return std::string(sonabrik::version());
}

} // namespace

EMSCRIPTEN_BINDINGS(sonabrik) {
  emscripten::function("harmonics", &harmonics);
  emscripten::function("white_band", &white_band);
  emscripten::function("pink_band", &pink_band);
  emscripten::function("third_octave", &third_octave);
  emscripten::function("pattern", &pattern);
  emscripten::function("csv", &csv);
  emscripten::function("chart", &chart);
  emscripten::function("analyse_samples", &analyse_samples);
  emscripten::function("over_time", &over_time);
  emscripten::function("heatmap", &heatmap);
  emscripten::function("has_sound_analysis", &has_sound_analysis);
  emscripten::function("max_components", &max_components);
  emscripten::function("third_octave_centre_hz", &third_octave_centre_hz);
  emscripten::function("defaults", &defaults);
  emscripten::function("version", &version);
}
