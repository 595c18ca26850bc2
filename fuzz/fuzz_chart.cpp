// The chart alone, on any series and options: either refused with
// sonabrik::error or a whole SVG document with finite numbers and escaped
// text (any bytes in the title, names and axis titles), the same bytes each
// time.
//
// Input layout: a byte of flags (axis; which of the four limits are given),
// the four limits as 8-byte doubles, the title, the two axis titles, then
// series: a name and a count of points, each point three 8-byte doubles.
// Texts are a length byte and that many bytes.
#include "fuzz/checks.hpp"
#include "sonabrik/svg.hpp"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct reader {
  const std::uint8_t *data;
  std::size_t size;
  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  double number() {
    double v = 0;
    if (size < sizeof v) {
      size = 0;
      return v;
    }
    std::memcpy(&v, data, sizeof v);
    data += sizeof v, size -= sizeof v;
    return v;
  }
  std::string text() {
    std::size_t n = byte();
    if (n > size) n = size;
    std::string s(reinterpret_cast<const char *>(data), n);
    data += n, size -= n;
    return s;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  reader in{data, size};
  const std::uint8_t flags = in.byte();
  sonabrik::chart_options options;
  options.x_axis = flags % 3 == 0   ? sonabrik::axis::erb
                   : flags % 3 == 1 ? sonabrik::axis::linear
                                    : sonabrik::axis::log;
  std::optional<double> *limits[] = {&options.x_min, &options.x_max, &options.y_min,
                                     &options.y_max};
  for (int k = 0; k < 4; ++k) {
    const double v = in.number();
    if (flags & (8 << k)) *limits[k] = v;
  }
  options.title = in.text();
  options.x_label = in.text();
  options.y_label = in.text();
  std::vector<sonabrik::chart_series> series;
  while (in.size > 0 && series.size() < 8) {
    sonabrik::chart_series s;
    s.name = in.text();
    const std::size_t n = in.byte() + 1;
    for (std::size_t k = 0; k < n && in.size > 0; ++k) {
      const double f = in.number(), e = in.number(), l = in.number();
      s.points.push_back({f, e, l});
    }
    series.push_back(std::move(s));
  }
  std::string svg;
  try {
    svg = sonabrik::svg_chart(series, options);
  } catch (const sonabrik::error &) {
    return 0;
  }
  fuzzcheck::require(fuzzcheck::svg_ok(svg));
  fuzzcheck::require(sonabrik::svg_chart(series, options) == svg);
  return 0;
}
