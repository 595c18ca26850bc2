// What the module's pictures (a chart of patterns, a heat map of frames)
// take alike: the format and the resolution, the ranges as the command's
// texts read by its reader, and the picture handed back to Python.
#pragma once

#include "sonabrik/picture.hpp"

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

namespace sonabrik_py {

// The format ("svg", "png" or "pdf"); a resolution is only for a PNG.
inline sonabrik::picture_format picture_format_of(const std::string &format,
                                                  const std::optional<double> &dpi) {
  const auto f = sonabrik::parse_picture_format(format);
  if (!f)
    throw sonabrik::error("format " + sonabrik::quoted(format) + " is not one of svg, png, pdf");
  if (dpi && *f != sonabrik::picture_format::png)
    throw sonabrik::error("dpi: a PNG's resolution, only for a PNG");
  return *f;
}

// A range as the command's text LO:HI (none when not given), a refusal
// named by the Python argument.
inline std::optional<sonabrik::chart_range> range_of(const char *name,
                                                     const std::optional<std::string> &text) {
  if (!text) return std::nullopt;
  try {
    return sonabrik::parse_chart_range(*text);
  } catch (const sonabrik::error &e) {
    throw sonabrik::error(std::string(name) + ": " + e.what());
  }
}

// The picture for Python: an SVG document as text, an image as bytes.
inline pybind11::object picture_object(sonabrik::picture_format f, const std::string &bytes) {
  if (f == sonabrik::picture_format::svg) return pybind11::str(bytes);
  return pybind11::bytes(bytes);
}

} // namespace sonabrik_py
