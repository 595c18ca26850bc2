// The checks and fields every reader of sonabrik-plot shares.
#include "plot/readers.hpp"

#include "sonabrik/text.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <utility>

namespace sonabrik::plot {

// Meant for text that has already failed to convert: a valid number would also be called "not a
// number" here. The whole text must have been consumed, so "1e999" is beyond the range but
// "1e999x" is not a number.
std::string not_a_number(std::string_view s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc::result_out_of_range && r.ptr == s.data() + s.size()
             ? " is beyond the range of numbers"
             : " is not a number";
}

// With two decimals, "      1.80" gives 1.8, while ".50" (no digit before the point), "1.8" and
// "1.80 " with a trailing blank give nothing, as does an all-blank field.
std::optional<double> fixed_field(std::string_view f, std::size_t decimals) {
  const auto start = f.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  const std::string_view s = f.substr(start);
  std::size_t i = s[0] == '-' ? 1 : 0;
  const std::size_t digits_from = i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
  // The length test comes before s[i] is read, since the digits may run to the end of the field.
  if (i == digits_from || i >= s.size() || s[i] != '.' || s.size() - i - 1 != decimals)
    return std::nullopt;
  for (std::size_t k = i + 1; k < s.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
  return whole_number(s);
}

// Strips blanks only, not tabs; a text of nothing but blanks comes back empty.
std::string_view trimmed(std::string_view s) {
  const auto a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The point is appended only after every check has passed, so a refused row leaves the series as
// it was.
void add_point(chart_series &s, const pattern_point &p, std::size_t line) {
  for (const auto &[v, name] :
       {std::pair{p.frequency_hz, "frequency"}, std::pair{p.erb_number, "ERB number"},
        std::pair{p.level_db, "level"}})
    if (std::fabs(v) > 1e9)
      throw bad_input(line, std::string("the ") + name + " " + shortest_text(v) +
                                " is beyond any pattern");
  // Written as a negated comparison so that a NaN, which compares false with everything, is
  // refused as well.
  if (!(p.frequency_hz > 0))
    throw bad_input(line, "the frequency " + shortest_text(p.frequency_hz) + " Hz is not above 0");
  if (!(p.erb_number > 0))
    throw bad_input(line, "the ERB number " + shortest_text(p.erb_number) + " is not above 0");
  // The first point has no predecessor to rise above. Equal neighbours are refused, so both
  // coordinates rise strictly through the pattern.
  if (!s.points.empty()) {
    const auto &q = s.points.back();
    if (!(p.frequency_hz > q.frequency_hz))
      throw bad_input(line, "the frequency " + shortest_text(p.frequency_hz) +
                                " Hz is not above the previous row's " +
                                shortest_text(q.frequency_hz) + ": rows out of order");
    if (!(p.erb_number > q.erb_number))
      throw bad_input(line, "the ERB number " + shortest_text(p.erb_number) +
                                " is not above the previous row's " + shortest_text(q.erb_number) +
                                ": rows out of order");
  }
  s.points.push_back(p);
}

// Checks the lower bound only; the readers keep the upper one by calling too_many before they add
// a row to a full series.
void check_count(const chart_series &s, std::size_t line, std::string_view what) {
  if (s.points.size() < rows_per_pattern)
    throw bad_input(line, std::string(what) + " ends after " + std::to_string(s.points.size()) +
                              " rows; a pattern has " + std::to_string(rows_per_pattern));
}

[[noreturn]] void too_many(std::size_t line) {
  throw bad_input(line, "more rows than the " + std::to_string(rows_per_pattern) + " of a pattern");
}

} // namespace sonabrik::plot
