// Input through record templates and the free-form read of the correction
// file.
#include "recio/record.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Iw: blanks and tabs skipped (never zeros), an optional sign directly
// followed by a digit, digits only.
int convert_integer(std::string_view f, std::int32_t &value) {
  std::size_t p = 0;
  while (p < f.size() && is_blank(f[p])) ++p;
  if (p == f.size()) {
    value = 0;
    return 0;
  }
  bool negative = false;
  if (f[p] == '+' || f[p] == '-') {
    negative = f[p] == '-';
    ++p;
    if (p >= f.size() || !is_digit(f[p])) return ERR_BAD_INTEGER;
  }
  long long v = 0;
  for (; p < f.size(); ++p) {
    const char c = f[p];
    if (is_blank(c)) continue;
    if (!is_digit(c)) return ERR_BAD_INTEGER;
    if (v <= 10'000'000'000LL) v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
    return ERR_INTEGER_RANGE;
  value = static_cast<std::int32_t>(v);
  return 0;
}

struct INPUT_SINK {
  std::string_view record;
  std::span<const VAR> vars;
  std::size_t pos = 0;
  std::size_t next = 0;
  int error = 0;

  // Positions beyond the end of the line read as blanks.
  std::string_view span_at(std::size_t from, std::size_t width) const {
    if (from >= record.size()) return {};
    return record.substr(from, width);
  }
  void literal(std::string_view raw) { pos += raw.size(); }
  void skip(int n) { pos += static_cast<std::size_t>(n); }
  void slash() {}
  bool data(DATA_EDIT e) {
    if (next >= vars.size() || error != 0) return false;
    const VAR &v = vars[next++];
    if (e.kind == EDIT_KIND::CHARACTER) {
      // The text receives the field's characters, padded with blanks; a
      // field wider than the text gives its rightmost characters.  Positions
      // beyond the end of the line are blanks.
      const std::size_t width = e.w == 0 ? v.length : static_cast<std::size_t>(e.w);
      const std::string_view got = span_at(pos, width);
      const std::size_t from = width > v.length ? width - v.length : 0;
      char *target = static_cast<char *>(v.target);
      for (std::size_t t = 0; t < v.length; ++t) {
        const std::size_t k = from + t;
        target[t] = k < got.size() ? got[k] : ' ';
      }
      pos += width;
      return true;
    }
    // A comma ends a numeric field at once; the next field starts after it.
    std::string_view field = span_at(pos, static_cast<std::size_t>(e.w));
    const std::size_t comma = field.find(',');
    if (comma != std::string_view::npos) {
      field = field.substr(0, comma);
      pos += comma + 1;
    } else {
      pos += static_cast<std::size_t>(e.w);
    }
    if (e.kind == EDIT_KIND::INTEGER) {
      error = convert_integer(field, *static_cast<std::int32_t *>(v.target));
    } else {
      char squeezed[MAX_RECORD];
      std::size_t n = 0;
      for (char c : field)
        if (!is_blank(c)) squeezed[n++] = c;
      error = CONVERT_REAL(std::string_view(squeezed, n), *static_cast<double *>(v.target));
    }
    return error == 0;
  }
  bool more() const { return next < vars.size() && error == 0; }
};

} // namespace

int CONVERT_REAL(std::string_view s, double &value) {
  // No field or value can be longer than the record that holds it.
  if (s.size() > MAX_RECORD) return ERR_LINE_TOO_LONG;
  std::size_t p = 0;
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    negative = s[p] == '-';
    ++p;
  }
  // Mantissa digits, with the position of the point among them.
  char digits[MAX_RECORD];
  std::size_t n_digits = 0;
  long point = -1;
  for (; p < s.size(); ++p) {
    const char c = s[p];
    if (is_digit(c)) {
      digits[n_digits++] = c;
    } else if (c == '.' && point < 0) {
      point = static_cast<long>(n_digits);
    } else {
      break;
    }
  }
  if (point < 0) point = static_cast<long>(n_digits);
  // Exponent: a letter E, e, D or d with an optional sign, or a sign alone;
  // at least one digit either way.
  long exponent = 0;
  if (p < s.size()) {
    const char c = s[p];
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      ++p;
      if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    } else if (c == '+' || c == '-') {
      ++p;
    } else {
      return ERR_BAD_REAL;
    }
    const bool exp_negative = s[p - 1] == '-';
    if (p >= s.size()) return ERR_BAD_REAL;
    for (; p < s.size(); ++p) {
      if (!is_digit(s[p])) return ERR_BAD_REAL;
      if (exponent < 100000) exponent = exponent * 10 + (s[p] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  // The value of the first 18 significant digits; later ones only fix the
  // magnitude.
  std::size_t lead = 0;
  while (lead < n_digits && digits[lead] == '0') ++lead;
  if (lead == n_digits) {
    value = negative ? -0.0 : 0.0;
    return 0;
  }
  const std::size_t significant = n_digits - lead;
  const std::size_t used = significant < 18 ? significant : 18;
  // value = 0.d1d2...d18 * 10^(point - lead + exponent)
  const long magnitude = point - static_cast<long>(lead) + exponent;
  if (magnitude > 400) {
    value = negative ? -std::numeric_limits<double>::infinity()
                     : std::numeric_limits<double>::infinity();
    return 0;
  }
  if (magnitude < -400) {
    value = negative ? -0.0 : 0.0;
    return 0;
  }
  char text[40];
  std::memcpy(text, "0.", 2);
  std::memcpy(text + 2, digits + lead, used);
  std::size_t len = 2 + used;
  text[len++] = 'e';
  const auto r = std::to_chars(text + len, text + sizeof text, magnitude);
  len = static_cast<std::size_t>(r.ptr - text);
  double v = 0;
  const auto got = std::from_chars(text, text + len, v);
  if (got.ec == std::errc::result_out_of_range)
    v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  value = negative ? -v : v;
  return 0;
}

int CONVERT_RECORD(std::string_view record, std::string_view tmpl, std::span<const VAR> vars) {
  // Its fields are copied into record-sized buffers.
  if (record.size() > MAX_RECORD) return ERR_LINE_TOO_LONG;
  INPUT_SINK sink{record, vars};
  if (!template_walk::walk(tmpl, sink)) return ERR_BAD_REAL;
  return sink.error;
}

void READ_VARS(UNIT unit, std::string_view tmpl, std::span<const VAR> vars, const SITE &where) {
  char line[MAX_RECORD + 1];
  const std::size_t len = FETCH_RECORD(unit, line, where);
  const int error = CONVERT_RECORD(std::string_view(line, len), tmpl, vars);
  if (error != 0) RUN_FAILURE(error, where);
}

int SCAN_LIST(RECORD_SOURCE source, void *context, std::span<double> vars) {
  char line[MAX_RECORD + 1];
  std::size_t len = 0;
  if (const int error = source(context, line, len); error != 0) return error;
  std::size_t pos = 0;
  std::size_t k = 0;
  bool after_value = false; // a comma now is the separator after a value
  while (k < vars.size()) {
    // The end of a line separates values like a blank; the read goes on
    // with the next line.
    for (;;) {
      while (pos < len && is_blank(line[pos])) ++pos;
      if (pos < len) break;
      if (const int error = source(context, line, len); error != 0) return error;
      pos = 0;
    }
    const char c = line[pos];
    if (c == ',') {
      ++pos;
      if (after_value) {
        after_value = false;
      } else {
        ++k; // a null value: the variable keeps its value
      }
      continue;
    }
    if (c == '/') return 0;
    const std::size_t start = pos;
    while (pos < len && !is_blank(line[pos]) && line[pos] != ',' && line[pos] != '/') ++pos;
    std::string_view token(line + start, pos - start);
    std::size_t repeat = 1;
    const std::size_t star = token.find('*');
    if (star != std::string_view::npos) {
      if (star == 0) return ERR_BAD_REAL;
      repeat = 0;
      for (std::size_t q = 0; q < star; ++q) {
        if (!is_digit(token[q])) return ERR_BAD_REAL;
        if (repeat < 1'000'000) repeat = repeat * 10 + static_cast<std::size_t>(token[q] - '0');
      }
      if (repeat == 0) return ERR_BAD_REAL;
      token.remove_prefix(star + 1);
      if (token.empty()) {
        // r* followed by a separator: r null values.
        k = repeat < vars.size() - k ? k + repeat : vars.size();
        after_value = true;
        continue;
      }
    }
    double value = 0;
    const int error = CONVERT_REAL(token, value);
    if (error != 0) return error;
    for (std::size_t r = 0; r < repeat && k < vars.size(); ++r) vars[k++] = value;
    after_value = true;
  }
  return 0;
}

void READ_LIST(UNIT unit, std::span<double> vars, SITE where) {
  struct FROM_UNIT {
    UNIT unit;
    const SITE &where;
  } from{unit, where};
  // FETCH_RECORD ends the run itself when a record cannot be had.
  const RECORD_SOURCE fetch = [](void *context, char *line, std::size_t &len) {
    const auto &f = *static_cast<const FROM_UNIT *>(context);
    len = FETCH_RECORD(f.unit, line, f.where);
    return 0;
  };
  const int error = SCAN_LIST(fetch, &from, vars);
  if (error != 0) RUN_FAILURE(error, where);
}
