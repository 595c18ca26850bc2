// The discrete Fourier transform of real samples, of a power-of-two length
// n from 4 on, in double precision:
//
//   X[k] = sum over t < n of x[t] exp(-2 pi i k t / n),   k = 0 .. n/2
//
// (the other half is the mirror image, X[n - k] = conj X[k]).  The n real
// samples are taken as n/2 complex ones, x[2t] + i x[2t+1]; their complex
// transform is computed in passes of radix 4 (and one of radix 2 when
// log2(n/2) is odd), each pass reading one buffer and writing the other in
// the order the next pass reads (Stockham's arrangement: no reordering
// pass, every access a run of consecutive numbers), and a last step splits
// it into the transforms of the even and the odd samples and joins those.
// Real and imaginary parts are kept in separate arrays.  Every twiddle
// factor is a cosine and a sine taken once, in the construction, of an
// angle reduced to the first octant.
//
// The transform of one length is made once and used from any number of
// threads at a time: forward() changes nothing but the spans it is given.
// Its loops do the same operations in the same order on every element,
// whatever the width of the vector instructions the processor offers, so
// the bits never depend on the machine's vector unit.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace sound {

class real_fft {
public:
  // n: a power of two from 4 on.
  explicit real_fft(std::size_t n);

  std::size_t size() const { return n_; }

  // The transform of the n samples x, each less `offset` (a mean taken
  // away as the samples are read): X[k] for k = 0 .. n/2 into re and im
  // (n/2 + 1 each); scratch (n doubles) is the second buffer of the
  // passes.  None of the four may overlap.
  void forward(std::span<const double> x, std::span<double> re, std::span<double> im,
               std::span<double> scratch, double offset = 0.0) const;

  // The bytes a transform of length n holds: its twiddle factors.
  static double bytes(std::size_t n);

private:
  struct pass {
    std::size_t length; // of the sub-transforms this pass splits
    std::size_t radix;  // 4 or 2
    std::size_t twiddles;
  };
  std::size_t n_;
  std::vector<pass> passes_;
  // Each radix-4 pass's factors W^p, W^2p, W^3p (W = exp(-2 pi i / length))
  // for p < length / 4, as six runs: real and imaginary part of each.
  std::vector<double> twiddle_;
  // exp(-2 pi i k / n) for k = 0 .. n/4, for the last step.
  std::vector<double> split_re_, split_im_;
};

} // namespace sound
