// The chart's colours: the fixed table of the sequential ramp (made by
// chart/make-ramp.py, which says how it is laid out) and the colour of any
// point along it.  The qualitative set and the drawing are in svg.cpp.
#include "sonabrik/svg.hpp"

#include <cmath>
#include <string>

namespace sonabrik {

namespace {

// Mixes a colour for a position from 0 to 1 out of neighbouring entries of a constant table, and
// translates legend places and colour schemes between their names and enum values. The functions
// share no changing state, so they can be called in any order. An unknown name throws, while an
// enum value without a case of its own reads as "auto".
constexpr rgb_colour table[] = {
    {0x21, 0x0a, 0x5b}, {0x1e, 0x13, 0x62}, {0x1a, 0x1c, 0x69}, {0x12, 0x24, 0x6f},
    {0x05, 0x2c, 0x74}, {0x01, 0x36, 0x70}, {0x00, 0x3e, 0x6d}, {0x01, 0x45, 0x6d},
    {0x01, 0x4b, 0x6e}, {0x01, 0x52, 0x6f}, {0x02, 0x58, 0x71}, {0x00, 0x5e, 0x73},
    {0x02, 0x64, 0x74}, {0x03, 0x6b, 0x76}, {0x04, 0x71, 0x77}, {0x01, 0x77, 0x79},
    {0x02, 0x7e, 0x79}, {0x05, 0x84, 0x79}, {0x05, 0x8b, 0x78}, {0x05, 0x92, 0x75},
    {0x02, 0x99, 0x71}, {0x23, 0x9f, 0x6c}, {0x3e, 0xa3, 0x68}, {0x53, 0xa8, 0x64},
    {0x65, 0xac, 0x5f}, {0x76, 0xaf, 0x5b}, {0x86, 0xb3, 0x58}, {0x96, 0xb6, 0x55},
    {0xa5, 0xb9, 0x53}, {0xb4, 0xbc, 0x52}, {0xc3, 0xbe, 0x52}, {0xd1, 0xc1, 0x54},
    {0xde, 0xc3, 0x58}};

} // namespace

// The view stays valid for the whole run, as the table is static. Entries count as evenly spaced,
// here as in the gradient stops of svg.cpp.
std::span<const rgb_colour> ramp_table() {
  return table;
}

rgb_colour ramp_colour(double t) {
  // Written as a negation so that NaN also ends here, before the cast to an index.
  if (!(t > 0)) return table[0];
  constexpr std::size_t last = std::size(table) - 1;
  // With 1 and above gone, k is at most last - 1 and table[k + 1] exists.
  if (!(t < 1)) return table[last];
  // For t = 0.328125, at is 10.5: halfway between entries 10 and 11, giving (1, 91, 114).
  const double at = t * static_cast<double>(last);
  const auto k = static_cast<std::size_t>(at);
  const double f = at - static_cast<double>(k);
  const auto mix = [f](std::uint8_t a, std::uint8_t b) {
    // The bytes promote to int, so b - a may be negative; the result stays between a and b.
    return static_cast<std::uint8_t>(std::lround(a + f * (b - a)));
  };
  const rgb_colour &a = table[k], &b = table[k + 1];
  return {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
}

// Matches exactly, case included; legend_name gives the same words back.
legend_place parse_legend(std::string_view name) {
  if (name == "auto") return legend_place::automatic;
  if (name == "none") return legend_place::none;
  if (name == "right") return legend_place::right;
  if (name == "below") return legend_place::below;
  if (name == "ends") return legend_place::ends;
  throw error("unknown legend place \"" + std::string(name) +
              "\": auto, none, right, below or ends");
}

std::string_view legend_name(legend_place p) {
  switch (p) {
  case legend_place::none:
    return "none";
  case legend_place::right:
    return "right";
  case legend_place::below:
    return "below";
  case legend_place::ends:
    return "ends";
  case legend_place::automatic:
    break;
  }
  return "auto";
}

colour_scheme parse_colours(std::string_view name) {
  if (name == "auto") return colour_scheme::automatic;
  if (name == "set") return colour_scheme::set;
  if (name == "ramp") return colour_scheme::ramp;
  throw error("unknown colours \"" + std::string(name) + "\": auto, set or ramp");
}

std::string_view colours_name(colour_scheme c) {
  switch (c) {
  case colour_scheme::set:
    return "set";
  case colour_scheme::ramp:
    return "ramp";
  case colour_scheme::automatic:
    break;
  }
  return "auto";
}

} // namespace sonabrik
