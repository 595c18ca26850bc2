// sonabrik._core's excitation over time: a sound's patterns frame by frame,
// from a NumPy array or a sound file, and their heat map as a picture.  The frames are
// computed on the library's threads through run_interruptible
// (interrupt.hpp): Ctrl-C (or any handler that raises) stops the frames
// that are left and raises in Python.  The Python layer
// (sonabrik/_over_time.py) checks the arguments and raises the warnings.
#include "interrupt.hpp"
#include "pictures.hpp"
#include "sonabrik/sonabrik.hpp"
#include "sonabrik/svg.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>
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

// A vector handed to NumPy as it is: the array keeps it alive.
template <class T, class AS = T>
py::array_t<AS> owned(std::vector<T> &&values, std::vector<py::ssize_t> shape) {
  static_assert(sizeof(T) == sizeof(AS));
  auto *kept = new std::vector<T>(std::move(values));
  py::capsule owner(kept, [](void *v) { delete static_cast<std::vector<T> *>(v); });
  return py::array_t<AS>(std::move(shape), reinterpret_cast<const AS *>(kept->data()), owner);
}

// A sound's frames as the stream gives them.
struct frames {
  sonabrik::over_time_grid grid;
  std::vector<double> time_s, level_db, frequency_hz, erb_number;
  std::vector<unsigned char> silent;
  std::vector<std::string> warnings;
};

// The frames room is made for at the start (4096 frames: 12 MiB of levels).
constexpr std::size_t RESERVED_FRAMES = 4096;

// Runs stream(check, begin, give) through run_interruptible and collects its
// frames; check is the library's check of the options, which stops the
// frames once a signal handler raised.
template <class STREAM>
std::unique_ptr<frames> collect(STREAM stream) {
  auto out = std::make_unique<frames>();
  sonabrik_py::run_interruptible([&](const sonabrik_py::stop_flag &stop) {
    const auto begin = [&](const sonabrik::over_time_grid &g) {
      out->grid = g;
      // A file's count of frames is what its header claims until the
      // frames are read: room for more grows with the frames given.
      const std::size_t room = std::min<std::size_t>(g.frames, RESERVED_FRAMES);
      out->time_s.reserve(room);
      out->silent.reserve(room);
      out->level_db.reserve(room * sonabrik::pattern_points);
    };
    const auto give = [&](std::size_t k, bool silent, const sonabrik::pattern &p) {
      stop.check();
      if (out->frequency_hz.empty())
        for (const sonabrik::pattern_point &q : p) {
          out->frequency_hz.push_back(q.frequency_hz);
          out->erb_number.push_back(sonabrik::erb_decimal(q.erb_number));
        }
      out->time_s.push_back(out->grid.time_s(k));
      out->silent.push_back(silent ? 1 : 0);
      for (const sonabrik::pattern_point &q : p) out->level_db.push_back(q.level_db);
    };
    out->warnings = stream(stop.check_function(), begin, give);
  });
  return out;
}

py::tuple result(std::unique_ptr<frames> f) {
  const sonabrik::over_time_grid &g = f->grid;
  py::dict grid;
  grid["sample_rate_hz"] = g.sample_rate_hz;
  grid["channels"] = g.channels;
  grid["channel"] = g.channel;
  grid["frame_length"] = g.frame_length;
  grid["hop"] = g.hop;
  grid["frames"] = g.frames;
  grid["frame_s"] = g.frame_s();
  grid["hop_s"] = g.hop_s();
  grid["start_s"] = g.start_s;
  grid["duration_s"] = g.duration_s;
  grid["rms_level_db"] = g.rms_level_db;
  grid["band_level_db"] = g.band_level_db;
  const auto n = static_cast<py::ssize_t>(f->time_s.size());
  const auto points = static_cast<py::ssize_t>(sonabrik::pattern_points);
  return py::make_tuple(
      grid, owned(std::move(f->time_s), {n}), owned<unsigned char, bool>(std::move(f->silent), {n}),
      owned(std::move(f->level_db), {n, points}), owned(std::move(f->frequency_hz), {points}),
      owned(std::move(f->erb_number), {points}), f->warnings);
}

sonabrik::calibration calibration_of(const std::string &kind, double level_db) {
  if (kind == "rms") return {sonabrik::calibration::rms, level_db};
  if (kind == "full_scale") return {sonabrik::calibration::full_scale, level_db};
  throw sonabrik::error("the calibration is neither rms nor full_scale: " + kind);
}

sonabrik::over_time_options options_of(std::optional<int> channel, double start_s,
                                       std::optional<double> duration_s, double frame_s,
                                       double hop_s, const std::string &rms_band,
                                       const std::string &field,
                                       const std::optional<array> &eardrum_hz,
                                       const std::optional<array> &eardrum_db, unsigned jobs) {
  sonabrik::over_time_options o;
  const auto band = sonabrik::rms_band_rule_of(rms_band);
  if (!band) throw sonabrik::error("rms_band is neither whole nor analysed: " + rms_band);
  o.rms_band = *band;
  o.channel = channel;
  o.start_s = start_s;
  o.duration_s = duration_s;
  o.frame_s = frame_s;
  o.hop_s = hop_s;
  o.sound_field = sonabrik::parse_field(field);
  if (eardrum_hz && eardrum_db)
    o.eardrum = sonabrik::make_eardrum_table(view(*eardrum_hz), view(*eardrum_db));
  o.jobs = jobs;
  return o;
}

} // namespace

