// The legend's plans: names read as values, the colour bar's labels, the
// rows of a long list and the labels at the curves' ends.
#include "chart/legend.hpp"

#include "chart/axes.hpp"
#include "sonabrik/text.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace sonabrik {

namespace {

// Decides what the legend says and where, drawing nothing. The colour bar's plan reads each
// curve's name as a number and unit, falls back to the curves' places in order when the names do
// not form one scale, and then tries ever coarser steps until the labels fit. The other functions
// choose which curves a short list or a crowded edge shows, and push labels apart. They share no
// state: each result follows from the arguments alone.
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// 1, 2 or 5 times 10^e, as exactly as a double carries it.
double nice(int m, int e) {
  return e >= 0 ? m * std::pow(10.0, e) : m / std::pow(10.0, -e);
}

// A value as a label: its shortest text, the minus sign as U+2212.
std::string shortest_label(double v) {
  // The test also catches negative zero, which would otherwise get a minus sign.
  std::string s = v == 0 ? std::string("0") : shortest_text(v);
  if (s[0] == '-') s.replace(0, 1, "\xE2\x88\x92");
  return s;
}

} // namespace

std::optional<name_value> read_name_value(std::string_view name) {
  const std::string_view minus = "\xE2\x88\x92";
  std::size_t i = 0;
  // Collects the number in plain ASCII for whole_number: a U+2212 becomes "-", and a leading "+"
  // is dropped.
  std::string number;
  if (name.substr(0, minus.size()) == minus) {
    number = "-";
    i = minus.size();
  } else if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
    if (name[0] == '-') number = "-";
    i = 1;
  }
  // Counts digits on both sides of the point, so ".5" passes the test below and "." or "-" alone
  // does not.
  std::size_t digits = 0;
  for (; i < name.size() && is_digit(name[i]); ++i, ++digits) number += name[i];
  if (i < name.size() && name[i] == '.') {
    number += name[i++];
    for (; i < name.size() && is_digit(name[i]); ++i, ++digits) number += name[i];
  }
  if (digits == 0) return std::nullopt;
  // An exponent only when digits follow: "5eggs" is 5 of eggs.
  if (i < name.size() && (name[i] == 'e' || name[i] == 'E')) {
    // j looks ahead past the e and its sign; i moves only once a digit is found there, so
    // otherwise the e is left to start the unit.
    std::size_t j = i + 1;
    if (j < name.size() && (name[j] == '+' || name[j] == '-')) ++j;
    if (j < name.size() && is_digit(name[j])) {
      number += name.substr(i, j - i);
      for (i = j; i < name.size() && is_digit(name[i]); ++i) number += name[i];
    }
  }
  const auto value = whole_number(number);
  if (!value) return std::nullopt;
  name_value v{*value, "", false};
  if (i == name.size()) return v;
  // Unsigned because isalpha is undefined for negative values; bytes from 0x80 up let a unit start
  // with a UTF-8 letter such as "µ".
  const auto c = static_cast<unsigned char>(name[i]);
  if (is_blank(name[i])) {
    v.spaced = true;
    while (i < name.size() && is_blank(name[i])) ++i;
  } else if (!(std::isalpha(c) || c == '%' || c >= 0x80)) {
    // "1,000 Hz" ends here: the number stops at the comma, which can start no unit.
    return std::nullopt;
  }
  std::string_view unit = name.substr(i);
  while (!unit.empty() && is_blank(unit.back())) unit.remove_suffix(1);
  v.unit = std::string(unit);
  if (v.unit.empty()) v.spaced = false;
  return v;
}

