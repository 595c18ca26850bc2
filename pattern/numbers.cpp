// Strict reading of numbers, and texts for messages.
#include "pattern/pattern.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace pattern {

// Both readers rest on std::from_chars, which ignores the locale and skips no blanks, and both
// demand that it use up the whole field. They return the reason for a refusal, or store the result
// and return nothing; a refused field leaves value as it was.
std::optional<std::string> read_number(std::string_view field, double &value) {
  if (field.empty()) return "'' is not a number (an empty field)";
  const char *first = field.data();
  const char *last = first + field.size();
  double v = 0.0;
  const auto r = std::from_chars(first, last, v, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range && r.ptr == last)
    return quoted(field) + " is beyond the range of numbers";
  if (r.ec != std::errc() || r.ptr != last) {
    std::string why = quoted(field) + " is not a number";
    // "60,5": digits, one comma, digits.
    const std::size_t comma = field.find(',');
    // For "60,5" from_chars stops without error at the comma, so the message proposes 60.5; "60,"
    // and "1,2,3" get no such hint.
    if (r.ec == std::errc() && comma != std::string_view::npos && r.ptr == first + comma &&
        comma + 1 < field.size() &&
        field.find_first_not_of("0123456789", comma + 1) == std::string_view::npos)
      why += " (a decimal comma? write " + std::string(field.substr(0, comma)) + "." +
             std::string(field.substr(comma + 1)) + ")";
    return why;
  }
  // from_chars also takes "inf" and "nan", which reach this test as fully read fields.
  if (!std::isfinite(v)) return quoted(field) + " is not a finite number";
  value = v;
  return std::nullopt;
}

std::optional<std::string> read_integer(std::string_view field, long lo, long hi, long &value) {
  if (field.empty()) return "'' is not a whole number (an empty field)";
  const char *first = field.data();
  const char *last = first + field.size();
  long v = 0;
  const auto r = std::from_chars(first, last, v);
  if (r.ec != std::errc() || r.ptr != last || v < lo || v > hi)
    return quoted(field) + " is not a whole number from " + std::to_string(lo) + " to " +
           std::to_string(hi);
  value = v;
  return std::nullopt;
}

} // namespace pattern
