// The real transform against the sums that define it (a direct transform
// in long double), against Eigen's FFT on long random frames, and on the
// frames whose transforms are known exactly.
#include "sound/fft.hpp"

#include <gtest/gtest.h>
#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

struct transform {
  std::vector<double> re, im;
};

transform forward(const std::vector<double> &x) {
  const sound::real_fft fft(x.size());
  transform t{std::vector<double>(x.size() / 2 + 1), std::vector<double>(x.size() / 2 + 1)};
  std::vector<double> scratch(x.size());
  fft.forward(x, t.re, t.im, scratch);
  return t;
}

// X[k] = sum x[t] exp(-2 pi i k t / n) term by term in long double, the
// angle's k t taken modulo n.
std::vector<std::complex<long double>> direct(const std::vector<double> &x) {
  const std::size_t n = x.size();
  const long double pi = std::numbers::pi_v<long double>;
  std::vector<long double> c(n), s(n);
  for (std::size_t j = 0; j < n; ++j) {
    const long double angle = 2.0L * pi * static_cast<long double>(j) / static_cast<long double>(n);
    c[j] = std::cos(angle);
    s[j] = std::sin(angle);
  }
  std::vector<std::complex<long double>> out(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    long double re = 0.0L, im = 0.0L;
    for (std::size_t t = 0; t < n; ++t) {
      re += x[t] * c[(k * t) % n];
      im -= x[t] * s[(k * t) % n];
    }
    out[k] = {re, im};
  }
  return out;
}

std::vector<double> noise(std::size_t n, std::uint64_t seed) {
  std::vector<double> x(n);
  for (double &v : x) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    v = static_cast<double>(seed >> 11) * 0x1p-53 - 0.5;
  }
  return x;
}

// The largest difference of any bin from the reference, over the largest
// reference bin.
template <class C>
double worst(const transform &t, const std::vector<C> &ref) {
  double top = 0.0, diff = 0.0;
  for (std::size_t k = 0; k < ref.size(); ++k) {
    const auto r = static_cast<double>(ref[k].real()), i = static_cast<double>(ref[k].imag());
    top = std::max(top, std::hypot(r, i));
    diff = std::max(diff, std::hypot(t.re[k] - r, t.im[k] - i));
  }
  return diff / top;
}

TEST(RealFft, EqualsTheDirectSumsOnRandomFrames) {
  // Lengths whose half is a power of 4 (radix-4 passes alone) and those
  // with a radix-2 pass, from the shortest up.
  for (std::size_t n = 4; n <= 4096; n *= 2) {
    SCOPED_TRACE(n);
    const std::vector<double> x = noise(n, n);
    EXPECT_LE(worst(forward(x), direct(x)), 1e-14);
  }
}

TEST(RealFft, EqualsEigensOnLongRandomFrames) {
  for (const std::size_t n : {std::size_t{8192}, std::size_t{32768}, std::size_t{1} << 17}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = noise(n, 7 * n + 1);
    Eigen::FFT<double> eigen;
    eigen.SetFlag(Eigen::FFT<double>::HalfSpectrum);
    std::vector<std::complex<double>> ref(n / 2 + 1);
    eigen.fwd(ref.data(), x.data(), static_cast<Eigen::Index>(n));
    EXPECT_LE(worst(forward(x), ref), 1e-13);
  }
}