void bind_over_time(py::module_ &m) {
  m.attr("default_frame_s") = sonabrik::default_frame_s;
  m.attr("default_hop_s") = sonabrik::default_hop_s;

  // (grid, time_s, silent, level_db, frequency_hz, erb_number, warnings):
  // grid a dict of the layout, level_db (frames, 372), the ERB numbers as
  // the grid's decimals.  samples: frames x channels, C order.
  m.def(
      "over_time_samples",
      [](const array &samples, double sample_rate_hz, const std::string &kind, double level_db,
         std::optional<int> channel, double start_s, std::optional<double> duration_s,
         double frame_s, double hop_s, const std::string &rms_band, const std::string &field,
         const std::optional<array> &eardrum_hz, const std::optional<array> &eardrum_db,
         unsigned jobs) {
        if (samples.ndim() != 2) throw std::invalid_argument("expected frames x channels");
        const auto channels = static_cast<int>(samples.shape(1));
        const std::span<const double> data(samples.data(),
                                           static_cast<std::size_t>(samples.size()));
        const auto cal = calibration_of(kind, level_db);
        auto o = options_of(channel, start_s, duration_s, frame_s, hop_s, rms_band, field,
                            eardrum_hz, eardrum_db, jobs);
        return result(collect([&](auto check, const auto &begin, const auto &give) {
          o.check = std::move(check);
          return sonabrik::stream_over_time_samples(data, channels, sample_rate_hz, cal, o, begin,
                                                    give);
        }));
      },
      py::arg("samples"), py::arg("sample_rate_hz"), py::arg("kind"), py::arg("level_db"),
      py::arg("channel"), py::arg("start_s"), py::arg("duration_s"), py::arg("frame_s"),
      py::arg("hop_s"), py::arg("rms_band"), py::arg("field"), py::arg("eardrum_hz"),
      py::arg("eardrum_db"), py::arg("jobs"));

  m.def(
      "over_time_file",
      [](const std::string &path, const std::string &kind, double level_db,
         std::optional<int> channel, double start_s, std::optional<double> duration_s,
         double frame_s, double hop_s, const std::string &rms_band, const std::string &field,
         const std::optional<array> &eardrum_hz, const std::optional<array> &eardrum_db,
         unsigned jobs) {
        // The system would open the file named by the bytes before a NUL.
        if (path.find('\0') != std::string::npos)
          throw py::value_error("excitation_over_time: embedded null byte in the path");
        const auto cal = calibration_of(kind, level_db);
        auto o = options_of(channel, start_s, duration_s, frame_s, hop_s, rms_band, field,
                            eardrum_hz, eardrum_db, jobs);
        return result(collect([&](auto check, const auto &begin, const auto &give) {
          o.check = std::move(check);
          return sonabrik::stream_over_time_file(path, cal, o, begin, give);
        }));
      },
      py::arg("path"), py::arg("kind"), py::arg("level_db"), py::arg("channel"), py::arg("start_s"),
      py::arg("duration_s"), py::arg("frame_s"), py::arg("hop_s"), py::arg("rms_band"),
      py::arg("field"), py::arg("eardrum_hz"), py::arg("eardrum_db"), py::arg("jobs"));

  // The heat map of the frames in a picture format (svg, png, pdf): the SVG
  // document's text, or the image's bytes, those of sonabrik-pattern
  // --over-time for the same options.  The ranges come as the command's
  // texts (LO:HI), read by its reader, None leaving the library's choice;
  // the sizes and the resolution are checked by the library as it draws.
  // The lock is released while it draws.
  m.def(
      "heatmap_picture",
      [](const array &time_s, const array &erb_number, const array &frequency_hz,
         const array &level_db, const std::string &format, std::optional<double> dpi,
         const std::string &axis, const std::string &title,
         const std::optional<std::string> &level_range,
         const std::optional<std::string> &frequency_range,
         const std::optional<std::string> &erb_range, const std::optional<std::string> &time_range,
         double width, double height, const std::string &x_label, const std::string &y_label,
         const std::string &level_label) -> py::object {
        sonabrik::heatmap_data d;
        const auto t = view(time_s), e = view(erb_number), f = view(frequency_hz);
        d.time_s.assign(t.begin(), t.end());
        d.erb_number.assign(e.begin(), e.end());
        d.frequency_hz.assign(f.begin(), f.end());
        d.level_db.assign(level_db.data(), level_db.data() + level_db.size());
        const auto picture = sonabrik_py::picture_format_of(format, dpi);
        sonabrik::heatmap_options o;
        o.y_axis = sonabrik::parse_axis(axis);
        o.title = title;
        o.x_label = x_label;
        o.y_label = y_label;
        o.level_label = level_label;
        o.width = width;
        o.height = height;
        sonabrik::set_heatmap_ranges(o, sonabrik_py::range_of("level_range", level_range),
                                     sonabrik_py::range_of("frequency_range", frequency_range),
                                     sonabrik_py::range_of("erb_range", erb_range),
                                     sonabrik_py::range_of("time_range", time_range));
        std::string bytes;
        {
          py::gil_scoped_release unlocked;
          bytes = sonabrik::picture_bytes(picture, d, o, dpi.value_or(sonabrik::default_dpi));
        }
        return sonabrik_py::picture_object(picture, bytes);
      },
      py::arg("time_s"), py::arg("erb_number"), py::arg("frequency_hz"), py::arg("level_db"),
      py::arg("format"), py::arg("dpi"), py::arg("axis"), py::arg("title"), py::arg("level_range"),
      py::arg("frequency_range"), py::arg("erb_range"), py::arg("time_range"), py::arg("width"),
      py::arg("height"), py::arg("x_label"), py::arg("y_label"), py::arg("level_label"));
}
