// sonabrik._core: the library's computations for the Python package.
//
// The package's Python layer checks the types and shapes of what it is
// given and hands over one-dimensional float64 arrays; everything that
// computes or formats a number happens here, on the library.  A pattern
// travels as a (372, 3) array of its points, many as (n, 372, 3), laid out
// as the library's patterns are.  The computations and the text output
// let the GIL go while they run.  Library errors become ValueError (OSError
// for a file that cannot be opened or read at all; BatchError, a
// ValueError, for a stimulus of a batch), with the library's message.
#include "sonabrik/image.hpp"
#include "sonabrik/json.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

void bind_sound(py::module_ &m);     // sound.cpp
void bind_over_time(py::module_ &m); // over_time.cpp

namespace {

using array = py::array_t<double, py::array::c_style | py::array::forcecast>;

std::span<const double> view(const array &a) {
  if (a.ndim() != 1) throw std::invalid_argument("expected a one-dimensional array");
  return {a.data(), static_cast<std::size_t>(a.shape(0))};
}

array to_array(std::span<const double> values) {
  array a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

py::tuple stimulus(const sonabrik::component_list &c) {
  return py::make_tuple(to_array(c.frequency_hz), to_array(c.level_db));
}

// The shortest text that reads back as the same double, as the command's
// CSV writes every number.
std::string number_text(double v) {
  return sonabrik::shortest_text(v);
}

// A stimulus's components: within the capacity through tones(), which
// refuses a frequency or level that is not finite; beyond it as given, for
// the pattern's own check of the capacity.
sonabrik::component_list components(const array &frequency_hz, const array &level_db) {
  const auto f = view(frequency_hz), l = view(level_db);
  return f.size() <= sonabrik::max_components
             ? sonabrik::tones(f, l)
             : sonabrik::component_list{{f.begin(), f.end()}, {l.begin(), l.end()}};
}

std::optional<sonabrik::eardrum_table> eardrum(const std::optional<array> &frequency_hz,
                                               const std::optional<array> &correction_db) {
  if (!frequency_hz || !correction_db) return std::nullopt;
  return sonabrik::make_eardrum_table(view(*frequency_hz), view(*correction_db));
}

static_assert(sizeof(sonabrik::pattern_point) == 3 * sizeof(double),
              "a pattern point is its three doubles, as a row of a (372, 3) array");

// Patterns as NumPy sees them: an array of shape (..., 372, 3), each row a
// point's frequency, ERB number and level.  The library's patterns are
// laid out the same way, so that they are handed over as they are.
std::size_t pattern_count(const array &points, int dims) {
  if (points.ndim() != dims || points.shape(dims - 1) != 3 ||
      points.shape(dims - 2) != static_cast<py::ssize_t>(sonabrik::pattern_points))
    throw std::invalid_argument("expected patterns as an array of shape (..., 372, 3)");
  return dims == 3 ? static_cast<std::size_t>(points.shape(0)) : 1;
}

// Pattern k of the array; read with the GIL released, since the Python
// layer hands over arrays that no one writes to.
std::span<const sonabrik::pattern_point> pattern_at(const array &points, std::size_t k) {
  const auto *first = reinterpret_cast<const sonabrik::pattern_point *>(points.data());
  return {first + k * sonabrik::pattern_points, sonabrik::pattern_points};
}

// The ERB numbers of a pattern as the grid's decimals (1.8, 1.9, ...), as
// every delimited output writes them.
void erb_decimals(sonabrik::pattern &p) {
  for (auto &q : p) q.erb_number = sonabrik::erb_decimal(q.erb_number);
}

// The library's patterns as an (n, 372, 3) array, without a copy: the
// array keeps the vector alive.
array to_points(std::vector<sonabrik::pattern> &&patterns) {
  for (auto &p : patterns) erb_decimals(p);
  auto *kept = new std::vector<sonabrik::pattern>(std::move(patterns));
  py::capsule owner(kept, [](void *v) { delete static_cast<std::vector<sonabrik::pattern> *>(v); });
  const auto n = static_cast<py::ssize_t>(kept->size());
  return array({n, static_cast<py::ssize_t>(sonabrik::pattern_points), py::ssize_t{3}},
               reinterpret_cast<const double *>(kept->data()), owner);
}

array to_points(sonabrik::pattern p) {
  erb_decimals(p);
  array a({static_cast<py::ssize_t>(sonabrik::pattern_points), py::ssize_t{3}});
  std::memcpy(a.mutable_data(), p.data(), sizeof p);
  return a;
}

// One of the ERB-number scale's functions over an array; a value that is
// not finite, or that gives a result that is not, is refused.
template <double (*fn)(double)>
array scale(const array &values, const char *name, const char *unit) {
  const auto in = view(values);
  array out(static_cast<py::ssize_t>(in.size()));
  double *o = out.mutable_data();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (!std::isfinite(in[i]))
      throw std::invalid_argument(std::string(name) + ": " + number_text(in[i]) + unit +
                                  " is not a finite number");
    o[i] = fn(in[i]);
    if (!std::isfinite(o[i]))
      throw std::invalid_argument(std::string(name) + ": " + number_text(in[i]) + unit +
                                  " lies outside the scale (the result would be " +
                                  number_text(o[i]) + ")");
  }
  return out;
}

} // namespace

