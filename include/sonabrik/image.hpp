// Charts as PNG and PDF: the SVG document of svg_chart rendered by librsvg
// onto a cairo surface.  librsvg and cairo are loaded when the first image
// is made, not when the library is; a build configured without their
// development files keeps the functions, which then say that PNG and PDF
// were left out.
#pragma once

#include "sonabrik/sonabrik.hpp"

#include <string>
#include <string_view>

namespace sonabrik {

// Whether this build renders PNG and PDF.
bool chart_images_available();

// The resolutions a PNG takes, in dots per inch: at 96 a chart pixel is an
// image pixel.  The image holds at most largest_image_side pixels across
// and down.
inline constexpr double smallest_dpi = 10, largest_dpi = 2400, default_dpi = 96;
inline constexpr double largest_image_side = 20000;

// The image's size in pixels for a chart of `width` by `height` at `dpi`:
// the chart's size scaled by dpi / 96, rounded up.
double image_side(double chart_side, double dpi);

// The document as a PNG of 8-bit RGBA at `dpi`, its physical size (pHYs)
// set to match, so that a chart of 800 pixels at 300 dpi is 800 / 96 inches
// wide in any program.  Throws sonabrik::error for a resolution outside the
// limits, an image beyond largest_image_side, a document librsvg cannot
// read, or a build without the renderer.
std::string png_image(std::string_view svg, double dpi = default_dpi);

// The document as a one-page PDF of the chart's size (a chart pixel is
// 0.75 pt), text and lines as vectors.  The same document gives the same
// bytes.  Throws as png_image.
std::string pdf_image(std::string_view svg);

} // namespace sonabrik
