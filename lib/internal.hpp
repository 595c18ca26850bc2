// What the library's files share: the check of a finite value and the
// interactive program's component list (arrays indexed from 1 with a
// count), made from and turned back into a component_list.  Defined once,
// in internal.cpp.
#pragma once

#include "sonabrik/sonabrik.hpp"

#include "stimulus/complist.hpp"

#include <cstdint>
#include <memory>

namespace sonabrik::internal {

// Each function is hidden: the shared library exports the interfaces alone
// (sonabrik.map exports every name in sonabrik::).
[[gnu::visibility("hidden")]] void require_finite(double v, const char *what);

// The program's component list: arrays indexed from 1 with a count.
struct LIST {
  COMP_ARRAY freq;  // entries beyond the count are never read, so they are
  COMP_ARRAY level; // left unset
  std::int32_t count = 0;
};

// Heap-held, since two arrays of 2049 doubles are large for a thread's
// stack in a batch.
[[gnu::visibility("hidden")]] std::unique_ptr<LIST> new_list();

[[gnu::visibility("hidden")]] std::unique_ptr<LIST> to_list(const component_list &c);

[[gnu::visibility("hidden")]] component_list from_list(const LIST &l);

// The pattern of no component: every point at the floor, as the model
// leaves a grid point that nothing excites.
[[gnu::visibility("hidden")]] pattern floor_pattern();

} // namespace sonabrik::internal
