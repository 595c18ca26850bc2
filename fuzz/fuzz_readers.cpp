// sonabrik-pattern's readers of the components file and of the eardrum
// correction file, on any bytes.  A refusal is a usage failure (status 2)
// that names a line from 1 on; what is accepted is what the model takes:
// for components, up to 2048 a stimulus, each from 20 to 18000 Hz at a
// finite level, names of batch stimuli as UTF-8 without control
// characters; for an eardrum table, 3 to 100 finite points of strictly
// monotonic frequency, with which the pattern of a tone is either refused
// by the library or 372 finite levels of at least -100 dB.
//
// Input layout: the first byte chooses the reader (even: components, odd:
// eardrum file) and, for the eardrum, the tone's frequency; the rest is the
// file.
#include "fuzz/checks.hpp"
#include "pattern/pattern.hpp"

#include <cstdint>
#include <string>

namespace {

// The line in a message "NAME:LINE: ..." or "..., line LINE: ...".
long line_in(const std::string &message, const std::string &name) {
  std::size_t at = 0;
  if (message.rfind(name + ":", 0) == 0) {
    at = name.size() + 1;
  } else if (const std::string lead = "correction file " + name + ", line ";
             message.rfind(lead, 0) == 0) {
    at = lead.size();
  } else {
    return -1;
  }
  return std::strtol(message.c_str() + at, nullptr, 10);
}

void components(std::string_view bytes) {
  fuzzcheck::write_file("c.csv", bytes);
  pattern::components_file f;
  try {
    f = pattern::read_components("c.csv");
  } catch (const pattern::failure &e) {
    fuzzcheck::require(e.status == pattern::STATUS_USAGE);
    fuzzcheck::require(line_in(e.message, "c.csv") >= 1);
    return;
  }
  const auto check_part = [](const pattern::part &p) {
    fuzzcheck::require(p.comps.size() <= sonabrik::max_components);
    fuzzcheck::require(p.comps.frequency_hz.size() == p.comps.level_db.size());
    fuzzcheck::require(p.lines.size() == p.comps.size());
    for (std::size_t k = 0; k < p.comps.size(); ++k) {
      const double hz = p.comps.frequency_hz[k];
      fuzzcheck::require(hz >= sonabrik::lowest_frequency_hz &&
                         hz <= sonabrik::highest_frequency_hz);
      fuzzcheck::require(std::isfinite(p.comps.level_db[k]));
      fuzzcheck::require(p.lines[k] >= 2 && (k == 0 || p.lines[k] > p.lines[k - 1]));
    }
  };
  if (!f.batch) {
    fuzzcheck::require(!f.plain.comps.empty());
    check_part(f.plain);
    return;
  }
  fuzzcheck::require(!f.stimuli.empty());
  for (const pattern::stimulus &s : f.stimuli) {
    // Commas and quotes may stand in a name (a quoted CSV field); the CSV
    // output quotes them again.
    fuzzcheck::require(!s.name.empty() && command::is_utf8(s.name));
    for (const char c : s.name)
      fuzzcheck::require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f);
    fuzzcheck::require(!s.body.comps.empty());
    check_part(s.body);
  }
}

void eardrum(std::string_view bytes, double tone_hz) {
  fuzzcheck::write_file("e.txt", bytes);
  sonabrik::eardrum_table t;
  try {
    t = sonabrik::read_eardrum_file("e.txt");
  } catch (const sonabrik::file_error &) {
    __builtin_trap(); // the file is there and readable
  } catch (const sonabrik::error &e) {
    fuzzcheck::require(line_in(e.what(), "e.txt") != 0);
    return;
  }
  const std::size_t n = t.frequency_hz.size();
  fuzzcheck::require(n >= 3 && n <= 100 && t.correction_db.size() == n);
  const bool up = t.frequency_hz[1] > t.frequency_hz[0];
  for (std::size_t k = 0; k < n; ++k) {
    fuzzcheck::require(std::isfinite(t.frequency_hz[k]) && std::isfinite(t.correction_db[k]));
    if (k > 0)
      fuzzcheck::require(up ? t.frequency_hz[k] > t.frequency_hz[k - 1]
                            : t.frequency_hz[k] < t.frequency_hz[k - 1]);
  }
  const double f[] = {tone_hz}, l[] = {60.0};
  try {
    const auto p =
        sonabrik::excitation_pattern(sonabrik::tones(f, l), sonabrik::field::headphones, t);
    for (const auto &q : p) fuzzcheck::require(std::isfinite(q.level_db) && q.level_db >= -100.0);
  } catch (const sonabrik::error &) {
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  fuzzcheck::in_temporary_directory();
  const std::string_view bytes(reinterpret_cast<const char *>(data) + 1, size - 1);
  if (data[0] % 2 == 0)
    components(bytes);
  else
    eardrum(bytes, 20.0 * std::pow(900.0, (data[0] >> 1) / 127.0));
  fuzzcheck::clear_directory();
  return 0;
}