PYBIND11_MODULE(_core, m) {
  m.doc() = "The library's computations; use the sonabrik package, not this module.";
  bind_sound(m);
  bind_over_time(m);

  // A stimulus of a batch that failed: args are its index (from 0) and the
  // library's message, which the Python layer words with the stimulus's
  // name.
  static py::exception<sonabrik::batch_error> batch_error(m, "BatchError", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const sonabrik::file_error &e) {
      PyErr_SetString(PyExc_OSError, e.what());
    } catch (const sonabrik::batch_error &e) {
      PyErr_SetObject(batch_error.ptr(), py::make_tuple(e.index(), e.message()).ptr());
    } catch (const sonabrik::error &e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });

  m.attr("version") = std::string(sonabrik::version());
  m.attr("max_components") = sonabrik::max_components;
  m.attr("pattern_points") = sonabrik::pattern_points;
  m.attr("lowest_frequency_hz") = sonabrik::lowest_frequency_hz;
  m.attr("highest_frequency_hz") = sonabrik::highest_frequency_hz;
  m.attr("third_octave_bands") = sonabrik::third_octave_bands;

  m.def("harmonics", [](double first, double last, double f0, double level, const array &remove,
                        const array &add) {
    const auto h = sonabrik::harmonics(first, last, f0, level, view(remove), view(add));
    return py::make_tuple(to_array(h.components.frequency_hz), to_array(h.components.level_db),
                          h.not_there);
  });

  m.def("white_band", [](double lo, double hi, double spectrum_level) {
    const auto w = sonabrik::white_band(lo, hi, spectrum_level);
    return py::make_tuple(to_array(w.components.frequency_hz), to_array(w.components.level_db),
                          w.power_warning, w.required_power_db, w.actual_power_db);
  });

  m.def("pink_band", [](double lo, double hi, double level, double ref) {
    const auto p = sonabrik::pink_band(lo, hi, level, ref);
    return py::make_tuple(to_array(p.components.frequency_hz), to_array(p.components.level_db),
                          p.overall_level_db);
  });

  m.def("third_octaves",
        [](const array &levels) { return stimulus(sonabrik::third_octaves(view(levels))); });
  m.def("third_octave_centre_hz", &sonabrik::third_octave_centre_hz);

  // Pools (frequency_hz, level_db) pairs in order.
  m.def("concat", [](const std::vector<std::pair<array, array>> &parts) {
    sonabrik::component_list all;
    for (const auto &[f, l] : parts) {
      const auto fs = view(f), ls = view(l);
      all = sonabrik::concat(
          all, sonabrik::component_list{{fs.begin(), fs.end()}, {ls.begin(), ls.end()}});
    }
    return stimulus(all);
  });

  m.def("read_eardrum", [](const std::string &path) {
    // The system would read the file named by the bytes before a NUL.
    if (path.find('\0') != std::string::npos)
      throw py::value_error("read_eardrum: embedded null byte in the path");
    const auto t = sonabrik::read_eardrum_file(path);
    return py::make_tuple(to_array(t.frequency_hz), to_array(t.correction_db));
  });

  // The pattern as a (372, 3) array of points.  A list within the capacity
  // goes through tones() first, which refuses a frequency or level that is
  // not finite; the capacity itself is the pattern's own check.
  m.def(
      "pattern",
      [](const array &frequency_hz, const array &level_db, const std::string &field,
         const std::optional<array> &eardrum_hz, const std::optional<array> &eardrum_db) {
        const sonabrik::field fld = sonabrik::parse_field(field);
        const auto table = eardrum(eardrum_hz, eardrum_db);
        const sonabrik::component_list c = components(frequency_hz, level_db);
        sonabrik::pattern p;
        {
          py::gil_scoped_release unlocked;
          p = sonabrik::excitation_pattern(c, fld, table);
        }
        return to_points(p);
      },
      py::arg("frequency_hz"), py::arg("level_db"), py::arg("field"), py::arg("eardrum_hz"),
      py::arg("eardrum_db"));

  // The patterns of many stimuli, (frequency_hz, level_db) pairs, computed
  // by the library on up to `jobs` threads while other Python threads run:
  // an (n, 372, 3) array.  Each stimulus is read from its arrays on the
  // thread that computes it.  The failure of a stimulus is a BatchError
  // with its index (from 0) and the library's message.
  m.def(
      "patterns",
      [](const py::list &stimuli, const std::string &field, const std::optional<array> &eardrum_hz,
         const std::optional<array> &eardrum_db, unsigned jobs) {
        const sonabrik::field fld = sonabrik::parse_field(field);
        const auto table = eardrum(eardrum_hz, eardrum_db);
        // The arrays, held here while the threads read them.
        std::vector<std::pair<array, array>> arrays;
        arrays.reserve(stimuli.size());
        for (const py::handle item : stimuli) {
          const auto pair = item.cast<py::tuple>();
          if (pair.size() != 2)
            throw std::invalid_argument("patterns: a stimulus is a pair of arrays");
          arrays.emplace_back(pair[0].cast<array>(), pair[1].cast<array>());
          view(arrays.back().first);
          view(arrays.back().second);
        }
        std::vector<sonabrik::pattern> patterns;
        {
          py::gil_scoped_release unlocked;
          patterns = sonabrik::excitation_patterns(
              arrays.size(),
              [&](std::size_t i) { return components(arrays[i].first, arrays[i].second); }, fld,
              table, jobs);
        }
        return to_points(std::move(patterns));
      },
      py::arg("stimuli"), py::arg("field"), py::arg("eardrum_hz"), py::arg("eardrum_db"),
      py::arg("jobs"));

  // The command's CSV of one pattern (names is None) or of a batch, one
  // name a pattern: a header, LF line ends, shortest round-trip numbers.
  m.def(
      "csv_text",
      [](const array &points, const std::optional<std::vector<std::string>> &names) {
        const std::size_t n = pattern_count(points, names ? 3 : 2);
        if (names && names->size() != n)
          throw std::invalid_argument("csv_text: as many names as patterns are needed");
        py::gil_scoped_release unlocked;
        if (!names)
          return sonabrik::pattern_header() + sonabrik::pattern_rows(pattern_at(points, 0));
        std::vector<std::string> parts(n);
        std::size_t size = 0;
        for (std::size_t k = 0; k < n; ++k) {
          parts[k] = sonabrik::pattern_rows(pattern_at(points, k), ',', &(*names)[k]);
          size += parts[k].size();
        }
        std::string text = sonabrik::pattern_header(',', true);
        text.reserve(text.size() + size);
        for (const std::string &part : parts) text += part;
        return text;
      },
      py::arg("points"), py::arg("names"));

  // The pattern document of the library (sonabrik/json.hpp), as
  // sonabrik-pattern writes it: one unnamed pattern, or a batch named.
  m.def(
      "json_text",
      [](const array &points, const std::string &field,
         const std::optional<std::vector<std::string>> &names) {
        const std::size_t n = pattern_count(points, names ? 3 : 2);
        if (names && names->size() != n)
          throw std::invalid_argument("json_text: as many names as patterns are needed");
        sonabrik::pattern_origin origin;
        origin.sound_field = sonabrik::parse_field(field);
        py::gil_scoped_release unlocked;
        std::string text = sonabrik::json_head();
        for (std::size_t k = 0; k < n; ++k) {
          std::optional<std::string_view> name;
          if (names) name = (*names)[k];
          text += sonabrik::json_pattern(pattern_at(points, k), name, origin, k == 0);
        }
        text += sonabrik::json_tail();
        return text;
      },
      py::arg("points"), py::arg("field"), py::arg("names"));

  // One chart of several patterns: (name, points) for each.
  m.def("svg_text", [](const std::vector<std::pair<std::string, array>> &series,
                       const std::string &axis, const std::string &title) {
    std::vector<sonabrik::chart_series> s;
    s.reserve(series.size());
    for (const auto &[name, points] : series) {
      pattern_count(points, 2);
      const auto p = pattern_at(points, 0);
      s.push_back({name, {p.begin(), p.end()}});
    }
    sonabrik::chart_options options;
    options.x_axis = sonabrik::parse_axis(axis);
    options.title = title;
    py::gil_scoped_release unlocked;
    return sonabrik::svg_chart(s, options);
  });

  // A chart's SVG document as PNG at dpi.
  m.def("png_bytes", [](const std::string &svg, double dpi) {
    std::string png;
    {
      py::gil_scoped_release unlocked;
      png = sonabrik::png_image(svg, dpi);
    }
    return py::bytes(png);
  });

  m.def("erb_number",
        [](const array &hz) { return scale<sonabrik::erb_number>(hz, "erb_number", " Hz"); });
  m.def("erb_frequency_hz", [](const array &erb) {
    return scale<sonabrik::erb_frequency_hz>(erb, "erb_frequency_hz", "");
  });
  m.def("erb_width_hz",
        [](const array &hz) { return scale<sonabrik::erb_width_hz>(hz, "erb_width_hz", " Hz"); });
}
