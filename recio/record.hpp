// Record templates: the parenthesised notation, such as "(1X,3F10.1)", in
// which every record the program writes or reads is described.
//
//   WRITE(CONSOLE_OUT, "(' max',I5,' Components')", capacity);
//   READ(ANSWERS_IN, "(3F10.0)", first, last, fundamental);
//
// The template text is checked when the program is built: a template that
// does not parse, or whose data edit items do not fit the kinds of the
// items given with it (integer with I, real with F, text with A), does not
// compile.
#pragma once

#include "recio/text.hpp"
#include "recio/units.hpp"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

// ---------------------------------------------------------------------------
// The template walker, shared by the build-time check and the run-time
// formatting and reading.

enum class EDIT_KIND : char { INTEGER = 'I', REAL = 'F', CHARACTER = 'A' };

struct DATA_EDIT {
  EDIT_KIND kind;
  int w; // field width; 0 for A without a width
  int d; // digits after the point (F only)
};

// A sink receives the walk:
//   literal(sv)   the raw text between the apostrophes (doubled ones kept)
//   skip(n)       nX
//   slash()       record end
//   data(e)       a data edit item; returns false when no item is left
//   more()        items remain at the template's final parenthesis
// walk returns false when the template does not parse, when items remain
// but the part of the template used again has no data edit item, or when
// the template exceeds one of the walk's two bounds:
//   - a record holds at most MAX_RECORD positions: literal characters, nX
//     and the widths of the I, F and Aw fields of the items it takes (an A
//     field without a width takes the item's own length, which the walk
//     does not see; the formatter keeps such a text within the record);
//   - between two items taken (and before the first, after the last) the
//     walk takes at most WALK_LIMIT steps, a step being an edit item, a
//     comma or a parenthesis.  A record of full length
//     built one character at a time takes about 2048 steps, and no template
//     of the program comes near; nested repeats that multiply into millions
//     of records, or a group that repeats without writing, are refused
//     instead of walked.
// Walks that fail may already have handed part of the template to the sink.
namespace template_walk {

inline constexpr int RECORD_LIMIT = static_cast<int>(MAX_RECORD);
inline constexpr int WALK_LIMIT = 4 * RECORD_LIMIT;

constexpr bool is_space(char c) {
  return c == ' ' || c == '\t';
}
constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
constexpr char upper(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

constexpr void skip_blanks(std::string_view t, std::size_t &p) {
  while (p < t.size() && is_space(t[p])) ++p;
}

constexpr bool number(std::string_view t, std::size_t &p, int &value) {
  if (p >= t.size() || !is_digit(t[p])) return false;
  value = 0;
  while (p < t.size() && is_digit(t[p])) {
    value = value * 10 + (t[p] - '0');
    if (value > 4096) return false;
    ++p;
  }
  return true;
}

struct FRAME {
  std::size_t start; // position just after the group's "("
  int count;         // repetitions still to do after this one
};

template <class SINK>
constexpr bool walk(std::string_view t, SINK &sink) {
  std::size_t p = 0;
  skip_blanks(t, p);
  if (p >= t.size() || t[p] != '(') return false;
  ++p;
  const std::size_t template_start = p;
  std::size_t reuse_start = template_start; // where the walk resumes when items remain
  int reuse_count = 1;
  bool reuse_is_group = false;
  FRAME stack[8]{};
  int depth = 0;
  int data_since_reuse = 0;
  bool need_separator = false; // an item was just finished: a comma must come before the next
  bool comma_allowed = false;
  int column = 0; // positions of the record under way
  int steps = 0;  // steps since the last item taken
  for (;;) {
    skip_blanks(t, p);
    if (p >= t.size()) return false;
    if (++steps > WALK_LIMIT) return false;
    char c = t[p];
    if (c == ',') {
      if (!comma_allowed) return false;
      need_separator = false;
      comma_allowed = false;
      ++p;
      continue;
    }
    if (c == ')') {
      ++p;
      if (depth > 0) {
        FRAME &f = stack[depth - 1];
        if (f.count > 0) {
          --f.count;
          p = f.start;
          need_separator = comma_allowed = false;
          continue;
        }
        --depth;
        need_separator = comma_allowed = true;
        continue;
      }
      // The template's own closing parenthesis.
      skip_blanks(t, p);
      if (p != t.size()) return false;
      if (!sink.more()) return true;
      if (data_since_reuse == 0) return false;
      data_since_reuse = 0;
      sink.slash();
      column = 0;
      p = reuse_start;
      need_separator = comma_allowed = false;
      if (reuse_is_group) {
        stack[0] = FRAME{reuse_start, reuse_count - 1};
        depth = 1;
      }
      continue;
    }
    if (need_separator && c != '/') return false;
    if (c == '/') {
      ++p;
      sink.slash();
      column = 0;
      need_separator = false;
      comma_allowed = true;
      continue;
    }
    if (c == '\'') {
      std::size_t q = p + 1;
      for (;;) {
        if (q >= t.size()) return false;
        if (t[q] == '\'') {
          if (q + 1 < t.size() && t[q + 1] == '\'') {
            q += 2;
            ++column;
            continue;
          }
          break;
        }
        ++q;
        ++column;
      }
      if (column > RECORD_LIMIT) return false;
      sink.literal(t.substr(p + 1, q - p - 1));
      p = q + 1;
      need_separator = comma_allowed = true;
      continue;
    }
    int repeat = 1;
    bool has_repeat = false;
    if (is_digit(c)) {
      if (!number(t, p, repeat) || repeat < 1) return false;
      has_repeat = true;
      if (p >= t.size()) return false;
      c = t[p];
    }
    if (c == '(') {
      ++p;
      if (depth >= 8) return false;
      if (depth == 0) {
        reuse_start = p;
        reuse_count = repeat;
        reuse_is_group = true;
        data_since_reuse = 0;
      }
      stack[depth++] = FRAME{p, repeat - 1};
      need_separator = comma_allowed = false;
      continue;
    }
    const char u = upper(c);
    if (u == 'X') {
      if (!has_repeat) return false;
      ++p;
      column += repeat;
      if (column > RECORD_LIMIT) return false;
      sink.skip(repeat);
      need_separator = comma_allowed = true;
      continue;
    }
    if (u != 'I' && u != 'F' && u != 'A') return false;
    ++p;
    DATA_EDIT e{static_cast<EDIT_KIND>(u), 0, 0};
    if (u == 'A') {
      if (p < t.size() && is_digit(t[p])) {
        if (!number(t, p, e.w) || e.w < 1) return false;
      }
    } else {
      if (!number(t, p, e.w) || e.w < 1) return false;
      if (u == 'F') {
        if (p >= t.size() || t[p] != '.') return false;
        ++p;
        if (!number(t, p, e.d) || e.d >= e.w) return false;
      }
    }
    for (int r = 0; r < repeat; ++r) {
      if (!sink.data(e)) return true;
      ++data_since_reuse;
      steps = 0;
      column += e.w;
      if (column > RECORD_LIMIT) return false;
    }
    need_separator = comma_allowed = true;
  }
}

// The build-time check: walks the template with a list of item kinds.
struct KIND_CHECK {
  const char *kinds;
  std::size_t count;
  std::size_t next = 0;
  bool fits = true;
  bool reused = false;
  constexpr void literal(std::string_view) {}
  constexpr void skip(int) {}
  constexpr void slash() { reused = true; }
  constexpr bool data(DATA_EDIT e) {
    if (next >= count) return false;
    if (static_cast<char>(e.kind) != kinds[next]) fits = false;
    ++next;
    return true;
  }
  constexpr bool more() const { return next < count; }
};

consteval bool fits(std::string_view t, const char *kinds, std::size_t count, bool input) {
  KIND_CHECK check{kinds, count};
  if (!walk(t, check)) return false;
  if (!check.fits || check.next != count) return false;
  if (input && check.reused) return false;
  return true;
}

} // namespace template_walk

// ---------------------------------------------------------------------------
// Items and their kinds.

// The kind of data edit item an item or variable of type T goes with.
template <class T>
struct ITEM_KIND;
template <>
struct ITEM_KIND<std::int32_t> {
  static constexpr char value = 'I';
};
template <>
struct ITEM_KIND<double> {
  static constexpr char value = 'F';
};
template <>
struct ITEM_KIND<std::string_view> {
  static constexpr char value = 'A';
};
template <std::size_t L>
struct ITEM_KIND<TEXT<L>> {
  static constexpr char value = 'A';
};

template <class T>
using ITEM_T = std::remove_cvref_t<T>;

// One output item as the formatter sees it.
struct ITEM {
  char kind;
  std::int32_t i;
  double d;
  std::string_view s;
};

inline ITEM MAKE_ITEM(std::int32_t v) {
  return ITEM{'I', v, 0.0, {}};
}
inline ITEM MAKE_ITEM(double v) {
  return ITEM{'F', 0, v, {}};
}
inline ITEM MAKE_ITEM(std::string_view v) {
  return ITEM{'A', 0, 0.0, v};
}
template <std::size_t L>
inline ITEM MAKE_ITEM(const TEXT<L> &v) {
  return ITEM{'A', 0, 0.0, VIEW(v)};
}

// An output template checked against the kinds of its items.
template <class... ITEMS>
struct WFORMAT {
  std::string_view text;
  SITE where;
  template <class S>
  requires std::convertible_to<const S &, std::string_view>
  consteval WFORMAT(const S &s, SITE w = HERE()) : text(s), where(w) {
    constexpr char kinds[sizeof...(ITEMS) + 1] = {ITEM_KIND<ITEM_T<ITEMS>>::value..., '\0'};
    if (!template_walk::fits(text, kinds, sizeof...(ITEMS), false))
      throw "record template does not fit its items";
  }
};

// Formats the items by the template and hands each finished record to the
// stream.  Used through WRITE; exposed for the formatter's own tests.  A
// template that FORMAT_ITEMS refuses writes nothing and ends the run with
// the run-time failure ERR_OUTSIDE_LIMITS.
void WRITE_ITEMS(UNIT unit, std::string_view tmpl, std::span<const ITEM> items, const SITE &where);

// Formats into memory instead of a stream: calls `record` for each record.
// Returns false, before any record, if the template does not parse or
// exceeds the walk's bounds with these items.
using RECORD_SINK = void (*)(void *context, std::string_view record);
bool FORMAT_ITEMS(std::string_view tmpl, std::span<const ITEM> items, RECORD_SINK record,
                  void *context);

template <class... ITEMS>
void WRITE(UNIT unit, WFORMAT<std::type_identity_t<ITEMS>...> fmt, const ITEMS &...items) {
  const std::array<ITEM, sizeof...(ITEMS)> list{MAKE_ITEM(items)...};
  WRITE_ITEMS(unit, fmt.text, list, fmt.where);
}

// The records of a checked template handed to `record` instead of a stream
// (each without its line end).
template <class... ITEMS>
void FORMAT(RECORD_SINK record, void *context, WFORMAT<std::type_identity_t<ITEMS>...> fmt,
            const ITEMS &...items) {
  const std::array<ITEM, sizeof...(ITEMS)> list{MAKE_ITEM(items)...};
  // A checked template is never refused.
  FORMAT_ITEMS(fmt.text, list, record, context);
}

// A template used again for a list of reals whose length is known only at
// run time (the band listing): the template is checked for one set of
// SET_SIZE reals, and the list must hold whole sets.
template <std::size_t SET_SIZE>
struct WFORMAT_REALS {
  std::string_view text;
  SITE where;
  template <class S>
  requires std::convertible_to<const S &, std::string_view>
  consteval WFORMAT_REALS(const S &s, SITE w = HERE()) : text(s), where(w) {
    char kinds[2 * SET_SIZE + 1]{};
    for (std::size_t k = 0; k < 2 * SET_SIZE; ++k) kinds[k] = 'F';
    if (!template_walk::fits(text, kinds, SET_SIZE, false) ||
        !template_walk::fits(text, kinds, 2 * SET_SIZE, false) ||
        !template_walk::fits(text, kinds, 0, false))
      throw "record template does not fit a list of reals";
  }
};

// The list is held in a block of MAX_REALS items: a longer list writes
// nothing and ends the run with the run-time failure ERR_OUTSIDE_LIMITS.
inline constexpr std::size_t MAX_REALS = 512;
void WRITE_REAL_LIST(UNIT unit, std::string_view tmpl, std::span<const double> reals,
                     const SITE &where);

template <std::size_t SET_SIZE>
void WRITE_REALS(UNIT unit, WFORMAT_REALS<SET_SIZE> fmt, std::span<const double> reals) {
  WRITE_REAL_LIST(unit, fmt.text, reals, fmt.where);
}

// ---------------------------------------------------------------------------
// Formatted reads.

// One receiving variable as the reader sees it.
struct VAR {
  char kind;
  void *target;
  std::size_t length; // A only
};

inline VAR MAKE_VAR(std::int32_t &v) {
  return VAR{'I', &v, 0};
}
inline VAR MAKE_VAR(double &v) {
  return VAR{'F', &v, 0};
}
template <std::size_t L>
inline VAR MAKE_VAR(TEXT<L> &v) {
  return VAR{'A', v.data(), L};
}

template <class... VARS>
struct RFORMAT {
  std::string_view text;
  SITE where;
  template <class S>
  requires std::convertible_to<const S &, std::string_view>
  consteval RFORMAT(const S &s, SITE w = HERE()) : text(s), where(w) {
    constexpr char kinds[sizeof...(VARS) + 1] = {ITEM_KIND<VARS>::value..., '\0'};
    if (!template_walk::fits(text, kinds, sizeof...(VARS), true))
      throw "input template does not fit its variables";
  }
};

// Reads one record from the stream and converts its fields into the
// variables; every failure ends the run with the failure report.
void READ_VARS(UNIT unit, std::string_view tmpl, std::span<const VAR> vars, const SITE &where);

// The conversion of one record, without a stream: returns 0 or the error
// number of the first field that fails; a record longer than MAX_RECORD
// gives ERR_LINE_TOO_LONG, a template that does not parse or exceeds the
// walk's bounds ERR_BAD_REAL.  Exposed for tests and fuzzers.
int CONVERT_RECORD(std::string_view record, std::string_view tmpl, std::span<const VAR> vars);

template <class... VARS>
void READ(UNIT unit, RFORMAT<std::type_identity_t<VARS>...> fmt, VARS &...vars) {
  const std::array<VAR, sizeof...(VARS)> list{MAKE_VAR(vars)...};
  READ_VARS(unit, fmt.text, list, fmt.where);
}

// The free-form read: values separated by blanks, tabs, commas or line
// ends, with null values, r*value and the slash.  Starts with a new record
// and skips the rest of the last record it uses.
void READ_LIST(UNIT unit, std::span<double> vars, SITE where = HERE());

// The free-form read on records from any source: `source` fills `line`
// (room for MAX_RECORD + 1 characters) and `len` with the next record and
// returns 0, or returns the error number that ends the read.  Returns 0 or
// the error number of the read.
using RECORD_SOURCE = int (*)(void *context, char *line, std::size_t &len);
int SCAN_LIST(RECORD_SOURCE source, void *context, std::span<double> vars);

// The conversion of one F-field or free-form value (blanks already
// removed): 0 or the error number; a text longer than MAX_RECORD, which no
// record can hold, gives ERR_LINE_TOO_LONG.
int CONVERT_REAL(std::string_view chars, double &value);
