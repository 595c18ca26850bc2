// The page's interface to the library: the stimulus builders, the pattern
// as the delimited text sonabrik-pattern writes, and the chart, for
// JavaScript.  Every number is computed by the library's own routines.
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"
#include "sonabrik/text.hpp"

#include <emscripten/bind.h>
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
val chart(const val &patterns, const std::string &axis, const std::string &title) {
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
    if (const auto n = given(channel)) {
      if (!(*n == std::trunc(*n) && *n >= std::numeric_limits<int>::min() &&
            *n <= std::numeric_limits<int>::max()))
        throw sonabrik::error("the samples: channel " + sonabrik::shortest_text(*n) +
                              " asked for; a channel is a whole number counted from 1");
      o.channel = static_cast<int>(*n);
    }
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
  emscripten::function("has_sound_analysis", &has_sound_analysis);
  emscripten::function("max_components", &max_components);
  emscripten::function("third_octave_centre_hz", &third_octave_centre_hz);
  emscripten::function("version", &version);
}
