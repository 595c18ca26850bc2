// Output through record templates: the edit items, the fixed-point rule,
// the reuse of a template when items remain.
#include "recio/record.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

void fill(char *out, int w, char c) {
  for (int k = 0; k < w; ++k) out[k] = c;
}

// Iw: decimal, no leading zeros, "-" before a negative value, right-justified;
// asterisks when it does not fit.
void format_integer(char *out, int w, std::int32_t v) {
  char digits[16];
  const auto r = std::to_chars(digits, digits + sizeof digits, v);
  const int n = static_cast<int>(r.ptr - digits);
  if (n > w) {
    fill(out, w, '*');
    return;
  }
  fill(out, w - n, ' ');
  std::memcpy(out + (w - n), digits, static_cast<std::size_t>(n));
}

// Fw.d: the magnitude taken to 18 significant digits, rounded at the d-th
// decimal with an exact half (in those 18 digits) rounded toward zero.
void format_real(char *out, int w, int d, double v) {
  if (std::isnan(v)) return fill(out, w, '?');
  if (std::isinf(v)) return fill(out, w, v > 0 ? '+' : '-');
  const bool negative = v < 0;
  const double mag = std::fabs(v);

  // scaled: the decimal digits of round(mag * 10^d), most significant first.
  // A field never exceeds a record, so neither its integer digits nor its
  // decimals exceed MAX_RECORD.
  char scaled[2 * MAX_RECORD + 8];
  int n = 0;
  if (mag == 0) {
    scaled[n++] = '0';
  } else {
    char sci[40];
    const auto r = std::to_chars(sci, sci + sizeof sci, mag, std::chars_format::scientific, 17);
    // sci is "D.DDDDDDDDDDDDDDDDDe[+-]XX": 18 digits and the decimal exponent.
    char digit[18];
    digit[0] = sci[0];
    std::memcpy(digit + 1, sci + 2, 17);
    int exponent = 0;
    std::from_chars(sci + 20 + (sci[20] == '+' ? 1 : 0), r.ptr, exponent);
    // More integer digits than the field has room for: asterisks.
    if (exponent + 1 > w) return fill(out, w, '*');
    const int keep = exponent + 1 + d; // digits of `digit` that are kept
    bool round_up = false;
    if (keep < 0) {
      scaled[n++] = '0';
    } else {
      if (keep < 18) {
        const char first = digit[keep];
        if (first > '5') {
          round_up = true;
        } else if (first == '5') {
          for (int k = keep + 1; k < 18; ++k)
            if (digit[k] != '0') round_up = true;
        }
      }
      scaled[n++] = '0'; // room for a carry
      for (int k = 0; k < keep; ++k) scaled[n++] = k < 18 ? digit[k] : '0';
      if (round_up) {
        int k = n - 1;
        while (scaled[k] == '9') scaled[k--] = '0';
        ++scaled[k];
      }
    }
  }
  // Drop leading zeros, keeping at least one digit.
  int first = 0;
  while (first < n - 1 && scaled[first] == '0') ++first;
  const char *s = scaled + first;
  const int len = n - first;
  const bool all_zero = len == 1 && s[0] == '0';
  const int int_digits = len > d ? len - d : 0;
  const bool sign = negative && !all_zero;
  int needed = (sign ? 1 : 0) + int_digits + 1 + d;
  const bool lead_zero = int_digits == 0 && needed < w;
  if (lead_zero) ++needed;
  if (needed > w) return fill(out, w, '*');
  char *p = out;
  fill(p, w - needed, ' ');
  p += w - needed;
  if (sign) *p++ = '-';
  if (lead_zero) *p++ = '0';
  for (int k = 0; k < int_digits; ++k) *p++ = s[k];
  *p++ = '.';
  // The d decimals: the last d digits of s, with zeros in front if s is shorter.
  for (int k = 0; k < d; ++k) {
    const int idx = len - d + k;
    *p++ = idx >= 0 ? s[idx] : '0';
  }
}

