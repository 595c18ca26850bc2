// PNG and PDF of a chart: its SVG document read by librsvg and drawn onto a
// cairo image or PDF surface of the chart's size.  The document itself is
// svg.cpp's; nothing here lays anything out.
#include "sonabrik/image.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

#if SONABRIK_CHART_IMAGES
#include <cairo-pdf.h>
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>
#endif

namespace sonabrik {

namespace {

// Turns an SVG text into PNG or PDF bytes held in a string. Both paths read the document into a
// handle with its size, draw it through a scaled cairo context and collect what cairo writes
// through a callback that appends to the string. The PNG path also checks the resolution and the
// pixel sides first, and adds the resolution to the finished bytes. The libraries are reached
// through one shared table of function pointers, filled at first use. Without
// SONABRIK_CHART_IMAGES the same public functions exist, but those that make an image throw.
void check_dpi(double dpi) {
  if (!(dpi >= smallest_dpi && dpi <= largest_dpi))
    throw error("chart image: the resolution " + shortest_text(dpi) + " dpi is outside " +
                shortest_text(smallest_dpi) + " to " + shortest_text(largest_dpi));
}

#if SONABRIK_CHART_IMAGES

// The renderer's functions.  Its libraries are loaded when the first image
// is made, not when a program starts: with what they load in turn they are
// some fifty libraries, whose loading every run that draws no image would
// pay for (docs/performance.md).
struct renderer {
  // The types come from the headers through decltype, which evaluates nothing, so the program
  // needs no link to the libraries themselves.
  decltype(&rsvg_handle_new_from_data) new_from_data;
  decltype(&rsvg_handle_set_dpi) set_dpi;
  decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size;
  decltype(&rsvg_handle_render_document) render_document;
  decltype(&g_object_unref) object_unref;
  decltype(&g_error_free) error_free;
  decltype(&cairo_create) create;
  decltype(&cairo_destroy) destroy;
  decltype(&cairo_scale) scale;
  decltype(&cairo_status) status;
  decltype(&cairo_status_to_string) status_to_string;
  decltype(&cairo_image_surface_create) image_surface_create;
  decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
  decltype(&cairo_pdf_surface_set_metadata) pdf_surface_set_metadata;
  decltype(&cairo_surface_destroy) surface_destroy;
  decltype(&cairo_surface_finish) surface_finish;
  decltype(&cairo_surface_status) surface_status;
  decltype(&cairo_surface_write_to_png_stream) surface_write_to_png_stream;
};

[[noreturn]] void not_loaded(const std::string &what) {
  throw error("chart image: PNG and PDF need librsvg and cairo, which cannot be loaded: " + what);
}

void *library(const char *name) {
  // RTLD_NOW resolves the library's symbols here, so an incomplete installation fails at this call
  // and not in the middle of a drawing. RTLD_LOCAL keeps its symbols out of the global scope, so
  // they are looked up through the handle.
  void *h = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) {
    // dlerror clears its message when read, so it is called once and the result kept.
    const char *why = ::dlerror();
    not_loaded(why ? why : name);
  }
  return h;
}

// F is deduced from the member to be filled. The cast checks nothing, so the name passed must be
// that of the function the member was declared from.
template <class F>
void find(F &f, void *h, const char *name) {
  void *p = ::dlsym(h, name);
  if (p == nullptr) not_loaded(std::string(name) + " is missing");
  f = reinterpret_cast<F>(p);
}

renderer load() {
  // The libraries stay loaded for the rest of the process.
  void *const rsvg = library("librsvg-2.so.2");
  void *const cairo = library("libcairo.so.2");
  void *const gobject = library("libgobject-2.0.so.0");
  void *const glib = library("libglib-2.0.so.0");
  // Each member is either filled below or its lookup throws, so a returned table has no null
  // pointer. A new member needs its own find line.
  renderer r{};
  find(r.new_from_data, rsvg, "rsvg_handle_new_from_data");
  find(r.set_dpi, rsvg, "rsvg_handle_set_dpi");
  find(r.intrinsic_size, rsvg, "rsvg_handle_get_intrinsic_size_in_pixels");
  find(r.render_document, rsvg, "rsvg_handle_render_document");
  find(r.object_unref, gobject, "g_object_unref");
  find(r.error_free, glib, "g_error_free");
  find(r.create, cairo, "cairo_create");
  find(r.destroy, cairo, "cairo_destroy");
  find(r.scale, cairo, "cairo_scale");
  find(r.status, cairo, "cairo_status");
  find(r.status_to_string, cairo, "cairo_status_to_string");
  find(r.image_surface_create, cairo, "cairo_image_surface_create");
  find(r.pdf_surface_create_for_stream, cairo, "cairo_pdf_surface_create_for_stream");
  find(r.pdf_surface_set_metadata, cairo, "cairo_pdf_surface_set_metadata");
  find(r.surface_destroy, cairo, "cairo_surface_destroy");
  find(r.surface_finish, cairo, "cairo_surface_finish");
  find(r.surface_status, cairo, "cairo_surface_status");
  find(r.surface_write_to_png_stream, cairo, "cairo_surface_write_to_png_stream");
  return r;
}

// Loaded at the first call that succeeds; a call that fails throws, and
// the next one tries again.
const renderer &lib() {
  static const renderer r = load();
  return r;
}

// The chart's document, read; its size in chart pixels.
struct document {
  // The initialiser calls lib(), so making a document is what first loads the libraries. The
  // deleter takes void * because g_object_unref does.
  std::unique_ptr<RsvgHandle, void (*)(void *)> handle{nullptr, lib().object_unref};
  double width = 0, height = 0;
};

document read(std::string_view svg) {
  document d;
  GError *e = nullptr;
  d.handle.reset(lib().new_from_data(reinterpret_cast<const guint8 *>(svg.data()), svg.size(), &e));
  if (!d.handle) {
    // The message belongs to the GError, so it is copied before the error is freed.
    const std::string why = e ? e->message : "unknown error";
    if (e) lib().error_free(e);
    throw error("chart image: the SVG document cannot be read: " + why);
  }
  // Set before the size is asked for, since lengths in physical units become pixels through this
  // resolution.
  lib().set_dpi(d.handle.get(), default_dpi);
  if (!lib().intrinsic_size(d.handle.get(), &d.width, &d.height) ||
      !(d.width >= 1 && d.height >= 1))
    throw error("chart image: the SVG document has no size in pixels");
  return d;
}

void draw(const document &d, cairo_t *cr) {
  // The viewport is the document's own size, so one unit is one chart pixel; the caller's scale on
  // the context decides the size of the output.
  const RsvgRectangle viewport{0, 0, d.width, d.height};
  GError *e = nullptr;
  if (!lib().render_document(d.handle.get(), cr, &viewport, &e)) {
    const std::string why = e ? e->message : "unknown error";
    if (e) lib().error_free(e);
    throw error("chart image: the SVG document cannot be drawn: " + why);
  }
}

// The closure is the std::string to fill, which must outlive every write of the surface it was
// given to.
cairo_status_t append(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

using surface_ptr = std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t *)>;
using context_ptr = std::unique_ptr<cairo_t, void (*)(cairo_t *)>;

void check(cairo_status_t status, const char *what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw error(std::string("chart image: ") + what + ": " + lib().status_to_string(status));
}

// CRC-32 of PNG chunks (ISO 3309, as the PNG standard gives it).
std::uint32_t crc32(std::string_view bytes) {
  // Built once: entry n is byte n after eight steps of the bitwise division. Entry 128 shifts down
  // to 1 in seven steps, and the eighth gives 0xEDB88320.
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char b : bytes) c = table[(c ^ static_cast<std::uint8_t>(b)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

// Most significant byte first, as PNG stores its integers: 3780 is written as 00 00 0E C4.
void put32(std::string &out, std::uint32_t v) {
  for (const int shift : {24, 16, 8, 0}) out += static_cast<char>((v >> shift) & 0xFF);
}

// The pHYs chunk (pixels per metre, both ways) after the header chunk,
// which cairo writes first: 8 bytes of signature, 25 of IHDR.
std::string with_resolution(std::string png, double dpi) {
  constexpr std::size_t after_header = 8 + 25;
  // The chunk's type stands at 12, after the signature and a length of 4 bytes. The size is tested
  // first because compare throws when its position is past the end.
  if (png.size() < after_header || png.compare(12, 4, "IHDR") != 0)
    throw error("chart image: cairo wrote no PNG header");
  // An inch is 0.0254 m: 96 dpi gives 3779.53, stored as 3780.
  const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  std::string body = "pHYs";
  put32(body, per_metre);
  put32(body, per_metre);
  body += '\x01'; // the unit is the metre
  std::string chunk;
  // The length counts the data alone, 4 + 4 + 1 bytes, while the CRC below covers the type as
  // well, which is why body starts with it.
  put32(chunk, 9);
  chunk += body;
  put32(chunk, crc32(body));
  png.insert(after_header, chunk);
  return png;
}

#endif

} // namespace

// Rounded up so that a part of a pixel still gets a whole one; the 1e-9 keeps rounding noise just
// above a whole number from adding another.
double image_side(double chart_side, double dpi) {
  return std::ceil(chart_side * dpi / default_dpi - 1e-9);
}

#if SONABRIK_CHART_IMAGES

bool chart_images_available() {
  return true;
}

std::string png_image(std::string_view svg, double dpi) {
  check_dpi(dpi);
  const document d = read(svg);
  const double w = image_side(d.width, dpi), h = image_side(d.height, dpi);
  // Compared as doubles, before the casts to int below, which are undefined for values an int
  // cannot hold.
  if (w > largest_image_side || h > largest_image_side)
    throw error("chart image: " + shortest_text(w) + " by " + shortest_text(h) + " pixels at " +
                shortest_text(dpi) + " dpi is beyond the " + shortest_text(largest_image_side) +
                " pixels a side an image takes");
  surface_ptr surface(
      lib().image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h)),
      lib().surface_destroy);
  // On failure cairo returns a surface in an error state, not a null pointer, so the status is
  // what tells.
  check(lib().surface_status(surface.get()), "no image surface");
  {
    context_ptr cr(lib().create(surface.get()), lib().destroy);
    // The scale is the exact ratio, not w over the width, so both directions scale alike and the
    // rounding up only leaves less than a pixel free at the right and bottom.
    lib().scale(cr.get(), dpi / default_dpi, dpi / default_dpi);
    draw(d, cr.get());
    // draw throws on what librsvg reports; cairo keeps its own errors in the context, so they are
    // asked for before it goes.
    check(lib().status(cr.get()), "drawing failed");
  }
  std::string png;
  check(lib().surface_write_to_png_stream(surface.get(), append, &png), "no PNG");
  return with_resolution(std::move(png), dpi);
}

