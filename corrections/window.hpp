// The window of table points around a located interval.
#pragma once

#include <cstdint>

// The first point k of the m consecutive points (out of n) used to
// interpolate at a value lying in interval j of the table: the window is
// centred on the interval as far as the table's ends allow.
std::int32_t WINDOW(const std::int32_t &j, const std::int32_t &n, const std::int32_t &m);
