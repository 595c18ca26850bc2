// sonabrik._core's sound analysis: samples from NumPy arrays or a sound
// file analysed into one component list per channel, with the interpreter's
// lock released while the library works and Ctrl-C honoured between its
// blocks of samples (run_interruptible, interrupt.hpp).  The Python layer
// (sonabrik/_sound.py) checks the arguments and raises the warnings.
#include "interrupt.hpp"
#include "sonabrik/sonabrik.hpp"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>
#include <string>

namespace py = pybind11;

namespace {

using array = py::array_t<double, py::array::c_style | py::array::forcecast>;

// Copies the values into a new NumPy array that owns its memory, so the lists handed to Python
// stay valid once the analysis is destroyed. An empty vector gives an array of shape (0,). It
// creates a Python object, so the interpreter's lock must be held.
array to_array(const std::vector<double> &values) {
  array a(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), a.mutable_data());
  return a;
}

// The match is exact: "RMS" is refused just as an unknown word is. The level is passed on
// unchecked.
sonabrik::calibration calibration_of(const std::string &kind, double level_db) {
  if (kind == "rms") return {sonabrik::calibration::rms, level_db};
  if (kind == "full_scale") return {sonabrik::calibration::full_scale, level_db};
  throw sonabrik::error("the calibration is neither rms nor full_scale: " + kind);
}

// Fills in all that can be known before the work starts. The check is left to the callers, since
// it is bound to a stop flag that exists only while run_interruptible runs.
sonabrik::sound_options options_of(std::optional<int> channel, double start_s,
                                   std::optional<double> duration_s, double resolution_hz,
                                   const std::string &rms_channels, const std::string &rms_band) {
  sonabrik::sound_options o;
  const auto rule = sonabrik::rms_channels_rule_of(rms_channels);
  if (!rule)
    throw sonabrik::error("rms_channels is not one of loudest, pooled, each: " + rms_channels);
  o.rms_channels = *rule;
  const auto band = sonabrik::rms_band_rule_of(rms_band);
  if (!band) throw sonabrik::error("rms_band is neither whole nor analysed: " + rms_band);
  o.rms_band = *band;
  // An empty channel or duration is handed on as empty, so what it means is decided by the library
  // and not here.
  o.channel = channel;
  o.start_s = start_s;
  o.duration_s = duration_s;
  o.resolution_hz = resolution_hz;
  return o;
}

// (channels, info, warnings): channels a list of (channel, frequency_hz,
// level_db, rms_level_db, samples_at_full_scale, band_level_db).
py::tuple result(const sonabrik::sound_analysis &a) {
  py::list channels;
  for (const sonabrik::sound_channel &c : a.analysed)
    channels.append(py::make_tuple(c.channel, to_array(c.components.frequency_hz),
                                   to_array(c.components.level_db), c.rms_level_db,
                                   c.samples_at_full_scale, c.band_level_db));
  py::dict info;
  info["sample_rate_hz"] = a.sample_rate_hz;
  info["channels"] = a.channels;
  info["frame_length"] = a.frame_length;
  info["frames"] = a.frames;
  info["start_s"] = a.start_s;
  info["duration_s"] = a.duration_s;
  return py::make_tuple(channels, info, a.warnings);
}

} // namespace

void bind_sound(py::module_ &m) {
  // Called once, when the module is set up; Python sees a plain value, not a function.
  m.attr("has_sound_analysis") = sonabrik::has_sound_analysis();
  m.attr("default_sound_resolution_hz") = sonabrik::default_sound_resolution_hz;

  // samples: frames x channels, C order.
  m.def(
      "analyse_samples",
      [](const array &samples, double sample_rate_hz, const std::string &kind, double level_db,
         std::optional<int> channel, double start_s, std::optional<double> duration_s,
         double resolution_hz, const std::string &rms_channels, const std::string &rms_band) {
        // One channel must still come as two dimensions, (n, 1). pybind11 raises invalid_argument
        // as a ValueError.
        if (samples.ndim() != 2) throw std::invalid_argument("expected frames x channels");
        const auto channels = static_cast<int>(samples.shape(1));
        // A view, not a copy: shape (48000, 2) gives 96000 values, with channel c of frame k at 2
        // * k + c. It stays valid during the work because samples lives until this call returns,
        // and run_interruptible does not return or throw before its thread has ended.
        const std::span<const double> data(samples.data(),
                                           static_cast<std::size_t>(samples.size()));
        // The calibration and options are read before the thread starts, so a bad word is refused
        // without any analysis.
        const auto cal = calibration_of(kind, level_db);
        auto o = options_of(channel, start_s, duration_s, resolution_hz, rms_channels, rms_band);
        // Declared outside the work, which returns nothing, and filled through the reference. If a
        // signal handler raises, run_interruptible throws and whatever was stored here is dropped.
        sonabrik::sound_analysis a;
        // The work runs without the interpreter's lock, so it must not touch Python objects, only
        // the span and plain C++ values.
        sonabrik_py::run_interruptible([&](const sonabrik_py::stop_flag &stop) {
          // The function points at a flag local to run_interruptible, so o must not be used for
          // another analysis after that call.
          o.check = stop.check_function();
          a = sonabrik::analyse_samples(data, channels, sample_rate_hz, cal, o);
        });
        // The lock is held again here, as building the tuple needs.
        return result(a);
      },
      py::arg("samples"), py::arg("sample_rate_hz"), py::arg("kind"), py::arg("level_db"),
      py::arg("channel"), py::arg("start_s"), py::arg("duration_s"), py::arg("resolution_hz"),
      py::arg("rms_channels"), py::arg("rms_band"));

  m.def(
      "analyse_sound_file",
      [](const std::string &path, const std::string &kind, double level_db,
         std::optional<int> channel, double start_s, std::optional<double> duration_s,
         double resolution_hz, const std::string &rms_channels, const std::string &rms_band) {
        // The system would read the file named by the bytes before a NUL.
        if (path.find('\0') != std::string::npos)
          throw py::value_error("read_sound: embedded null byte in the path");
        const auto cal = calibration_of(kind, level_db);
        auto o = options_of(channel, start_s, duration_s, resolution_hz, rms_channels, rms_band);
        sonabrik::sound_analysis a;
        sonabrik_py::run_interruptible([&](const sonabrik_py::stop_flag &stop) {
          o.check = stop.check_function();
          // What the library throws here is rethrown on the calling thread, unless a signal
          // handler's error takes its place.
          a = sonabrik::analyse_sound_file(path, cal, o);
        });
        return result(a);
      },
      py::arg("path"), py::arg("kind"), py::arg("level_db"), py::arg("channel"), py::arg("start_s"),
      py::arg("duration_s"), py::arg("resolution_hz"), py::arg("rms_channels"),
      py::arg("rms_band"));
}
