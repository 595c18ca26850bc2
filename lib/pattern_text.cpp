// The text of patterns: the table file's text, the ERB number as the grid's
// decimal, and the delimited text (its header and its rows, with the grid's
// first columns made once).
#include "sonabrik/sonabrik.hpp"

#include "excitation/excitsum.hpp"
#include "output/tablefile.hpp"
#include "recio/record.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sonabrik {

std::string table_text(const pattern &p) {
  std::string text;
  const RECORD_SINK add = [](void *context, std::string_view record) {
    auto &t = *static_cast<std::string *>(context);
    t.append(record);
    t.append("\r\n");
  };
  FTABHEAD(add, &text);
  for (const pattern_point &q : p) FTABROW(q.frequency_hz, q.erb_number, q.level_db, add, &text);
  return text;
}

double erb_decimal(double erb) {
  // erb * 10 rounds to the whole number of tenths, and the division by 10
  // rounds that quotient once, to the double nearest the decimal.
  return std::round(erb * 10.0) / 10.0;
}

std::string pattern_header(char separator, bool named) {
  std::string h = named ? std::string("stimulus") + separator : std::string();
  return h + "frequency_hz" + separator + "erb_number" + separator + "level_db\n";
}

namespace {

// The first columns of a row: the frequency and the ERB number (as the
// grid's decimal), each followed by the separator.
void lead_columns(std::string &out, const pattern_point &q, char separator) {
  append_shortest_text(out, q.frequency_hz);
  out += separator;
  append_shortest_text(out, erb_decimal(q.erb_number));
  out += separator;
}

// The first columns of every row of the grid, the same in every pattern,
// made once for each separator by the writer of rows itself: a row whose
// frequency and ERB number are the grid point's takes their text from here.
struct LEAD_TEXT {
  std::array<std::uint64_t, pattern_points> fc_bits, e_bits;
  std::string text;
  std::array<std::uint32_t, pattern_points + 1> at; // row n is text[at[n], at[n + 1])
  explicit LEAD_TEXT(char separator) {
    const excit_detail::GRID_POINT *grid = excit_detail::GRIDPTS();
    at[0] = 0;
    for (std::size_t n = 0; n < pattern_points; ++n) {
      fc_bits[n] = std::bit_cast<std::uint64_t>(grid[n].fc);
      e_bits[n] = std::bit_cast<std::uint64_t>(grid[n].e);
      lead_columns(text, pattern_point{grid[n].fc, grid[n].e, 0.0}, separator);
      at[n + 1] = static_cast<std::uint32_t>(text.size());
    }
  }
};

const LEAD_TEXT *lead_text(char separator) {
  // A process that writes one pattern does not make the text it would use
  // once.
  static std::atomic<bool> again{false};
  if (!again.exchange(true, std::memory_order_relaxed)) return nullptr;
  if (separator == ',') {
    static const LEAD_TEXT comma(',');
    return &comma;
  }
  if (separator == '\t') {
    static const LEAD_TEXT tab('\t');
    return &tab;
  }
  return nullptr;
}

} // namespace

std::string pattern_rows(std::span<const pattern_point> p, char separator,
                         const std::string *stimulus) {
  const std::string_view name = stimulus != nullptr ? std::string_view(*stimulus) : "";
  // Written in place: room for the longest row of each point, cut to what
  // was written.  A number's shortest text takes at most 24 characters.
  std::string out(p.size() * (name.size() + 1 + 3 * 25 + 3), '\0');
  char *at = out.data();
  const LEAD_TEXT *lead = p.size() == pattern_points ? lead_text(separator) : nullptr;
  std::string scratch;
  for (std::size_t n = 0; n < p.size(); ++n) {
    const pattern_point &q = p[n];
    if (stimulus != nullptr) {
      at = std::copy(name.begin(), name.end(), at);
      *at++ = separator;
    }
    if (lead != nullptr && std::bit_cast<std::uint64_t>(q.frequency_hz) == lead->fc_bits[n] &&
        std::bit_cast<std::uint64_t>(q.erb_number) == lead->e_bits[n]) {
      at = std::copy(lead->text.data() + lead->at[n], lead->text.data() + lead->at[n + 1], at);
    } else {
      scratch.clear();
      lead_columns(scratch, q, separator);
      at = std::copy(scratch.begin(), scratch.end(), at);
    }
    at = std::to_chars(at, out.data() + out.size(), q.level_db).ptr;
    *at++ = '\n';
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

} // namespace sonabrik
