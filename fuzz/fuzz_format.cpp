// Output formatting: any template text with any items, and the program's
// own numeric templates with any values (NaN, infinities, huge and tiny).
#include "recio/record.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Every template of the program that formats numbers.
constexpr const char *NUMERIC_TEMPLATES[] = {
    "(1X,3F10.1)",
    "(5X,2F10.2)",
    "('The lowest component is',F5.1,' Hz')",
    "('The highest component is',f8.1,' Hz')",
    "(' !! frequency ',F6.1,' Hz is not there !!')",
    "('  Component freq. ',F7.1,' Hz.  Enter level in dB ')",
    "(' Band',I2,': required total power =',F7.2,' dB, actual =',F7.2,' dB')",
    "(1X,/,(2F8.1,'  |',2F6.1,' [',F5.1,' ]'))",
    "(1X,F6.1,' dB @ ',F8.1,' Hz.  From ',F8.1,' to ',F8.1,' Hz')",
    "(' Pink noise overall level = ',f7.1)",
    "(' Enter the spectrum level of the pink noise in dB at ',F6.0,' Hz')",
    "(1x,i2,': total level (dB) in 1/3  ',   'octave centred at ',f7.1,' Hz ?')",
    "(' max',I5,' Components: increase N_COMP in source',' and recompile')",
    "(' Removed freq. ',I4,' : ')",
    "(/,1X,I3,' Enter lower freq. limit of noise band [Hz] ')",
};

// The kinds of the data edit items that the first `want` items meet.
struct KIND_SINK {
  std::size_t want;
  std::array<char, 32> kinds{};
  std::size_t n = 0;
  void literal(std::string_view) {}
  void skip(int) {}
  void slash() {}
  bool data(DATA_EDIT e) {
    if (n >= want) return false;
    kinds[n++] = static_cast<char>(e.kind);
    return true;
  }
  bool more() const { return n < want; }
};

struct COUNT {
  std::size_t records = 0;
};

void count_record(void *context, std::string_view record) {
  if (record.size() > MAX_RECORD) __builtin_trap();
  ++static_cast<COUNT *>(context)->records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  // Items: the bytes after the selector taken as doubles, integers and a text.
  std::array<ITEM, 32> items{};
  std::size_t n_items = 0;
  std::size_t p = 2;
  while (n_items < items.size() && p + 8 <= size) {
    double d;
    std::memcpy(&d, data + p, 8);
    std::int32_t i;
    std::memcpy(&i, data + p, 4);
    const std::uint8_t kind = data[p] % 3;
    if (kind == 0)
      items[n_items++] = MAKE_ITEM(i);
    else if (kind == 1)
      items[n_items++] = MAKE_ITEM(d);
    else
      items[n_items++] = MAKE_ITEM(std::string_view(reinterpret_cast<const char *>(data + p), 8));
    p += 8;
  }
  COUNT count;
  if (data[0] % 2 == 0) {
    // A program template, each item of the kind its edit item takes.
    const char *tmpl = NUMERIC_TEMPLATES[data[1] % std::size(NUMERIC_TEMPLATES)];
    KIND_SINK kinds{n_items};
    if (!template_walk::walk(tmpl, kinds)) __builtin_trap();
    for (std::size_t k = 0; k < n_items; ++k) {
      double d;
      std::memcpy(&d, data + 2 + 8 * k, 8);
      std::int32_t i;
      std::memcpy(&i, data + 2 + 8 * k, 4);
      items[k] = kinds.kinds[k] == 'I' ? MAKE_ITEM(i) : MAKE_ITEM(d);
    }
    if (!FORMAT_ITEMS(tmpl, std::span<const ITEM>(items.data(), n_items), count_record, &count))
      __builtin_trap();
  } else {
    // Any text as a template: it either parses and formats, or is refused
    // (it does not parse, or exceeds the walk's bounds) before any record.
    const std::string_view tmpl(reinterpret_cast<const char *>(data + 1),
                                size - 1 < 64 ? size - 1 : 64);
    const bool formatted =
        FORMAT_ITEMS(tmpl, std::span<const ITEM>(items.data(), n_items), count_record, &count);
    if (formatted ? count.records == 0 : count.records != 0) __builtin_trap();
  }
  return 0;
}