std::string pdf_image(std::string_view svg) {
  const document d = read(svg);
  // Declared outside the block so that it outlives the surface, which writes into it until it is
  // finished.
  std::string pdf;
  {
    // cairo measures PDF pages in points, 72 to the inch, so the page keeps the chart's physical
    // size and needs no resolution from the caller.
    constexpr double points_per_pixel = 72.0 / default_dpi;
    surface_ptr surface(lib().pdf_surface_create_for_stream(
                            append, &pdf, d.width * points_per_pixel, d.height * points_per_pixel),
                        lib().surface_destroy);
    check(lib().surface_status(surface.get()), "no PDF surface");
    // No date: the same chart gives the same bytes.
    lib().pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, "");
    {
      context_ptr cr(lib().create(surface.get()), lib().destroy);
      lib().scale(cr.get(), points_per_pixel, points_per_pixel);
      draw(d, cr.get());
      check(lib().status(cr.get()), "drawing failed");
    }
    // Finishing writes out the rest of the file. Done explicitly, while the surface still exists,
    // so that a failure can be read from its status.
    lib().surface_finish(surface.get());
    check(lib().surface_status(surface.get()), "the PDF cannot be finished");
  }
  return pdf;
}

#else

namespace {
[[noreturn]] void left_out(const char *what) {
  throw error(std::string("chart image: ") + what +
              " was left out of this build (librsvg and cairo were not found when it was "
              "configured)");
}
} // namespace

bool chart_images_available() {
  return false;
}

std::string png_image(std::string_view, double dpi) {
  // Checked here too, so a resolution out of range gives the same error in either build.
  check_dpi(dpi);
  left_out("PNG");
}

std::string pdf_image(std::string_view) {
  left_out("PDF");
}

#endif

} // namespace sonabrik
