// The helpers the library's files share (internal.hpp): the check of a
// finite value and the program's component list made from and turned back
// into a component_list.
#include "lib/internal.hpp"

#include <cmath>
#include <string>

namespace sonabrik::internal {

void require_finite(double v, const char *what) {
  if (!std::isfinite(v))
    throw error(std::string(what) + " is not a finite number: " + shortest_text(v));
}

std::unique_ptr<LIST> new_list() {
  return std::make_unique_for_overwrite<LIST>();
}

std::unique_ptr<LIST> to_list(const component_list &c) {
  if (c.frequency_hz.size() != c.level_db.size())
    throw error("component list: " + counted(c.frequency_hz.size(), "frequency", "frequencies") +
                " but " + counted(c.level_db.size(), "level", "levels"));
  if (c.size() > max_components)
    throw error("component list: " + std::to_string(c.size()) +
                " components, more than the capacity of " + std::to_string(max_components));
  auto l = new_list();
  for (std::size_t k = 0; k < c.size(); ++k) {
    l->freq[k + 1] = c.frequency_hz[k];
    l->level[k + 1] = c.level_db[k];
  }
  l->count = static_cast<std::int32_t>(c.size());
  return l;
}

component_list from_list(const LIST &l) {
  component_list c;
  c.frequency_hz.assign(l.freq.begin() + 1, l.freq.begin() + 1 + l.count);
  c.level_db.assign(l.level.begin() + 1, l.level.begin() + 1 + l.count);
  return c;
}

} // namespace sonabrik::internal