colour_bar_plan plan_colour_bar(std::span<const chart_series> series, double length, bool across) {
  const std::size_t n = series.size();
  colour_bar_plan plan;
  if (n == 0) return plan;
  // The values the names give, if they all do, in one unit, rising or
  // falling all along.
  std::vector<double> values;
  std::string unit;
  bool spaced = false, named = true;
  for (std::size_t i = 0; i < n && named; ++i) {
    const auto v = read_name_value(series[i].name);
    if (!v || (i > 0 && v->unit != unit)) {
      named = false;
      break;
    }
    // Only the first name decides the spacing, so "0 dB" and "3dB" count as the same unit and are
    // both written with a blank.
    if (i == 0) unit = v->unit, spaced = v->spaced;
    values.push_back(v->value);
  }
  if (named && n > 1) {
    // The first pair sets the direction and the others must follow it strictly. Equal neighbours
    // fail either way, which keeps the divisions by b - a and hi - lo below from being by zero.
    const bool rising = values[1] > values[0];
    for (std::size_t i = 1; i < n && named; ++i)
      named = rising ? values[i] > values[i - 1] : values[i] < values[i - 1];
  }
  if (!named) {
    values.clear();
    for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<double>(i + 1));
    unit.clear();
    plan.caption = "Curve";
  }
  const auto with_unit = [&](std::string s) {
    if (!unit.empty()) {
      if (spaced) s += ' ';
      s += unit;
    }
    return s;
  };
  plan.labels.push_back({0, with_unit(shortest_label(values.front()))});
  if (n == 1) return plan;
  plan.labels.push_back({1, with_unit(shortest_label(values.back()))});

  const double lo = std::min(values.front(), values.back());
  const double hi = std::max(values.front(), values.back());
  // No step finer than the curves' own: the least difference between
  // neighbours (1 between places in order).
  double finest = hi - lo;
  for (std::size_t k = 0; k + 1 < n; ++k)
    finest = std::min(finest, std::fabs(values[k + 1] - values[k]));
  // Where a value between the ends lies along the bar: between the two
  // curves whose values hold it, in proportion.
  const auto place = [&](double r) {
    for (std::size_t k = 0; k + 1 < n; ++k) {
      const double a = values[k], b = values[k + 1];
      // The product is zero or negative just when r lies between a and b, whichever is larger.
      // With values 0, 10, 40, r = 20 falls in the second pair: (1 + 10/30) / 2 = 0.667.
      if ((r - a) * (r - b) <= 0)
        return (static_cast<double>(k) + (r - a) / (b - a)) / static_cast<double>(n - 1);
    }
    return r <= lo ? 0.0 : 1.0;
  };
  const double eps = 1e-9;
  // Starts two decades below the range's own: a range of 40 starts at a step of 0.1. Places in
  // order need no step below 1.
  const int e0 = named ? static_cast<int>(std::floor(std::log10(hi - lo))) - 2 : 0;
  for (int e = e0;; ++e) {
    for (const int m : {1, 2, 5}) {
      const double step = nice(m, e);
      if (step < finest * (1 - 1e-9)) continue;
      // The multiples of step within the range; eps keeps one at an end that the division puts
      // slightly outside. From 3 to 40 by 10, k runs from 1 to 4.
      const auto k0 = static_cast<long long>(std::ceil(lo / step - eps));
      const auto k1 = static_cast<long long>(std::floor(hi / step + eps));
      std::vector<bar_label> between;
      double widest =
          std::max(text_width(plan.labels[0].text, 12), text_width(plan.labels[1].text, 12));
      for (long long k = k0; k <= k1; ++k) {
        const double r = static_cast<double>(k) * step;
        between.push_back({place(r), with_unit(tick_number(r, std::max(0, -e)))});
        widest = std::max(widest, text_width(between.back().text, 12));
      }
      const double need = number_spacing(widest, across);
      // The left side is the pixels between two multiples: a step of 10 in a range of 40 on 200
      // pixels gives 50. A step with at most one multiple in range is accepted whatever its width,
      // which ends the search.
      if (step / (hi - lo) * length < need - 1e-9 && k1 > k0) continue;
      // When the values fall from curve to curve, rising multiples have falling places, so they
      // are put in the bar's order first.
      std::sort(between.begin(), between.end(),
                [](const bar_label &a, const bar_label &b) { return a.at < b.at; });
      double last = 0; // the first curve's label, at the bar's start
      std::vector<bar_label> kept;
      for (auto &b : between) {
        const double px = b.at * length;
        // Measured from the last label kept and from the bar's end, so a multiple that equals an
        // end value is dropped in favour of that curve's own label.
        if (px - last < need - 1e-9 || length - px < need - 1e-9) continue;
        last = px;
        kept.push_back(std::move(b));
      }
      // The end labels are moved only now, since each rejected step still needed their texts for
      // the width.
      kept.insert(kept.begin(), std::move(plan.labels[0]));
      kept.push_back(std::move(plan.labels[1]));
      plan.labels = std::move(kept);
      return plan;
    }
  }
}

