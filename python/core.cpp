// sonabrik._core: the library's computations for the Python package.
//
// The package's Python layer checks the types and shapes of what it is
// given and hands over one-dimensional float64 arrays; everything that
// computes or formats a number happens here, on the library.  A pattern
// travels as a (372, 3) array of its points, many as (n, 372, 3), laid out
// as the library's patterns are.  The computations and the text output
// let the GIL go while they run; a batch of patterns runs through
// run_interruptible (interrupt.hpp), so that Ctrl-C stops it between
// stimuli.  Library errors become ValueError (OSError
// for a file that cannot be opened or read at all; BatchError, a
// ValueError, for a stimulus of a batch), with the library's message.
#include "interrupt.hpp"
#include "pictures.hpp"
#include "sonabrik/image.hpp"
#include "sonabrik/json.hpp"
#include "sonabrik/picture.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <charconv>
#include <cmath>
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
sonabrik::component_list components(std::span<const double> f, std::span<const double> l) {
  return f.size() <= sonabrik::max_components
             ? sonabrik::tones(f, l)
             : sonabrik::component_list{{f.begin(), f.end()}, {l.begin(), l.end()}};
}

sonabrik::component_list components(const array &frequency_hz, const array &level_db) {
  return components(view(frequency_hz), view(level_db));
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

// The grid every pattern of the library has: its points' frequencies and
// ERB numbers as the computation gives them (a pattern's, whatever its
// stimulus), and those ERB numbers as their decimals (1.8, 1.9, ...), as
// every delimited output writes them.
struct pattern_grid {
  sonabrik::pattern points;
  std::array<double, sonabrik::pattern_points> decimals;
};

const pattern_grid &grid() {
  static const pattern_grid g = [] {
    pattern_grid made;
    made.points = sonabrik::excitation_pattern(sonabrik::tones(std::array{1000.0}, std::array{0.0}),
                                               sonabrik::field::free);
    for (std::size_t k = 0; k < made.points.size(); ++k)
      made.decimals[k] = sonabrik::erb_decimal(made.points[k].erb_number);
    return made;
  }();
  return g;
}

// A pattern's points written into rows (372 of them), the ERB numbers as
// their decimals: the grid's from its table.
void write_points(const sonabrik::pattern &p, sonabrik::pattern_point *rows) {
  const pattern_grid &g = grid();
  for (std::size_t k = 0; k < p.size(); ++k) {
    const sonabrik::pattern_point &q = p[k];
    const double erb = q.erb_number == g.points[k].erb_number ? g.decimals[k]
                                                              : sonabrik::erb_decimal(q.erb_number);
    rows[k] = {q.frequency_hz, erb, q.level_db};
  }
}

array to_points(const sonabrik::pattern &p) {
  array a({static_cast<py::ssize_t>(sonabrik::pattern_points), py::ssize_t{3}});
  write_points(p, reinterpret_cast<sonabrik::pattern_point *>(a.mutable_data()));
  return a;
}

// A pattern's points as a chart draws them.  The package's arrays hold the
// grid's ERB numbers as their decimals (write_points); the command draws
// the computation's own, a few ulps away, and a point's place on the ERB
// axis may round to the other side of a hundredth of a pixel: each ERB
// number that is a grid point's decimal is drawn as that grid point's, so
// that a pattern's chart is the command's byte for byte.
std::vector<sonabrik::pattern_point> drawn_points(std::span<const sonabrik::pattern_point> p) {
  const pattern_grid &g = grid();
  std::vector<sonabrik::pattern_point> drawn(p.begin(), p.end());
  for (std::size_t k = 0; k < drawn.size() && k < g.points.size(); ++k)
    if (drawn[k].erb_number == g.decimals[k]) drawn[k].erb_number = g.points[k].erb_number;
  return drawn;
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
  // an (n, 372, 3) array.  The arrays are looked at here; then, the lock
  // released for the whole batch (run_interruptible, which stops it between
  // stimuli on Ctrl-C), each stimulus is read from its arrays, its pattern
  // computed and written into its rows of the array by the thread that
  // works it.  The failure of a stimulus is a BatchError with its index
  // (from 0) and the library's message.
  m.def(
      "patterns",
      [](const py::list &stimuli, const std::string &field, const std::optional<array> &eardrum_hz,
         const std::optional<array> &eardrum_db, unsigned jobs) {
        const sonabrik::field fld = sonabrik::parse_field(field);
        const auto table = eardrum(eardrum_hz, eardrum_db);
        const std::size_t n = stimuli.size();
        // The arrays, held here while the threads read them.
        std::vector<array> arrays;
        arrays.reserve(2 * n);
        std::vector<std::pair<std::span<const double>, std::span<const double>>> spans;
        spans.reserve(n);
        for (const py::handle item : stimuli) {
          const auto pair = item.cast<py::tuple>();
          if (pair.size() != 2)
            throw std::invalid_argument("patterns: a stimulus is a pair of arrays");
          arrays.push_back(pair[0].cast<array>());
          arrays.push_back(pair[1].cast<array>());
          spans.emplace_back(view(arrays[arrays.size() - 2]), view(arrays.back()));
        }
        array out({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(sonabrik::pattern_points),
                   py::ssize_t{3}});
        auto *rows = reinterpret_cast<sonabrik::pattern_point *>(out.mutable_data());
        if (n == 0) return out;
        grid(); // made here, not by the first threads to write a pattern
        sonabrik_py::run_interruptible([&](const sonabrik_py::stop_flag &stop) {
          // Every pattern lands in its own rows, so the window is the whole
          // batch: a long stimulus never holds the others back.
          sonabrik::batch_plan plan;
          plan.jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, n));
          plan.most_items = n;
          plan.io_threads = false;
          sonabrik::run_batch([&](std::size_t i) { return i < n; },
                              [&](std::size_t i) {
                                stop.check();
                                sonabrik::pattern p;
                                try {
                                  p = sonabrik::excitation_pattern(
                                      components(spans[i].first, spans[i].second), fld, table);
                                } catch (const sonabrik::error &e) {
                                  throw sonabrik::batch_error(i, e.what());
                                }
                                write_points(p, rows + i * sonabrik::pattern_points);
                              },
                              [](std::size_t) {}, plan);
        });
        return out;
      },
      py::arg("stimuli"), py::arg("field"), py::arg("eardrum_hz"), py::arg("eardrum_db"),
      py::arg("jobs"));

  // The command's CSV of one pattern (names is None) or of a batch, one
  // name a pattern (quoted where it needs it, csv_field): a header, LF line
  // ends, shortest round-trip numbers.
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
          const std::string name = sonabrik::csv_field((*names)[k]);
          parts[k] = sonabrik::pattern_rows(pattern_at(points, k), ',', &name);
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

  // One chart of several patterns, (name, points) for each, in a picture
  // format (svg, png, pdf): the SVG document's text, or the image's bytes,
  // those of sonabrik-pattern for the same options.  The ranges come as
  // the command's texts (LO:HI) and are read by its reader, None leaving
  // the library's choice; the sizes and the resolution are checked by the
  // library as it draws.
  m.def(
      "picture",
      [](const std::vector<std::pair<std::string, array>> &series, const std::string &format,
         std::optional<double> dpi, const std::string &axis, const std::string &title,
         const std::optional<std::string> &level_range,
         const std::optional<std::string> &frequency_range,
         const std::optional<std::string> &erb_range, const std::string &legend,
         const std::string &colours, double width, double height, const std::string &x_label,
         const std::string &y_label) -> py::object {
        std::vector<sonabrik::chart_series> s;
        s.reserve(series.size());
        for (const auto &[name, points] : series) {
          pattern_count(points, 2);
          s.push_back({name, drawn_points(pattern_at(points, 0))});
        }
        const auto picture = sonabrik_py::picture_format_of(format, dpi);
        sonabrik::chart_options o;
        o.x_axis = sonabrik::parse_axis(axis);
        o.title = title;
        o.x_label = x_label;
        o.y_label = y_label;
        o.legend = sonabrik::parse_legend(legend);
        o.colours = sonabrik::parse_colours(colours);
        o.width = width;
        o.height = height;
        sonabrik::set_chart_ranges(o, sonabrik_py::range_of("level_range", level_range),
                                   sonabrik_py::range_of("frequency_range", frequency_range),
                                   sonabrik_py::range_of("erb_range", erb_range));
        std::string bytes;
        {
          py::gil_scoped_release unlocked;
          bytes = sonabrik::picture_bytes(picture, s, o, dpi.value_or(sonabrik::default_dpi));
        }
        return sonabrik_py::picture_object(picture, bytes);
      },
      py::arg("series"), py::arg("format"), py::arg("dpi"), py::arg("axis"), py::arg("title"),
      py::arg("level_range"), py::arg("frequency_range"), py::arg("erb_range"), py::arg("legend"),
      py::arg("colours"), py::arg("width"), py::arg("height"), py::arg("x_label"),
      py::arg("y_label"));

  // The picture format an output file's name asks for by its extension
  // (.svg, .png, .pdf in any case), as the command tells it; None for any
  // other name.
  m.def("picture_format_of_name", [](const std::string &path) -> std::optional<std::string> {
    const auto f = sonabrik::picture_format_of_name(path);
    if (!f) return std::nullopt;
    switch (*f) {
    case sonabrik::picture_format::png:
      return "png";
    case sonabrik::picture_format::pdf:
      return "pdf";
    case sonabrik::picture_format::svg:
      break;
    }
    return "svg";
  });

  m.def("erb_number",
        [](const array &hz) { return scale<sonabrik::erb_number>(hz, "erb_number", " Hz"); });
  m.def("erb_frequency_hz", [](const array &erb) {
    return scale<sonabrik::erb_frequency_hz>(erb, "erb_frequency_hz", "");
  });
  m.def("erb_width_hz",
        [](const array &hz) { return scale<sonabrik::erb_width_hz>(hz, "erb_width_hz", " Hz"); });
}