// A or Aw: the whole string; its first w characters; or blanks, then the string.
int format_text(char *out, int room, int w, std::string_view s) {
  if (w == 0) w = static_cast<int>(s.size());
  if (w > room) w = room;
  const int len = static_cast<int>(s.size());
  if (w <= len) {
    if (w > 0) std::memcpy(out, s.data(), static_cast<std::size_t>(w));
  } else {
    fill(out, w - len, ' ');
    if (len > 0) std::memcpy(out + (w - len), s.data(), s.size());
  }
  return w;
}

struct OUTPUT_SINK {
  std::span<const ITEM> items;
  RECORD_SINK emit = nullptr;
  void *context = nullptr;
  std::size_t next = 0;
  char record[MAX_RECORD + 64];
  int len = 0;

  int room() const { return static_cast<int>(MAX_RECORD) - len; }
  void put(char c) {
    if (len < static_cast<int>(MAX_RECORD)) record[len++] = c;
  }
  void literal(std::string_view raw) {
    for (std::size_t k = 0; k < raw.size(); ++k) {
      put(raw[k]);
      if (raw[k] == '\'') ++k; // two apostrophes stand for one
    }
  }
  void skip(int n) {
    for (int k = 0; k < n; ++k) put(' ');
  }
  void slash() {
    emit(context, std::string_view(record, static_cast<std::size_t>(len)));
    len = 0;
  }
  bool data(DATA_EDIT e) {
    if (next >= items.size()) return false;
    const ITEM &item = items[next++];
    const int w = e.w;
    if (e.kind == EDIT_KIND::CHARACTER) {
      len += format_text(record + len, room(), w, item.s);
      return true;
    }
    if (w > room()) {
      skip(w);
      return true;
    }
    if (e.kind == EDIT_KIND::INTEGER && item.kind == 'I')
      format_integer(record + len, w, item.i);
    else if (e.kind == EDIT_KIND::REAL && item.kind == 'F')
      format_real(record + len, w, e.d, item.d);
    else
      fill(record + len, w, '*');
    len += w;
    return true;
  }
  bool more() const { return next < items.size(); }
};

// Takes the items as the formatter would, without formatting: the walk
// that decides whether a template is refused before anything is written.
struct COUNT_SINK {
  std::size_t items;
  std::size_t next = 0;
  void literal(std::string_view) {}
  void skip(int) {}
  void slash() {}
  bool data(DATA_EDIT) {
    if (next >= items) return false;
    ++next;
    return true;
  }
  bool more() const { return next < items; }
};

struct UNIT_TARGET {
  UNIT unit;
  const SITE *where;
};

void to_unit(void *context, std::string_view record) {
  const auto *t = static_cast<const UNIT_TARGET *>(context);
  EMIT_RECORD(t->unit, record, *t->where);
}

} // namespace

bool FORMAT_ITEMS(std::string_view tmpl, std::span<const ITEM> items, RECORD_SINK record,
                  void *context) {
  // The walk depends on the number of items only, so a first walk that
  // counts them finds every refusal before a record is handed on.
  COUNT_SINK check{items.size()};
  if (!template_walk::walk(tmpl, check)) return false;
  OUTPUT_SINK sink;
  sink.items = items;
  sink.emit = record;
  sink.context = context;
  if (!template_walk::walk(tmpl, sink)) return false;
  sink.slash();
  return true;
}

void WRITE_ITEMS(UNIT unit, std::string_view tmpl, std::span<const ITEM> items, const SITE &where) {
  UNIT_TARGET target{unit, &where};
  if (!FORMAT_ITEMS(tmpl, items, to_unit, &target)) RUN_FAILURE(ERR_OUTSIDE_LIMITS, where);
}

void WRITE_REAL_LIST(UNIT unit, std::string_view tmpl, std::span<const double> reals,
                     const SITE &where) {
  // The longest list the program writes is 50 noise bands of five reals;
  // the fixed block holds more than that, and a longer list is refused
  // rather than cut.
  if (reals.size() > MAX_REALS) RUN_FAILURE(ERR_OUTSIDE_LIMITS, where);
  std::array<ITEM, MAX_REALS> list;
  for (std::size_t k = 0; k < reals.size(); ++k) list[k] = MAKE_ITEM(reals[k]);
  WRITE_ITEMS(unit, tmpl, std::span<const ITEM>(list.data(), reals.size()), where);
}
