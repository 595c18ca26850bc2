// Shortest round-trip text by trial: the fewest digits n whose correctly
// rounded n-digit decimal reads back as the value.  The nearest
// n-digit decimal is in the value's rounding interval whenever any n-digit
// decimal is, except just above a power of two, where the interval below
// the value is half as wide as the one above: there the next decimal up is
// tried as well.
#include "web/compat/numtext.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace numtext {

namespace {

std::to_chars_result put(char *first, char *last, const char *text, std::size_t n) {
  if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
  std::memcpy(first, text, n);
  return {first + n, std::errc()};
}

double read_back(const char *text) {
  return std::strtod(text, nullptr);
}

// The significant digits of |v| (no trailing zeros) and the decimal
// exponent of the first: |v| = 0.d1d2... * 10^(point).
struct digits {
  char d[24];
  int count;
  int point;
};

// Splits "d.ddde[+-]x" as printf's %e writes it.
digits split(const char *sci) {
  digits r{};
  const char *p = sci;
  r.count = 0;
  for (; *p != 'e'; ++p)
    if (*p != '.') r.d[r.count++] = *p;
  const int exponent = std::atoi(p + 1);
  while (r.count > 1 && r.d[r.count - 1] == '0') --r.count;
  r.point = exponent + 1;
  return r;
}

// The n-digit decimal one unit in the last place above sci's.
bool next_up(const char *sci, int n, char *out, std::size_t size) {
  digits d = split(sci);
  // Restore trailing zeros up to n digits.
  std::string s(sci);
  std::string m;
  for (const char c : s.substr(0, s.find('e')))
    if (c != '.') m += c;
  while (static_cast<int>(m.size()) < n) m += '0';
  int exponent = d.point - 1;
  int i = n - 1;
  while (i >= 0 && m[static_cast<std::size_t>(i)] == '9') m[static_cast<std::size_t>(i--)] = '0';
  if (i < 0) {
    m.insert(m.begin(), '1');
    m.pop_back();
    ++exponent;
  } else {
    ++m[static_cast<std::size_t>(i)];
  }
  std::string t = m.substr(0, 1);
  if (n > 1) {
    t += '.';
    t.append(m, 1);
  }
  t += 'e';
  t += std::to_string(exponent);
  if (t.size() + 1 > size) return false;
  std::memcpy(out, t.c_str(), t.size() + 1);
  return true;
}

} // namespace

std::to_chars_result to_chars(char *first, char *last, double value) {
  if (std::isnan(value))
    return std::signbit(value) ? put(first, last, "-nan", 4) : put(first, last, "nan", 3);
  if (std::isinf(value))
    return value < 0 ? put(first, last, "-inf", 4) : put(first, last, "inf", 3);
  const bool negative = std::signbit(value);
  const double v = std::fabs(value);
  if (v == 0) return negative ? put(first, last, "-0", 2) : put(first, last, "0", 1);

  // n digits read back for every n from the shortest on, so the shortest
  // is found by bisection: the smallest n whose decimal reads back.
  const bool power_of_two = [&] {
    int e = 0;
    return std::frexp(v, &e) == 0.5;
  }();
  const auto reads_back = [&](int n, char *out) {
    std::snprintf(out, 40, "%.*e", n - 1, v);
    if (read_back(out) == v) return true;
    char up[40];
    if (power_of_two && next_up(out, n, up, sizeof up) && read_back(up) == v) {
      std::memcpy(out, up, sizeof up);
      return true;
    }
    return false;
  };
  char sci[40];
  int lo = 1, hi = 17; // 17 digits always read back
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (reads_back(mid, sci))
      hi = mid;
    else
      lo = mid + 1;
  }
  reads_back(lo, sci);
  const digits d = split(sci);

  // Scientific: d[.ddd]e+XX, at least two exponent digits.
  std::string s;
  s += d.d[0];
  if (d.count > 1) {
    s += '.';
    s.append(d.d + 1, static_cast<std::size_t>(d.count - 1));
  }
  const int x = d.point - 1;
  char ex[16];
  std::snprintf(ex, sizeof ex, "e%c%02d", x < 0 ? '-' : '+', x < 0 ? -x : x);
  s += ex;

  // Fixed.
  std::string f;
  if (d.point >= d.count) {
    // An integer is written with all its digits, exactly, not padded
    // with zeros after the shortest ones; the length is the same.
    char whole[400];
    std::snprintf(whole, sizeof whole, "%.0f", v);
    f = whole;
  } else if (d.point > 0) {
    f.append(d.d, static_cast<std::size_t>(d.point));
    f += '.';
    f.append(d.d + d.point, static_cast<std::size_t>(d.count - d.point));
  } else {
    f = "0.";
    f.append(static_cast<std::size_t>(-d.point), '0');
    f.append(d.d, static_cast<std::size_t>(d.count));
  }
  const std::string &chosen = f.size() <= s.size() ? f : s;
  const std::string out = (negative ? "-" : "") + chosen;
  return put(first, last, out.data(), out.size());
}

std::to_chars_result to_chars(char *first, char *last, double value, std::chars_format fmt,
                              int precision) {
  if (std::isnan(value))
    return std::signbit(value) ? put(first, last, "-nan", 4) : put(first, last, "nan", 3);
  if (std::isinf(value))
    return value < 0 ? put(first, last, "-inf", 4) : put(first, last, "inf", 3);
  const char *form = fmt == std::chars_format::fixed        ? "%.*f"
                     : fmt == std::chars_format::scientific ? "%.*e"
                                                            : "%.*g";
  const int n = std::snprintf(nullptr, 0, form, precision, value);
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), form, precision, value);
  return put(first, last, text.data(), static_cast<std::size_t>(n));
}

std::from_chars_result from_chars(const char *first, const char *last, double &value,
                                  std::chars_format fmt) {
  (void)fmt;
  const char *p = first;
  std::string text;
  if (p < last && *p == '-') text += *p++;
  const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
  const auto word = [&](const char *w) {
    const std::size_t n = std::strlen(w);
    if (static_cast<std::size_t>(last - p) < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (lower(p[i]) != w[i]) return false;
    return true;
  };
  if (word("inf")) {
    p += word("infinity") ? 8 : 3;
    value = text.empty() ? HUGE_VAL : -HUGE_VAL;
    return {p, std::errc()};
  }
  if (word("nan")) {
    p += 3;
    if (p < last && *p == '(') {
      const char *q = p + 1;
      while (q < last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      if (q < last && *q == ')') p = q + 1;
    }
    value = text.empty() ? std::nan("") : -std::nan("");
    return {p, std::errc()};
  }
  std::size_t mantissa_digits = 0;
  while (p < last && *p >= '0' && *p <= '9') text += *p++, ++mantissa_digits;
  if (p < last && *p == '.') {
    text += *p++;
    while (p < last && *p >= '0' && *p <= '9') text += *p++, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return {first, std::errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char *q = p + 1;
    std::string e = "e";
    if (q < last && (*q == '+' || *q == '-')) e += *q++;
    if (q < last && *q >= '0' && *q <= '9') {
      while (q < last && *q >= '0' && *q <= '9') e += *q++;
      text += e;
      p = q;
    }
  }
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE && (v == 0 || std::isinf(v))) return {p, std::errc::result_out_of_range};
  value = v;
  return {p, std::errc()};
}

} // namespace numtext
