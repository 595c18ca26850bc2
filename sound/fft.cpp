// The real transform of a power-of-two length: its twiddle factors, its
// passes of radix 4 and 2 over the n/2 complex samples, and the last step
// that turns their transform into the real samples' one.
#include "sound/fft.hpp"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

// The passes and the last step are compiled twice on x86-64, for the
// processors with AVX2 and for all others, and the first call picks one:
// the same operations on each element either way (no fused multiply-add in
// either), so the same bits.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FFT_CLONES
#endif
// The runs a pass writes never overlap within one loop, which the
// compiler cannot see when their distance is a variable.
#if defined(__EMSCRIPTEN__)
#define FFT_RUNS_APART
#elif defined(__clang__)
#define FFT_RUNS_APART _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define FFT_RUNS_APART _Pragma("GCC ivdep")
#else
#define FFT_RUNS_APART
#endif

namespace sound {

namespace {

// cos and sin of 2 pi k / n, the angle first brought into [0, pi / 4] by
// the circle's symmetries, so that the factors at a quarter, a half and an
// eighth of the circle are exact or as near as a double holds.
std::pair<double, double> unit(std::size_t k, std::size_t n) {
  k %= n;
  if (2 * k > n) {
    const auto [c, s] = unit(n - k, n); // 2 pi - angle
    return {c, -s};
  }
  if (4 * k > n) {
    const auto [c, s] = unit(n / 2 - k, n); // pi - angle
    return {-c, s};
  }
  if (8 * k > n) {
    const auto [c, s] = unit(n / 4 - k, n); // pi / 2 - angle
    return {s, c};
  }
  const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
  return {std::cos(angle), std::sin(angle)};
}

// The n/2 complex samples x[2t] + i x[2t+1], as the first pass reads them.
struct interleaved {
  const double *x;
  double offset;
  double re(std::size_t t) const { return x[2 * t] - offset; }
  double im(std::size_t t) const { return x[2 * t + 1] - offset; }
};
struct split {
  const double *r, *i;
  double re(std::size_t t) const { return r[t]; }
  double im(std::size_t t) const { return i[t]; }
};

// A radix-4 butterfly on a, b, c, d (the elements a quarter of the length
// apart): its four outputs before the twiddle factors,
//   y0 = (a + c) + (b + d),   y1 = (a - c) - i (b - d),
//   y2 = (a + c) - (b + d),   y3 = (a - c) + i (b - d).
struct four {
  double r0, i0, r1, i1, r2, i2, r3, i3;
};
inline four butterfly(double ar, double ai, double br, double bi, double cr, double ci, double dr,
                      double di) {
  const double t0r = ar + cr, t0i = ai + ci, t1r = ar - cr, t1i = ai - ci;
  const double t2r = br + dr, t2i = bi + di, t3r = br - dr, t3i = bi - di;
  return {t0r + t2r, t0i + t2i, t1r + t3i, t1i - t3r, t0r - t2r, t0i - t2i, t1r - t3i, t1i + t3r};
}

// The first pass, over the whole length (stride 1) of the samples x less
// `offset`, read as complex ones: the elements p, p + m, p + 2m, p + 3m
// make the outputs 4p .. 4p + 3.
FFT_CLONES void first_pass(const double *__restrict x, double offset, std::size_t m,
                           const double *__restrict w, double *__restrict yr,
                           double *__restrict yi) {
  const interleaved in{x, offset};
  const double *w1r = w, *w1i = w + m, *w2r = w + 2 * m, *w2i = w + 3 * m, *w3r = w + 4 * m,
               *w3i = w + 5 * m;
  for (std::size_t p = 0; p < m; ++p) {
    const four y = butterfly(in.re(p), in.im(p), in.re(p + m), in.im(p + m), in.re(p + 2 * m),
                             in.im(p + 2 * m), in.re(p + 3 * m), in.im(p + 3 * m));
    yr[4 * p] = y.r0;
    yi[4 * p] = y.i0;
    yr[4 * p + 1] = y.r1 * w1r[p] - y.i1 * w1i[p];
    yi[4 * p + 1] = y.r1 * w1i[p] + y.i1 * w1r[p];
    yr[4 * p + 2] = y.r2 * w2r[p] - y.i2 * w2i[p];
    yi[4 * p + 2] = y.r2 * w2i[p] + y.i2 * w2r[p];
    yr[4 * p + 3] = y.r3 * w3r[p] - y.i3 * w3i[p];
    yi[4 * p + 3] = y.r3 * w3i[p] + y.i3 * w3r[p];
  }
}

// A later radix-4 pass, stride s: for each p, the runs of s elements at
// s p, s (p + m), s (p + 2m), s (p + 3m) make the runs at s 4p .. s (4p + 3).
FFT_CLONES void radix4_pass(const double *__restrict xr, const double *__restrict xi, std::size_t s,
                            std::size_t m, const double *__restrict w, double *__restrict yr,
                            double *__restrict yi) {
  for (std::size_t p = 0; p < m; ++p) {
    const double w1r = w[p], w1i = w[m + p], w2r = w[2 * m + p], w2i = w[3 * m + p],
                 w3r = w[4 * m + p], w3i = w[5 * m + p];
    const std::size_t a = s * p, b = s * (p + m), c = s * (p + 2 * m), d = s * (p + 3 * m);
    const std::size_t o = 4 * s * p;
    FFT_RUNS_APART
    for (std::size_t q = 0; q < s; ++q) {
      const four y = butterfly(xr[a + q], xi[a + q], xr[b + q], xi[b + q], xr[c + q], xi[c + q],
                               xr[d + q], xi[d + q]);
      yr[o + q] = y.r0;
      yi[o + q] = y.i0;
      yr[o + s + q] = y.r1 * w1r - y.i1 * w1i;
      yi[o + s + q] = y.r1 * w1i + y.i1 * w1r;
      yr[o + 2 * s + q] = y.r2 * w2r - y.i2 * w2i;
      yi[o + 2 * s + q] = y.r2 * w2i + y.i2 * w2r;
      yr[o + 3 * s + q] = y.r3 * w3r - y.i3 * w3i;
      yi[o + 3 * s + q] = y.r3 * w3i + y.i3 * w3r;
    }
  }
}

// The last radix-4 pass (length 4, all factors 1): runs of s = n/8.
FFT_CLONES void last_radix4_pass(const double *__restrict xr, const double *__restrict xi,
                                 std::size_t s, double *__restrict yr, double *__restrict yi) {
  FFT_RUNS_APART
  for (std::size_t q = 0; q < s; ++q) {
    const four y = butterfly(xr[q], xi[q], xr[s + q], xi[s + q], xr[2 * s + q], xi[2 * s + q],
                             xr[3 * s + q], xi[3 * s + q]);
    yr[q] = y.r0;
    yi[q] = y.i0;
    yr[s + q] = y.r1;
    yi[s + q] = y.i1;
    yr[2 * s + q] = y.r2;
    yi[2 * s + q] = y.i2;
    yr[3 * s + q] = y.r3;
    yi[3 * s + q] = y.i3;
  }
}

// The radix-2 pass (length 2, factor 1): runs of s = n/4.
template <class In>
inline void radix2(In in, std::size_t s, double *__restrict yr, double *__restrict yi) {
  FFT_RUNS_APART
  for (std::size_t q = 0; q < s; ++q) {
    const double ar = in.re(q), ai = in.im(q), br = in.re(s + q), bi = in.im(s + q);
    yr[q] = ar + br;
    yi[q] = ai + bi;
    yr[s + q] = ar - br;
    yi[s + q] = ai - bi;
  }
}

FFT_CLONES void radix2_pass(const double *__restrict xr, const double *__restrict xi, std::size_t s,
                            double *__restrict yr, double *__restrict yi) {
  radix2(split{xr, xi}, s, yr, yi);
}

// From Z, the transform of the m = n/2 complex samples, to X: with
// E = (Z[k] + conj Z[m-k]) / 2 and O = (Z[k] - conj Z[m-k]) / 2i, the
// transforms of the even and of the odd samples, X[k] = E + W^k O and
// X[m-k] = conj(E - W^k O), W = exp(-2 pi i / n).
FFT_CLONES void join(const double *__restrict zr, const double *__restrict zi, std::size_t m,
                     const double *__restrict wr, const double *__restrict wi,
                     double *__restrict xr, double *__restrict xi) {
  xr[0] = zr[0] + zi[0];
  xi[0] = 0.0;
  xr[m] = zr[0] - zi[0];
  xi[m] = 0.0;
  const std::size_t half = m / 2;
  for (std::size_t k = 1; k < half; ++k) {
    const double ar = zr[k], ai = zi[k], br = zr[m - k], bi = zi[m - k];
    const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
    const double odd_r = 0.5 * (ai + bi), odd_i = 0.5 * (br - ar);
    const double tr = odd_r * wr[k] - odd_i * wi[k], ti = odd_r * wi[k] + odd_i * wr[k];
    xr[k] = er + tr;
    xi[k] = ei + ti;
    xr[m - k] = er - tr;
    xi[m - k] = ti - ei;
  }
  // k = m/2, its own mirror image: W^k = -i.
  if (half > 0) {
    xr[half] = zr[half];
    xi[half] = -zi[half];
  }
}

} // namespace

real_fft::real_fft(std::size_t n) : n_(n) {
  if (n < 4 || (n & (n - 1)) != 0)
    throw std::invalid_argument("real_fft: the length must be a power of two from 4");
  const std::size_t m = n / 2;
  std::size_t length = m;
  while (length >= 4) {
    const std::size_t quarter = length / 4;
    passes_.push_back(pass{length, 4, twiddle_.size()});
    const std::size_t at = twiddle_.size();
    twiddle_.resize(at + 6 * quarter);
    for (std::size_t r = 1; r <= 3; ++r)
      for (std::size_t p = 0; p < quarter; ++p) {
        const auto [c, s] = unit(r * p, length);
        twiddle_[at + (2 * r - 2) * quarter + p] = c;
        twiddle_[at + (2 * r - 1) * quarter + p] = -s;
      }
    length /= 4;
  }
  if (length == 2) passes_.push_back(pass{2, 2, 0});
  split_re_.resize(m / 2 + 1);
  split_im_.resize(m / 2 + 1);
  for (std::size_t k = 0; k <= m / 2; ++k) {
    const auto [c, s] = unit(k, n);
    split_re_[k] = c;
    split_im_[k] = -s;
  }
}

double real_fft::bytes(std::size_t n) {
  // Six doubles for each quarter of every radix-4 pass's length (at most
  // n in all), and two for each k up to n/4.
  const double d = static_cast<double>(n);
  return 8.0 * (d + 2.0 * (d / 4.0 + 1.0));
}

void real_fft::forward(std::span<const double> x, std::span<double> re, std::span<double> im,
                       std::span<double> scratch, double offset) const {
  const std::size_t m = n_ / 2;
  if (x.size() != n_ || re.size() != m + 1 || im.size() != m + 1 || scratch.size() != n_)
    throw std::invalid_argument("real_fft: the spans do not fit the length");
  // The passes alternate between the two buffers so that the last one
  // writes the scratch, which the last step reads.
  double *const buffer_r[2] = {scratch.data(), re.data()};
  double *const buffer_i[2] = {scratch.data() + m, im.data()};
  const std::size_t count = passes_.size();
  const double *in_r = nullptr, *in_i = nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    const pass &ps = passes_[k];
    const std::size_t to = (count - 1 - k) % 2;
    double *out_r = buffer_r[to], *out_i = buffer_i[to];
    const std::size_t s = m / ps.length;
    if (ps.radix == 2) {
      if (k == 0)
        radix2(interleaved{x.data(), offset}, s, out_r, out_i); // (a transform of 4 samples)
      else
        radix2_pass(in_r, in_i, s, out_r, out_i);
    } else if (k == 0) {
      first_pass(x.data(), offset, ps.length / 4, twiddle_.data() + ps.twiddles, out_r, out_i);
    } else if (ps.length == 4) {
      last_radix4_pass(in_r, in_i, s, out_r, out_i);
    } else {
      radix4_pass(in_r, in_i, s, ps.length / 4, twiddle_.data() + ps.twiddles, out_r, out_i);
    }
    in_r = out_r;
    in_i = out_i;
  }
  join(scratch.data(), scratch.data() + m, m, split_re_.data(), split_im_.data(), re.data(),
       im.data());
}

} // namespace sound