TEST(RealFft, KnownTransforms) {
  const std::size_t n = 1024;
  struct known {
    const char *name;
    double (*sample)(std::size_t t, std::size_t n);
    std::complex<double> (*bin)(std::size_t k, std::size_t n);
  };
  const known cases[] = {
      // An impulse at 0: every bin 1.
      {"impulse", [](std::size_t t, std::size_t) { return t == 0 ? 1.0 : 0.0; },
       [](std::size_t, std::size_t) { return std::complex<double>(1.0, 0.0); }},
      // A constant: n at bin 0.
      {"constant", [](std::size_t, std::size_t) { return 1.0; },
       [](std::size_t k, std::size_t n) {
         return std::complex<double>(k == 0 ? static_cast<double>(n) : 0.0, 0.0);
       }},
      // +1, -1, ...: n at bin n/2.
      {"alternating", [](std::size_t t, std::size_t) { return t % 2 == 0 ? 1.0 : -1.0; },
       [](std::size_t k, std::size_t n) {
         return std::complex<double>(k == n / 2 ? static_cast<double>(n) : 0.0, 0.0);
       }},
      // A cosine on bin 37: n/2 there; a sine on bin 300: -i n/2 there.
      {"cosine_on_a_bin",
       [](std::size_t t, std::size_t n) {
         return std::cos(2.0 * std::numbers::pi * static_cast<double>((37 * t) % n) /
                         static_cast<double>(n));
       },
       [](std::size_t k, std::size_t n) {
         return std::complex<double>(k == 37 ? static_cast<double>(n) / 2.0 : 0.0, 0.0);
       }},
      {"sine_on_a_bin",
       [](std::size_t t, std::size_t n) {
         return std::sin(2.0 * std::numbers::pi * static_cast<double>((300 * t) % n) /
                         static_cast<double>(n));
       },
       [](std::size_t k, std::size_t n) {
         return std::complex<double>(0.0, k == 300 ? -static_cast<double>(n) / 2.0 : 0.0);
       }},
      // An impulse at 1: exp(-2 pi i k / n).
      {"delayed_impulse", [](std::size_t t, std::size_t) { return t == 1 ? 1.0 : 0.0; },
       [](std::size_t k, std::size_t n) {
         const double a = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
         return std::complex<double>(std::cos(a), -std::sin(a));
       }},
  };
  for (const known &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> x(n);
    for (std::size_t t = 0; t < n; ++t) x[t] = c.sample(t, n);
    std::vector<std::complex<double>> ref(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) ref[k] = c.bin(k, n);
    EXPECT_LE(worst(forward(x), ref), 1e-15);
  }
  // The impulse's bins and the ends' imaginary parts are exact.
  std::vector<double> impulse(n, 0.0);
  impulse[0] = 1.0;
  const transform t = forward(impulse);
  for (std::size_t k = 0; k <= n / 2; ++k) {
    EXPECT_EQ(t.re[k], 1.0) << k;
    EXPECT_EQ(t.im[k], 0.0) << k;
  }
  const transform r = forward(noise(n, 3));
  EXPECT_EQ(r.im[0], 0.0);
  EXPECT_EQ(r.im[n / 2], 0.0);
}

TEST(RealFft, TakesTheOffsetAwayAsItReadsTheSamples) {
  // The transform of x less an offset is, bit for bit, the transform of
  // the differences, for the radix-2 first pass (4 samples) and the
  // radix-4 one.
  for (const std::size_t n : {std::size_t{4}, std::size_t{8}, std::size_t{2048}}) {
    SCOPED_TRACE(n);
    const std::vector<double> x = noise(n, 11 * n);
    std::vector<double> less(n);
    for (std::size_t t = 0; t < n; ++t) less[t] = x[t] - 0.3;
    const sound::real_fft fft(n);
    std::vector<double> re(n / 2 + 1), im(n / 2 + 1), scratch(n);
    fft.forward(x, re, im, scratch, 0.3);
    const transform ref = forward(less);
    EXPECT_EQ(re, ref.re);
    EXPECT_EQ(im, ref.im);
  }
}

TEST(RealFft, RefusesWhatDoesNotFit) {
  EXPECT_THROW(sound::real_fft(2), std::invalid_argument);
  EXPECT_THROW(sound::real_fft(48), std::invalid_argument);
  const sound::real_fft fft(16);
  std::vector<double> x(16), re(9), im(9), scratch(16), short_re(8);
  EXPECT_NO_THROW(fft.forward(x, re, im, scratch));
  EXPECT_THROW(fft.forward(x, short_re, im, scratch), std::invalid_argument);
  EXPECT_THROW(fft.forward(std::span<const double>(x).first(8), re, im, scratch),
               std::invalid_argument);
}

} // namespace
