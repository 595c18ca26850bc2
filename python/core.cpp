// sonabrik._core: the library's computations for the Python package.
//
// The package's Python layer checks the types and shapes of what it is
// given and hands over one-dimensional float64 arrays; everything that
// computes or formats a number happens here, on the library.  Library
// errors become ValueError (OSError for a file that cannot be opened or
// read at all), with the library's message.
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace py = pybind11;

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

std::optional<sonabrik::eardrum_table> eardrum(const std::optional<array> &frequency_hz,
                                               const std::optional<array> &correction_db) {
  if (!frequency_hz || !correction_db) return std::nullopt;
  return sonabrik::make_eardrum_table(view(*frequency_hz), view(*correction_db));
}

std::vector<sonabrik::pattern_point> points(const array &frequency_hz, const array &erb_number,
                                            const array &level_db) {
  const auto f = view(frequency_hz), e = view(erb_number), l = view(level_db);
  if (e.size() != f.size() || l.size() != f.size())
    throw std::invalid_argument("a pattern's three arrays differ in length");
  std::vector<sonabrik::pattern_point> p(f.size());
  for (std::size_t i = 0; i < f.size(); ++i) p[i] = {f[i], e[i], l[i]};
  return p;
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

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const sonabrik::file_error &e) {
      PyErr_SetString(PyExc_OSError, e.what());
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

  // The pattern as three arrays.  A list within the capacity goes through
  // tones() first, which refuses a frequency or level that is not finite;
  // the capacity itself is the pattern's own check.
  m.def(
      "pattern",
      [](const array &frequency_hz, const array &level_db, const std::string &field,
         const std::optional<array> &eardrum_hz, const std::optional<array> &eardrum_db) {
        const auto f = view(frequency_hz), l = view(level_db);
        const sonabrik::field fld = sonabrik::parse_field(field);
        const auto table = eardrum(eardrum_hz, eardrum_db);
        sonabrik::component_list c =
            f.size() <= sonabrik::max_components
                ? sonabrik::tones(f, l)
                : sonabrik::component_list{{f.begin(), f.end()}, {l.begin(), l.end()}};
        sonabrik::pattern p;
        {
          py::gil_scoped_release unlocked;
          p = sonabrik::excitation_pattern(c, fld, table);
        }
        array fo(sonabrik::pattern_points), eo(sonabrik::pattern_points),
            lo(sonabrik::pattern_points);
        double *fp = fo.mutable_data(), *ep = eo.mutable_data(), *lp = lo.mutable_data();
        for (std::size_t i = 0; i < p.size(); ++i) {
          fp[i] = p[i].frequency_hz;
          ep[i] = sonabrik::erb_decimal(p[i].erb_number);
          lp[i] = p[i].level_db;
        }
        return py::make_tuple(fo, eo, lo);
      },
      py::arg("frequency_hz"), py::arg("level_db"), py::arg("field"), py::arg("eardrum_hz"),
      py::arg("eardrum_db"));

  // The command's CSV of one pattern: a header, LF line ends, shortest
  // round-trip numbers.
  m.def("csv_text", [](const array &frequency_hz, const array &erb_number, const array &level_db) {
    return sonabrik::pattern_header() +
           sonabrik::pattern_rows(points(frequency_hz, erb_number, level_db));
  });

  // One chart of several patterns: (name, frequency_hz, erb_number,
  // level_db) for each.
  m.def("svg_text", [](const std::vector<std::tuple<std::string, array, array, array>> &series,
                       const std::string &axis, const std::string &title) {
    std::vector<sonabrik::chart_series> s;
    for (const auto &[name, f, e, l] : series) s.push_back({name, points(f, e, l)});
    sonabrik::chart_options options;
    options.x_axis = sonabrik::parse_axis(axis);
    options.title = title;
    return sonabrik::svg_chart(s, options);
  });

  m.def("erb_number",
        [](const array &hz) { return scale<sonabrik::erb_number>(hz, "erb_number", " Hz"); });
  m.def("erb_frequency_hz", [](const array &erb) {
    return scale<sonabrik::erb_frequency_hz>(erb, "erb_frequency_hz", "");
  });
  m.def("erb_width_hz",
        [](const array &hz) { return scale<sonabrik::erb_width_hz>(hz, "erb_width_hz", " Hz"); });
}
