// Doubles to text and back, as std::to_chars and std::from_chars do them,
// for a standard library that lacks their floating-point overloads (the
// page's WebAssembly build).  The shortest form gives the same text as
// std::to_chars: the fewest significant digits that read back as the same
// double, the nearest such when several have that length, written fixed
// or scientific, whichever is shorter (fixed when equal).  Parsing is
// correctly rounded through the C library's strtod.
#pragma once

#include <charconv>

namespace numtext {

std::to_chars_result to_chars(char *first, char *last, double value);
std::to_chars_result to_chars(char *first, char *last, double value, std::chars_format fmt,
                              int precision);
std::from_chars_result from_chars(const char *first, const char *last, double &value,
                                  std::chars_format fmt = std::chars_format::general);

} // namespace numtext
