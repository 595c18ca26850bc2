/*
 * Checks a drawn chart by running outside programs and by reading its text. The text readers cut
 * elements out of the SVG by plain string search, and read_geometry uses them to turn the printed
 * axis numbers into a scale. render runs rsvg-convert through run_tool, reads the PNG back from a
 * temporary file and decodes it to pixels over white. The pixel checks take that picture, the
 * geometry and the zoom used for rendering; the zoom must be the same in both, since it converts
 * chart units to image pixels. Failures to read or render are thrown as std::runtime_error, while
 * misplaced points are returned as text.
 */
#include "tests/svg/picture.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifdef SONABRIK_TESTS_ZLIB
#include <zlib.h>
#endif

namespace picture {

namespace {

// Tries each directory of PATH in turn, with a short default when PATH is unset. Empty entries are
// skipped, so the current directory is not searched by way of them.
bool on_path(const std::string &tool) {
  const char *path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && ::access((dir + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// A file that cannot be opened gives an empty string, not an error; render relies on the tool's
// status to tell the difference.
std::string read_all(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Big-endian, as PNG stores its numbers. Each byte goes through uint8_t first, because a negative
// char would spread its sign over the higher bits. The caller must ensure that at + 3 lies inside
// s.
std::uint32_t be32(const std::string &s, std::size_t at) {
  return (std::uint32_t(std::uint8_t(s[at])) << 24) |
         (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint32_t(std::uint8_t(s[at + 3]));
}

// The neighbour (a left, b above, c above left) closest to a + b - c. Ties go to a, then b, then
// c, and the order matters, since the encoder chose the same way. With a = 10, b = 20, c = 12 the
// estimate is 18, the distances are 8, 2 and 6, and the result is 20.
int paeth(int a, int b, int c) {
  const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// A PNG of 8-bit RGB or RGBA, not interlaced: the kinds rsvg-convert writes.
image decode_png(const std::string &png) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    throw std::runtime_error("not a PNG file");
  std::size_t at = 8;
  std::uint32_t width = 0, height = 0;
  int channels = 0;
  std::string idat;
  // A chunk is 4 bytes of length, 4 of type, the data and 4 of checksum: 12 bytes besides the
  // data. The checksum is stepped over, not compared.
  while (at + 12 <= png.size()) {
    const std::uint32_t length = be32(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) throw std::runtime_error("PNG chunk cut short");
    const std::string data = png.substr(at + 8, length);
    if (type == "IHDR") {
      width = be32(data, 0);
      height = be32(data, 4);
      const int depth = std::uint8_t(data[8]), colour = std::uint8_t(data[9]);
      if (depth != 8 || (colour != 2 && colour != 6) || data[12] != 0)
        throw std::runtime_error("PNG of a kind this decoder does not read");
      channels = colour == 6 ? 4 : 3;
    } else if (type == "IDAT") {
      // The image data may be split over several IDAT chunks that form one zlib stream, so they
      // are joined before inflating.
      idat += data;
    } else if (type == "IEND") {
      break;
    }
    at += 12 + length;
  }
  // channels is set only by an accepted IHDR, so zero here means that none was seen.
  if (channels == 0) throw std::runtime_error("PNG without a header");
  const std::size_t stride = std::size_t{width} * channels;
  // Each row is preceded by one byte naming its filter: 1600 RGBA pixels take 6400 bytes of
  // samples and 6401 in raw.
  std::vector<std::uint8_t> raw(std::size_t{height} * (stride + 1));
#ifdef SONABRIK_TESTS_ZLIB
  // Holds the buffer's capacity on entry and the number of bytes written on return; the comparison
  // below thus also refuses data that inflate to less than the image.
  uLongf raw_size = raw.size();
  if (::uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef *>(idat.data()),
                   idat.size()) != Z_OK ||
      raw_size != raw.size())
    throw std::runtime_error("PNG data do not inflate to the image's size");
#else
  throw std::runtime_error("built without zlib");
#endif
  image im;
  im.width = static_cast<int>(width);
  im.height = static_cast<int>(height);
  // The row above the first one counts as zeros. Both buffers hold reconstructed bytes, which is
  // what the filters refer to, not the filtered bytes in raw.
  std::vector<std::uint8_t> previous(stride, 0), row(stride);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t *line = raw.data() + y * (stride + 1);
    const int filter = line[0];
    for (std::size_t i = 0; i < stride; ++i) {
      // The neighbours are the same channel of the pixel to the left, hence a distance of
      // `channels` bytes; in the first pixel they count as 0.
      const int a = i >= std::size_t(channels) ? row[i - channels] : 0;
      const int b = previous[i];
      const int c = i >= std::size_t(channels) ? previous[i - channels] : 0;
      const int x = line[1 + i];
      const int v = filter == 0   ? x
                    : filter == 1 ? x + a
                    : filter == 2 ? x + b
                    : filter == 3 ? x + (a + b) / 2
                    : filter == 4 ? x + paeth(a, b, c)
                                  : throw std::runtime_error("unknown PNG filter");
      // Filters work modulo 256: 200 + 100 = 300 is stored as 44.
      row[i] = static_cast<std::uint8_t>(v & 0xFF);
    }
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t *p = row.data() + x * channels;
      const int alpha = channels == 4 ? p[3] : 255;
      // Blends with a white background: alpha 0 gives 255 whatever v is, alpha 255 gives v, and
      // black at alpha 128 gives 127.
      auto over_white = [&](int v) {
        return static_cast<std::uint8_t>((v * alpha + 255 * (255 - alpha)) / 255);
      };
      im.pixels.push_back({over_white(p[0]), over_white(p[1]), over_white(p[2])});
    }
    // The finished row becomes the one above. The old bytes left in row do no harm, as each is
    // overwritten before it is read.
    previous.swap(row);
  }
  return im;
}

// The chart prints U+2212 for a minus sign, which std::stod does not accept, so a leading one is
// replaced by a hyphen.
double number(std::string s) {
  const std::string minus = "\xE2\x88\x92";
  if (s.compare(0, minus.size(), minus) == 0) s.replace(0, minus.size(), "-");
  return std::stod(s);
}

// Pairs each printed number with the position of its text along the axis. At least two are
// required because x_of and y_of interpolate between the first and the last.
std::vector<tick> numbered_ticks(const std::string &svg, const std::string &group, bool x) {
  std::vector<tick> ticks;
  for (const auto &t : group_texts(svg, group))
    // The numbers of the level axis stand 4 below their tick.
    ticks.push_back({number(t.content), x ? t.x : t.y - 4});
  if (ticks.size() < 2) throw std::runtime_error("fewer than two numbered ticks in " + group);
  return ticks;
}

} // namespace

// Searches only up to the first '>' after start, or to the end of the text if there is none, so
// callers may pass an element already cut before its '>'. The leading space in the search keeps
// "x" from matching the end of "rx"; the 3 added to the name's length covers that space, the
// equals sign and the quote.
std::string attribute(const std::string &svg, const std::string &start, const std::string &name) {
  const auto from = svg.find(start);
  if (from == std::string::npos) throw std::runtime_error("no element " + start);
  const auto end = svg.find('>', from);
  const std::string element = svg.substr(from, end - from);
  const auto at = element.find(" " + name + "=\"");
  if (at == std::string::npos) throw std::runtime_error(start + " without " + name);
  const auto value = at + name.size() + 3;
  return element.substr(value, element.find('"', value) - value);
}

// The group is taken to end at the first "</g>", so it must not hold nested groups. When no
// further text is found, find returns npos, which is not below `to`, and the loop ends.
std::vector<text_item> group_texts(const std::string &svg, const std::string &id) {
  const auto from = svg.find("<g id=\"" + id + "\"");
  if (from == std::string::npos) throw std::runtime_error("no group " + id);
  const auto to = svg.find("</g>", from);
  std::vector<text_item> items;
  for (auto at = svg.find("<text ", from); at < to; at = svg.find("<text ", at + 1)) {
    const auto open_end = svg.find('>', at);
    const std::string element = svg.substr(at, open_end - at);
    const auto close = svg.find("</text>", open_end);
    items.push_back({std::stod(attribute(element, "<text", "x")),
                     std::stod(attribute(element, "<text", "y")),
                     svg.substr(open_end + 1, close - open_end - 1)});
  }
  return items;
}

std::vector<std::string> group_contents(const std::string &svg, const std::string &id) {
  std::vector<std::string> out;
  for (const auto &t : group_texts(svg, id)) out.push_back(t.content);
  return out;
}

// Expects "x,y" pairs separated by blanks, and reads the first polyline of the whole document.
std::vector<std::pair<double, double>> first_curve_points(const std::string &svg) {
  std::istringstream in(attribute(svg, "<polyline", "points"));
  std::vector<std::pair<double, double>> points;
  for (std::string xy; in >> xy;)
    points.push_back(
        {std::stod(xy.substr(0, xy.find(','))), std::stod(xy.substr(xy.find(',') + 1))});
  return points;
}

std::vector<drawn_line> group_polylines(const std::string &svg, const std::string &id) {
  const auto from = svg.find("<g id=\"" + id + "\"");
  if (from == std::string::npos) throw std::runtime_error("no group " + id);
  const auto to = svg.find("</g>", from);
  std::vector<drawn_line> lines;
  for (auto at = svg.find("<polyline", from); at < to; at = svg.find("<polyline", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    drawn_line l;
    l.stroke = attribute(element, "<polyline", "stroke");
    // Tested first because attribute throws when the name is absent; a solid line keeps empty
    // dashes.
    if (element.find(" stroke-dasharray=\"") != std::string::npos)
      l.dashes = attribute(element, "<polyline", "stroke-dasharray");
    std::istringstream in(attribute(element, "<polyline", "points"));
    for (std::string xy; in >> xy;)
      l.points.push_back(
          {std::stod(xy.substr(0, xy.find(','))), std::stod(xy.substr(xy.find(',') + 1))});
    lines.push_back(std::move(l));
  }
  return lines;
}

std::optional<std::string> missing_tools() {
#ifndef SONABRIK_TESTS_ZLIB
  return std::string("built without zlib (zlib1g-dev), so rendered pictures cannot be read");
#endif
  for (const char *tool : {"xmllint", "rsvg-convert"})
    if (!on_path(tool))
      return std::string(tool) + " is not installed (Debian: libxml2-utils, librsvg2-bin; " +
             ".ci/run installs them)";
  return std::nullopt;
}

// Runs argv[0] with its arguments, without a shell, so paths need no quoting. A program that
// cannot be started shows up as status 127, and one ended by a signal as -1.
tool_result run_tool(const std::vector<std::string> &argv) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], 1);
    ::dup2(fds[1], 2);
    ::close(fds[0]);
    ::close(fds[1]);
    // execvp wants an array of pointers closed by a null one. The pointers refer to the strings of
    // argv, which outlive the call.
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(fds[1]);
  // The parent's copy of the writing end is closed above, or read would never report the end. The
  // output is drained before waitpid, since a child that fills the pipe would otherwise block
  // while the parent waits for it.
  tool_result r;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    r.output.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Output counts as a complaint even with status 0. A failure without output is reported by its
// status, so a failed check never returns an empty string.
std::string xml_errors(const std::string &svg_path) {
  const auto r = run_tool({"xmllint", "--noout", svg_path});
  if (r.status == 0 && r.output.empty()) return "";
  return r.output.empty() ? "xmllint status " + std::to_string(r.status) : r.output;
}

namespace {

// Drops a single trailing newline at most, which xmllint adds after the result.
std::string xpath(const std::string &svg_path, const std::string &expression) {
  auto r = run_tool({"xmllint", "--xpath", expression, svg_path});
  if (r.status != 0) throw std::runtime_error("xmllint --xpath " + expression + ": " + r.output);
  if (!r.output.empty() && r.output.back() == '\n') r.output.pop_back();
  return r.output;
}

} // namespace

// The id is put between single quotes, so it must not contain one. An id that is not in the
// document gives an empty string.
std::string element_text(const std::string &svg_path, const std::string &id) {
  return xpath(svg_path, "string(//*[@id='" + id + "'])");
}

// Matches by local-name() because SVG elements are in a namespace, which a plain name in XPath
// would not match. Positions in XPath start at 1; each name costs one run of xmllint.
std::vector<std::string> legend_names(const std::string &svg_path) {
  const std::string texts = "//*[@id='legend']/*[local-name()='text']";
  const int n = std::stoi(xpath(svg_path, "count(" + texts + ")"));
  std::vector<std::string> names;
  for (int k = 1; k <= n; ++k)
    names.push_back(xpath(svg_path, "string(" + texts + "[" + std::to_string(k) + "])"));
  return names;
}

image render(const std::string &svg_path, double zoom) {
  std::string png = (std::filesystem::temp_directory_path() / "sonabrik-png-XXXXXX").string();
  // mkstemp writes the chosen name over the X's in png itself. The descriptor is closed because
  // rsvg-convert opens the file by name.
  const int fd = ::mkstemp(png.data());
  if (fd < 0) throw std::runtime_error("no temporary file for the PNG");
  ::close(fd);
  std::ostringstream z;
  z << zoom;
  const auto r = run_tool({"rsvg-convert", "-f", "png", "-z", z.str(), "-o", png, svg_path});
  // Read, then remove, then look at the status: the file is gone even when rendering failed, and
  // the renderer's message is thrown before decode_png could complain about an empty file.
  const std::string bytes = read_all(png);
  ::unlink(png.c_str());
  if (r.status != 0) throw std::runtime_error("rsvg-convert: " + r.output);
  return decode_png(bytes);
}

image decode(const std::string &png) {
  return decode_png(png);
}

// Values beyond the outermost ticks are extrapolated. On the logarithmic axis with ticks at 50 and
// 20000, 1000 gives log(20) / log(400) = 0.5, midway between them; v must be positive there.
double geometry::x_of(double v) const {
  const tick &a = x_ticks.front(), &b = x_ticks.back();
  const double f = x_axis == sonabrik::axis::log
                       ? std::log10(v / a.value) / std::log10(b.value / a.value)
                       : (v - a.value) / (b.value - a.value);
  return a.position + f * (b.position - a.position);
}

// SVG positions grow downwards, so the position falls as the level rises: with 0 at 200 and 10 at
// 150, level 5 lies at 175.
double geometry::y_of(double level) const {
  const tick &a = y_ticks.front(), &b = y_ticks.back();
  return a.position + (level - a.value) / (b.value - a.value) * (b.position - a.position);
}

geometry read_geometry(const std::string &svg, sonabrik::axis a) {
  const std::string frame = "<rect id=\"frame\"";
  geometry g;
  g.left = std::stod(attribute(svg, frame, "x"));
  g.top = std::stod(attribute(svg, frame, "y"));
  g.right = g.left + std::stod(attribute(svg, frame, "width"));
  g.bottom = g.top + std::stod(attribute(svg, frame, "height"));
  g.x_ticks = numbered_ticks(svg, "x-numbers", true);
  g.y_ticks = numbered_ticks(svg, "y-numbers", false);
  g.x_axis = a;
  return g;
}

// The sum of the three channel differences, wide enough to admit edge pixels partly blended with
// the background. Against the first curve's colour (0, 114, 178), the pixel (20, 130, 190) differs
// by 48 and matches; white differs by 473.
bool looks_like(const rgb &p, const rgb &c) {
  return std::abs(p.r - c.r) + std::abs(p.g - c.g) + std::abs(p.b - c.b) <= 80;
}

// Searches 3 chart units past the frame above and below, so that a line drawn on the edge is seen
// at its full width. The rows are clamped to the picture because image::at does not check them.
// The span runs from the first matching row to the last, gaps included.
std::optional<span> curve_in_column(const image &im, const geometry &g, double zoom, int column,
                                    const rgb &c) {
  std::optional<span> s;
  const int y0 = std::max(0, static_cast<int>(std::floor((g.top - 3) * zoom)));
  const int y1 = std::min(im.height - 1, static_cast<int>(std::ceil((g.bottom + 3) * zoom)));
  if (column < 0 || column >= im.width) return s;
  for (int y = y0; y <= y1; ++y)
    if (looks_like(im.at(column, y), c)) {
      if (!s) s = span{y, y};
      s->bottom = y;
    }
  return s;
}

static double coordinate(const sonabrik::pattern_point &p, sonabrik::axis a) {
  return a == sonabrik::axis::erb ? p.erb_number : p.frequency_hz;
}

// Compares in image rows: a curve on rows 300 to 304 accepts an expected row from 297.5 to 306.5.
// Floor points are put at the bottom explicitly, because on an axis that starts above the floor
// y_of would place them below the frame and they would be skipped.
std::vector<std::string> misplaced_points(const image &im, const geometry &g, double zoom,
                                          const std::vector<sonabrik::pattern_point> &points,
                                          bool floor_at_bottom, const rgb &c) {
  std::vector<std::string> wrong;
  const double pen = 2.5; // image pixels: half the pen at zoom 2, and the edge's blending
  for (const auto &p : points) {
    const double x = g.x_of(coordinate(p, g.x_axis));
    const double y =
        floor_at_bottom && p.level_db <= sonabrik::floor_level_db ? g.bottom : g.y_of(p.level_db);
    if (x < g.left || x > g.right || y < g.top || y > g.bottom) continue;
    const auto s = curve_in_column(im, g, zoom, static_cast<int>(std::floor(x * zoom)), c);
    const double e = y * zoom;
    if (!s || e < s->top - pen || e > s->bottom + pen) {
      std::ostringstream m;
      m << "ERB " << p.erb_number << " (" << p.frequency_hz << " Hz), " << p.level_db
        << " dB: expected at image row " << e << ", the curve is "
        << (s ? "at rows " + std::to_string(s->top) + " to " + std::to_string(s->bottom)
              : std::string("not in the column"));
      wrong.push_back(m.str());
    }
  }
  return wrong;
}

// Rows count downwards, so the smallest top is the highest. A higher row restarts the mean, and
// the same column is then counted by the next test. Columns 600 to 603 at zoom 2 have centres
// averaging 602, which gives 301 chart units.
double highest_curve_x(const image &im, const geometry &g, double zoom, const rgb &c) {
  const int x0 = static_cast<int>(std::floor(g.left * zoom));
  const int x1 = static_cast<int>(std::ceil(g.right * zoom));
  int best = im.height;
  double sum = 0;
  int count = 0;
  for (int x = x0; x <= x1; ++x) {
    const auto s = curve_in_column(im, g, zoom, x, c);
    if (!s) continue;
    if (s->top < best) best = s->top, sum = 0, count = 0;
    if (s->top == best) sum += x + 0.5, ++count;
  }
  if (count == 0) throw std::runtime_error("no curve in the picture");
  return sum / count / zoom;
}

// Allows one image pixel: with the bottom at 440 and zoom 2, the curve must reach row 879. A
// column without the curve gives false.
bool touches_bottom(const image &im, const geometry &g, double zoom, double x, const rgb &c) {
  const auto s = curve_in_column(im, g, zoom, static_cast<int>(std::floor(x * zoom)), c);
  return s && s->bottom >= g.bottom * zoom - 1;
}

} // namespace picture
