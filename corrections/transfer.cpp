#include "corrections/transfer.hpp"

#include "corrections/interp.hpp"

#include <array>
#include <cstdint>

namespace {

constexpr std::int32_t N_TRANSF = 40;

// Entries 1..N_TRANSF; entry 0 unused.
using FREQ_COLUMN = std::array<double, N_TRANSF + 1>;
using CORR_COLUMN = std::array<float, N_TRANSF + 1>;

// Frequencies in Hz, shared by the three columns.
constexpr FREQ_COLUMN TRANSF_FQ{
    0.0,    0.0,     20.0,    25.0,    31.5,    40.0,    50.0,    63.0,   80.0,   100.0,  125.0,
    160.0,  200.0,   250.0,   315.0,   400.0,   500.0,   630.0,   750.0,  800.0,  1000.0, 1250.0,
    1500.0, 1600.0,  2000.0,  2500.0,  3000.0,  3150.0,  4000.0,  5000.0, 6000.0, 6300.0, 8000.0,
    9000.0, 10000.0, 11200.0, 12500.0, 14000.0, 15000.0, 16000.0, 20000.0};

// Middle-ear transmission in dB.
constexpr CORR_COLUMN MID_TAB{
    0.0f,   -50.0f, -39.15f, -31.4f, -25.4f, -20.9f, -18.0f, -16.1f, -14.2f, -12.5f, -11.13f,
    -9.71f, -8.42f, -7.2f,   -6.1f,  -4.7f,  -3.7f,  -3.0f,  -2.7f,  -2.6f,  -2.6f,  -2.7f,
    -3.7f,  -4.6f,  -8.5f,   -10.8f, -7.3f,  -6.7f,  -5.7f,  -5.7f,  -7.6f,  -8.4f,  -11.3f,
    -10.6f, -9.9f,  -11.9f,  -13.9f, -16.0f, -17.3f, -17.8f, -20.0f};

// Frontal free field to eardrum in dB.
constexpr CORR_COLUMN SHAW_TAB{
    0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 0.1f,  0.3f,  0.5f,  0.9f,
    1.4f,  1.6f,  1.7f, 2.5f, 2.7f, 2.6f,  2.6f,  3.2f, 5.2f, 6.6f, 12.0f, 16.8f, 15.3f, 15.2f,
    14.2f, 10.7f, 7.1f, 6.4f, 1.8f, -0.9f, -1.6f, 1.9f, 4.9f, 2.0f, -2.0f, 2.5f,  2.5f};

// Diffuse field to eardrum in dB.
constexpr CORR_COLUMN DIFF_TAB{
    0.0f,  0.0f,  0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f,  0.3f,  0.4f,  0.5f,
    1.0f,  1.6f,  1.7f, 2.2f, 2.7f, 2.9f, 3.8f, 5.3f, 6.8f, 7.2f, 10.2f, 14.9f, 14.5f, 14.4f,
    12.7f, 10.8f, 8.9f, 8.7f, 8.5f, 6.2f, 5.0f, 4.5f, 4.0f, 3.3f, 2.6f,  2.0f,  2.0f};

// The correction at f from one column: linear between the two enclosing
// points up to 31.5 Hz, the quadratic through three points above.
POLINT_FAILURE TRANSF_AT(const double &f, const CORR_COLUMN &column, double &y) {
  std::int32_t j = 0;
  LOCATE(TRANSF_FQ.data(), N_TRANSF, f, j);
  std::int32_t m = 3;
  std::int32_t k = WINDOW(j, N_TRANSF, m);
  if (k <= 2) {
    m = 2;
    k = WINDOW(j, N_TRANSF, m);
  }
  // The window's corrections, widened exactly from their held values.
  std::array<double, 4> ya{};
  for (std::int32_t i = 1; i <= m; ++i) ya[i] = static_cast<double>(column[k + i - 1]);
  y = 0.0;
  double dy = 0.0;
  return POLINT(TRANSF_FQ.data() + k - 1, ya.data(), m, f, y, dy);
}

} // namespace

POLINT_FAILURE MID_CORR(const double &f, double &corr) {
  return TRANSF_AT(f, MID_TAB, corr);
}

POLINT_FAILURE SHAW_COR(const double &f, double &corr) {
  return TRANSF_AT(f, SHAW_TAB, corr);
}

POLINT_FAILURE DIFF_COR(const double &f, double &corr) {
  return TRANSF_AT(f, DIFF_TAB, corr);
}