std::vector<std::optional<std::size_t>> list_rows(std::size_t n, std::size_t room) {
  room = std::max(room, std::min<std::size_t>(n, 3));
  std::vector<std::optional<std::size_t>> rows;
  if (n <= room) {
    for (std::size_t i = 0; i < n; ++i) rows.emplace_back(i);
    return rows;
  }
  // One row goes to the gap. With n = 10 and room = 6, shown is 5, head 3 and tail 2: rows 0, 1,
  // 2, the gap, 8, 9. Here n is above 3 and room at least 3, so head and tail are never 0.
  const std::size_t shown = room - 1, head = (shown + 1) / 2, tail = shown - head;
  for (std::size_t i = 0; i < head; ++i) rows.emplace_back(i);
  rows.emplace_back(std::nullopt);
  for (std::size_t i = n - tail; i < n; ++i) rows.emplace_back(i);
  return rows;
}

std::vector<std::size_t> labelled_ends(std::size_t n, std::size_t capacity) {
  std::vector<std::size_t> out;
  // At least two, for the first and the last; this also keeps the divisor below from being zero.
  capacity = std::max<std::size_t>(capacity, 2);
  if (n <= capacity) {
    for (std::size_t i = 0; i < n; ++i) out.push_back(i);
    return out;
  }
  // (n - 1) / (capacity - 1) rounded up. For n = 10 and capacity = 4, k = 3 gives 0, 3, 6 and then
  // 9; the last interval may be shorter than k.
  const std::size_t k = (n - 1 + capacity - 2) / (capacity - 1);
  for (std::size_t i = 0; i < n - 1; i += k) out.push_back(i);
  out.push_back(n - 1);
  return out;
}

std::vector<double> spread_labels(std::span<const double> wanted, double gap, double top,
                                  double bottom) {
  const std::size_t n = wanted.size();
  std::vector<double> out(n);
  if (n == 0) return out;
  if (static_cast<double>(n - 1) * gap > bottom - top) {
    for (std::size_t i = 0; i < n; ++i)
      out[i] =
          n == 1 ? top : top + (bottom - top) * static_cast<double>(i) / static_cast<double>(n - 1);
    return out;
  }
  // Runs of labels that touch: their first label, their size, and the sum
  // of the first label's heights each member asks for.
  struct run {
    std::size_t first, count;
    double sum, start;
  };
  std::vector<run> runs;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = std::clamp(wanted[i], top, bottom);
    runs.push_back({i, 1, w, w});
    // A merged run can move up into the one before it, so merging goes on backwards until a full
    // gap is left.
    while (runs.size() >= 2) {
      run &a = runs[runs.size() - 2];
      const run &b = runs.back();
      if (b.start - (a.start + static_cast<double>(a.count - 1) * gap) >= gap - 1e-9) break;
      // b's members now stand a.count places further down their run, so each asks for a first
      // height a.count * gap higher. Wanted 10 and 12 with gap 6: the sum is 10 + 12 - 6 = 16, the
      // start 8, and the labels land at 8 and 14, centred on 11.
      a.sum += b.sum - static_cast<double>(b.count * a.count) * gap;
      a.count += b.count;
      // The upper bound is not below top, because the test at the start has shown that all n
      // labels fit.
      a.start = std::clamp(a.sum / static_cast<double>(a.count), top,
                           bottom - static_cast<double>(a.count - 1) * gap);
      runs.pop_back();
    }
  }
  for (const auto &r : runs)
    for (std::size_t j = 0; j < r.count; ++j)
      out[r.first + j] = r.start + static_cast<double>(j) * gap;
  return out;
}

} // namespace sonabrik
