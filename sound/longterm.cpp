// The long-term power spectrum (Hann-windowed frames inside the stretch,
// one real transform of each frame in double precision, each frame
// carrying its share of the samples' power, each bin's power at its
// reassigned frequency) and its 10 Hz slices; the frames transformed side
// by side on the process's threads.
#include "sound/longterm.hpp"

#include "sound/fft.hpp"

#include "excitation/workpool.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace sound {

namespace {

// The loops over a frame's samples and bins are compiled twice on x86-64,
// for the processors with AVX2 and for all others, and the first call
// picks one: the same operations on each element either way (no fused
// multiply-add in either), so the same bits.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__EMSCRIPTEN__)
#define SPECTRUM_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define SPECTRUM_CLONES
#endif

// The bytes of a frame's result: its slices' power and moment, and the
// rest of the result.
constexpr double RESULT_BYTES = 2.0 * 8.0 * static_cast<double>(SLICES) + 32.0;

// The bytes of one frame transformed at once: its work space (four frames
// of doubles and a little, and four streams of slices), its part of the
// samples waiting in the buffers (half a frame for each of two frames a
// worker) and of the results (eight a worker).
double worker_bytes(std::size_t frame) {
  const double n = static_cast<double>(frame);
  const double space = 8.0 * (4.0 * n + 4.0) + 8.0 * 8.0 * (static_cast<double>(SLICES) + 1.0);
  return space + 8.0 * n + 8.0 * RESULT_BYTES;
}

// The frames transformed at once, at most, whatever the threads: as many
// as fit FRAMES_IN_FLIGHT_BYTES, at least one.
std::size_t most_workers(std::size_t frame) {
  const double fit = std::floor(spectrum::FRAMES_IN_FLIGHT_BYTES / worker_bytes(frame));
  return fit < 1.0 ? 1 : static_cast<std::size_t>(fit);
}

// The frames' shares kept at most: as many as fit KEPT_SHARES_BYTES.
std::size_t most_kept(std::size_t frame) {
  return static_cast<std::size_t>(
      std::floor(spectrum::KEPT_SHARES_BYTES / (8.0 * static_cast<double>(frame))));
}

// The sums below run in four lanes, element i of a run in lane i mod 4,
// added at the end as (0 + 1) + (2 + 3): fixed by the run alone, and loops
// that a processor can run four at a time.

// The sum of (x[i] - mean)^2 for i < n.
SPECTRUM_CLONES double squares_of(const double *__restrict x, double mean, std::size_t n) {
  double l[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    for (std::size_t j = 0; j < 4; ++j) {
      const double v = x[i + j] - mean;
      l[j] += v * v;
    }
  for (std::size_t j = 0; i + j < n; ++j) {
    const double v = x[i + j] - mean;
    l[j] += v * v;
  }
  return (l[0] + l[1]) + (l[2] + l[3]);
}

// The power a frame of n samples (a multiple of 4) is given: the sum of
// (x[i] - mean)^2 share[i].
SPECTRUM_CLONES double owned_power(const double *__restrict x, double mean,
                                   const double *__restrict share, std::size_t n) {
  double l[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < n; i += 4)
    for (std::size_t j = 0; j < 4; ++j) {
      const double v = x[i + j] - mean;
      l[j] += v * v * share[i + j];
    }
  return (l[0] + l[1]) + (l[2] + l[3]);
}

// t[i] += w[i] for i < n.
SPECTRUM_CLONES void add_run(double *__restrict t, const double *__restrict w, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) t[i] += w[i];
}

// share[i] = w[i] / share[i] for i < n; w null: 1 / share[i].
SPECTRUM_CLONES void divide_run(const double *__restrict w, double *__restrict share,
                                std::size_t n) {
  if (w == nullptr) {
    for (std::size_t i = 0; i < n; ++i) share[i] = 1.0 / share[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) share[i] = w[i] / share[i];
  }
}

// One bin j of the Hann window from the transform X of the frame as it
// is, with X[j-1] = (ar, ai) and X[j+1] = (br, bi): its power |X_w|^2,
// that power times its instantaneous frequency in Hz, and its slice as a
// double whose whole part is the slice's number (SLICES: none; the moment
// of such a bin may not be a number).
//
// The Hann window's bins are X_w[j] = X[j] / 2 - (X[j-1] + X[j+1]) / 4,
// those of its derivative (pi / N) sin(2 pi n / N) are X_dw[j] = (pi / N)
// (X[j-1] - X[j+1]) / 2i.  The bin's frequency less Im(X_dw conj X_w) /
// |X_w|^2 radians per sample is its instantaneous frequency: in bins,
// j + Re((X[j-1] - X[j+1]) conj X_w) / (4 |X_w|^2).
inline void hann_bin(std::int32_t j, double xr, double xi, double ar, double ai, double br,
                     double bi, double bin_hz, double *power, double *moment, double *slot) {
  const double wr = 0.5 * xr - 0.25 * (ar + br), wi = 0.5 * xi - 0.25 * (ai + bi);
  const double a = wr * wr + wi * wi;
  const double hz =
      bin_hz * (static_cast<double>(j) + ((ar - br) * wr + (ai - bi) * wi) / (4.0 * a));
  // (Tested without branches, so that the loop runs four bins at a time.)
  const bool in = (a > 0.0) & (hz >= SLICE_LOW_HZ) & (hz < SLICE_HIGH_HZ);
  const double k = std::min((hz - SLICE_LOW_HZ) / SLICE_WIDTH_HZ, static_cast<double>(SLICES - 1));
  power[j] = a;
  moment[j] = a * hz;
  slot[j] = in ? k : static_cast<double>(SLICES);
}

// The bins 0 .. m of the frame (X[-1] = conj X[1], X[m+1] = conj X[m-1]).
SPECTRUM_CLONES void hann_bins(const double *__restrict re, const double *__restrict im,
                               std::size_t m, double bin_hz, double *__restrict power,
                               double *__restrict moment, double *__restrict slot) {
  // (A frame has at most 2^22 samples: its bins' numbers fit 32 bits.)
  const auto last = static_cast<std::int32_t>(m);
  hann_bin(0, re[0], im[0], re[1], -im[1], re[1], im[1], bin_hz, power, moment, slot);
  for (std::int32_t j = 1; j < last; ++j)
    hann_bin(j, re[j], im[j], re[j - 1], im[j - 1], re[j + 1], im[j + 1], bin_hz, power, moment,
             slot);
  hann_bin(last, re[m], im[m], re[m - 1], im[m - 1], re[m - 1], -im[m - 1], bin_hz, power, moment,
           slot);
}

// The sum of the power over all N bins: bins 0 and m once, the others
// for their mirror images too (m a multiple of 4).
SPECTRUM_CLONES double two_sided_sum(const double *__restrict power, std::size_t m) {
  double l0 = 0.0, l1 = 0.0, l2 = 0.0, l3 = 0.0;
  // The bins 1 .. m - 1 in runs of 4 from 1, the last three alone.
  std::size_t j = 1;
  for (; j + 4 <= m; j += 4) {
    l0 += power[j];
    l1 += power[j + 1];
    l2 += power[j + 2];
    l3 += power[j + 3];
  }
  l0 += power[j];
  l1 += power[j + 1];
  l2 += power[j + 2];
  return power[0] + power[m] + 2.0 * ((l0 + l1) + (l2 + l3));
}

} // namespace

std::size_t frame_length(double sample_rate_hz, double resolution_hz) {
  std::size_t n = 16;
  while (sample_rate_hz / static_cast<double>(n) > resolution_hz) {
    if (n >= LONGEST_FRAME) return 0;
    n *= 2;
  }
  return n;
}

std::size_t frame_for(std::uint64_t count, std::size_t frame) {
  if (count >= frame) return frame;
  if (count < SHORTEST_FRAME) return 0;
  std::size_t n = SHORTEST_FRAME;
  while (2 * static_cast<std::uint64_t>(n) <= count) n *= 2;
  return n;
}

frame_grid::frame_grid(std::uint64_t count, std::size_t frame)
    : count(count), frames(1), frame(frame) {
  if (frame == 0 || count < frame)
    throw std::invalid_argument("frame_grid: the stretch is shorter than a frame");
  const std::uint64_t hop = frame / 2;
  if (count > frame) frames = (count - frame + hop - 1) / hop + 1;
}

std::uint64_t frame_grid::start(std::uint64_t f) const {
  if (frames == 1) return 0;
  // f (count - frame) / (frames - 1), rounded to the nearest sample.
  const std::uint64_t span = count - frame, d = frames - 1;
  const std::uint64_t q = span / d, r = span % d;
  return f * q + (2 * f * r + d) / (2 * d);
}

spectrum::spectrum(double sample_rate_hz, std::size_t channels, std::size_t frame,
                   std::uint64_t count, std::span<const double> mean, unsigned threads)
    : rate_(sample_rate_hz), channels_(channels), grid_(count, frame),
      mean_(mean.begin(), mean.end()), window_(frame), state_(channels) {
  if (frame < 16 || (frame & (frame - 1)) != 0)
    throw std::invalid_argument("spectrum: the frame length must be a power of two from 16");
  if (channels == 0) throw std::invalid_argument("spectrum: no channel");
  if (mean_.size() != channels) throw std::invalid_argument("spectrum: one mean per channel");
  fft_ = std::make_unique<real_fft>(frame);
  // The periodic Hann window.
  const double n_frame = static_cast<double>(frame);
  for (std::size_t n = 0; n < frame; ++n)
    window_[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(n) / n_frame);

  // The frames transformed at once: no more than the threads, the memory
  // and the frames of all channels allow.  With several, the frames wait
  // until there are two a worker, and a block of samples that completes
  // many has them transformed eight a worker at a time.
  if (threads == 0) {
    threads = static_cast<unsigned>(std::max<std::int32_t>(1, THREADCNT()));
  } else if (threads > 1) {
    POOLWIDEN(static_cast<std::int32_t>(std::min<unsigned>(threads, 1u << 16)));
  }
  const std::uint64_t jobs = grid_.frames * channels;
  const std::size_t workers =
      static_cast<std::size_t>(std::min<std::uint64_t>({threads, most_workers(frame), jobs}));
  if (workers > 1) {
    const auto frames_for = [&](std::uint64_t each) {
      return static_cast<std::size_t>(
          std::min<std::uint64_t>(grid_.frames, (each * workers + channels - 1) / channels));
    };
    batch_ = frames_for(2);
    most_ = frames_for(8);
  }
  spaces_.resize(workers);
  for (workspace &w : spaces_) {
    w.frame.resize(frame);
    w.share.resize(frame);
    w.scratch.resize(frame + 2);
    w.re.resize(frame / 2 + 1);
    w.im.resize(frame / 2 + 1);
    w.streams.resize(8 * (SLICES + 1));
  }
  results_.resize(most_ * channels);
  for (frame_result &r : results_) {
    r.power.resize(SLICES);
    r.moment.resize(SLICES);
  }
  // The waiting frames span at most a frame and half a frame for each
  // further one.
  const std::size_t held = frame + (batch_ - 1) * (frame / 2);
  for (channel_state &c : state_) {
    c.buffer.resize(held);
    c.power.assign(SLICES, 0.0);
    c.moment.assign(SLICES, 0.0);
  }
}

spectrum::~spectrum() = default;

double spectrum::bytes(std::size_t frame, std::size_t channels) {
  const double n = static_cast<double>(frame);
  // The window, the transform's twiddle factors and the kept shares.
  const double tables =
      8.0 * n + real_fft::bytes(frame) + static_cast<double>(most_kept(frame)) * (8.0 * n + 64.0);
  // The frames transformed at once and those waiting: a batch of b frames
  // of c channels, b c <= 8 w + c - 1 results, and (b - 1) c <= 2 w - 1
  // half frames of samples beyond each channel's frame.
  const double in_flight = static_cast<double>(most_workers(frame)) * worker_bytes(frame);
  // Each channel's frame of samples, one result, the slices' power and
  // moment.
  const double channel = 8.0 * n + RESULT_BYTES + 2.0 * 8.0 * static_cast<double>(SLICES) + 64.0;
  return tables + in_flight + static_cast<double>(channels) * channel;
}

void spectrum::restart(std::span<const double> mean) {
  if (mean.size() != channels_) throw std::invalid_argument("spectrum: one mean per channel");
  mean_.assign(mean.begin(), mean.end());
  samples_ = 0;
  next_ = 0;
  first_ = 0;
  held_ = 0;
  for (channel_state &c : state_) {
    std::fill(c.power.begin(), c.power.end(), 0.0);
    std::fill(c.moment.begin(), c.moment.end(), 0.0);
    c.squares = 0.0;
  }
}

std::vector<std::int64_t> spectrum::layout(std::uint64_t f) const {
  // The frames lo .. hi that cover a sample of frame f: whether the first
  // and the last frame of the stretch are among them, where f is among
  // them, and their starts from f's.
  const std::uint64_t last = grid_.frames - 1, s = grid_.start(f);
  std::uint64_t lo = f, hi = f;
  while (lo > 0 && grid_.start(lo - 1) + grid_.frame > s) --lo;
  while (hi < last && grid_.start(hi + 1) < s + grid_.frame) ++hi;
  std::vector<std::int64_t> out{lo == 0, hi == last, static_cast<std::int64_t>(f - lo)};
  for (std::uint64_t g = lo; g <= hi; ++g)
    out.push_back(static_cast<std::int64_t>(grid_.start(g)) - static_cast<std::int64_t>(s));
  return out;
}

void spectrum::make_share(std::uint64_t f, double *share) const {
  const std::size_t n_frame = grid_.frame, half = n_frame / 2;
  const std::uint64_t last = grid_.frames - 1;
  const std::uint64_t s = grid_.start(f);
  // First, for each sample, the sum of the windows of the frames that
  // cover it (the first frame's taken as 1 before its centre, the last
  // one's after it), added in frame order.
  std::uint64_t lo = f, hi = f;
  while (lo > 0 && grid_.start(lo - 1) + n_frame > s) --lo;
  while (hi < last && grid_.start(hi + 1) < s + n_frame) ++hi;
  double *t = share;
  std::fill_n(t, n_frame, 0.0);
  const double *w = window_.data();
  for (std::uint64_t g = lo; g <= hi; ++g) {
    // Sample i of this frame is at position i + shift of frame g, which
    // covers the samples i in [from, to).
    const std::ptrdiff_t shift =
        static_cast<std::ptrdiff_t>(s) - static_cast<std::ptrdiff_t>(grid_.start(g));
    const auto n = static_cast<std::ptrdiff_t>(n_frame);
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, -shift);
    const std::ptrdiff_t to = std::min(n, n - shift);
    // Where g's window is taken as 1: [ones_from, ones_to).
    const std::ptrdiff_t centre =
        std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(half) - shift, from, to);
    std::ptrdiff_t ones_from = to, ones_to = to;
    if (g == 0) ones_from = from;
    if (g == 0 && g != last) ones_to = centre;
    if (g == last && g != 0) ones_from = centre;
    add_run(t + from, w + (from + shift), static_cast<std::size_t>(ones_from - from));
    for (std::ptrdiff_t i = ones_from; i < ones_to; ++i) t[i] += 1.0;
    add_run(t + ones_to, w + (ones_to + shift), static_cast<std::size_t>(to - ones_to));
  }
  // Then this frame's window over the sum.
  divide_run(f == 0 ? nullptr : w, t, half);
  divide_run(f == last ? nullptr : w + half, t + half, half);
}

const double *spectrum::kept(std::uint64_t f) {
  const std::vector<std::int64_t> l = layout(f);
  for (const kept_share &k : shares_)
    if (k.layout == l) return k.share.data();
  if (shares_.size() >= most_kept(grid_.frame)) return nullptr;
  kept_share k{l, std::vector<double>(grid_.frame)};
  make_share(f, k.share.data());
  shares_.push_back(std::move(k));
  return shares_.back().share.data();
}

void spectrum::frame_power(std::uint64_t f, const double *x, double mean, const double *share,
                           workspace &w, frame_result &r) const {
  const std::size_t n_frame = grid_.frame, m = n_frame / 2;
  const std::uint64_t s = grid_.start(f);
  const std::uint64_t to = f + 1 < grid_.frames ? grid_.start(f + 1) : grid_.count;
  r.squares = squares_of(x, mean, static_cast<std::size_t>(to - s));
  r.held = false;
  if (share == nullptr) {
    make_share(f, w.share.data());
    share = w.share.data();
  }
  const double owned = owned_power(x, mean, share, n_frame);
  if (!(owned > 0.0)) return;
  fft_->forward(std::span<const double>(x, n_frame), w.re, w.im,
                std::span<double>(w.scratch).first(n_frame), mean);
  double *power = w.scratch.data(), *moment = power + (m + 1), *slot = w.share.data();
  hann_bins(w.re.data(), w.im.data(), m, rate_ / static_cast<double>(n_frame), power, moment, slot);
  const double sum = two_sided_sum(power, m);
  // Parseval: over all N bins |X_w|^2 sums to N times the windowed frame's
  // energy.  The frame's spectrum is scaled to carry `owned`, as a mean
  // square over the stretch; the bins from 1 to N / 2 - 1 stand for their
  // mirror images too.
  if (!(sum > 0.0)) return;
  const double once = owned / (static_cast<double>(grid_.count) * sum), twice = 2.0 * once;
  // Into four streams of slices by bin mod 4 (and a slot past the last
  // for the bins outside the slices), which are added at the end.
  const std::size_t width = SLICES + 1;
  double *streams = w.streams.data();
  std::fill(w.streams.begin(), w.streams.end(), 0.0);
  for (std::size_t j = 0; j <= m; ++j) {
    double *stream = streams + (j % 4) * 2 * width;
    const auto k = static_cast<std::size_t>(slot[j]);
    const double weight = (j == 0 || j == m) ? once : twice;
    stream[k] += power[j] * weight;
    stream[width + k] += moment[j] * weight;
  }
  bool held = false;
  for (std::size_t k = 0; k < SLICES; ++k) {
    const double *st = streams + k;
    r.power[k] = (st[0] + st[2 * width]) + (st[4 * width] + st[6 * width]);
    r.moment[k] = (st[width] + st[3 * width]) + (st[5 * width] + st[7 * width]);
    held = held || r.power[k] > 0.0;
  }
  r.held = held;
}

void spectrum::transform_batch(std::size_t frames, std::span<const double> block,
                               std::uint64_t block_first) {
  const std::size_t n_frame = grid_.frame;
  const std::size_t jobs = frames * channels_;
  batch_shares_.resize(frames);
  for (std::size_t k = 0; k < frames; ++k) batch_shares_[k] = kept(next_ + k);
  // Frame f's samples before the block are in the buffer, the others in
  // the block: read in place where the frame lies in one of them alone
  // (and the block holds one channel), else gathered into the work space.
  const auto job = [&](std::size_t k, workspace &w) {
    const std::uint64_t f = next_ + k / channels_;
    const std::size_t ch = k % channels_;
    const std::uint64_t s = grid_.start(f);
    const double *buffer = state_[ch].buffer.data() + (s - first_);
    const double *x = buffer;
    if (s >= block_first && channels_ == 1) {
      x = block.data() + (s - block_first);
    } else if (s + n_frame > block_first) {
      const std::size_t before = s < block_first ? static_cast<std::size_t>(block_first - s) : 0;
      double *to = w.frame.data();
      std::copy_n(buffer, before, to);
      const double *in = block.data() + (s + before - block_first) * channels_ + ch;
      for (std::size_t i = before; i < n_frame; ++i) to[i] = in[(i - before) * channels_];
      x = to;
    }
    frame_power(f, x, mean_[ch], batch_shares_[k / channels_], w, results_[k]);
  };
  const std::size_t workers = std::min(spaces_.size(), jobs);
  if (workers <= 1) {
    for (std::size_t k = 0; k < jobs; ++k) job(k, spaces_.front());
  } else {
    // Each worker takes the next frame not yet taken.
    std::atomic<std::size_t> taken{0};
    POOLFOR(static_cast<std::int32_t>(workers), static_cast<std::int32_t>(workers),
            [&](std::int32_t k) {
              workspace &w = spaces_[static_cast<std::size_t>(k)];
              for (;;) {
                const std::size_t j = taken.fetch_add(1, std::memory_order_relaxed);
                if (j >= jobs) return;
                job(j, w);
              }
            });
  }
  // In frame order, whatever the threads did.
  for (std::size_t k = 0; k < jobs; ++k) {
    channel_state &c = state_[k % channels_];
    const frame_result &r = results_[k];
    c.squares += r.squares;
    if (!r.held) continue;
    for (std::size_t i = 0; i < SLICES; ++i) {
      c.power[i] += r.power[i];
      c.moment[i] += r.moment[i];
    }
  }
  next_ += frames;
}

void spectrum::add(std::span<const double> interleaved) {
  if (interleaved.size() % channels_ != 0)
    throw std::invalid_argument("spectrum: a block of samples is not a whole number of frames");
  const std::size_t count = interleaved.size() / channels_;
  if (count > grid_.count - samples_)
    throw std::invalid_argument("spectrum: more samples than the stretch holds");
  const std::uint64_t block_first = samples_, end = samples_ + count;
  // The frames that end in this block, a batch at a time; fewer than a
  // batch wait for the next block, unless the stretch ends here.
  for (;;) {
    std::uint64_t ready = 0;
    while (next_ + ready < grid_.frames && ready < most_ &&
           grid_.start(next_ + ready) + grid_.frame <= end)
      ++ready;
    if (ready == 0 || (ready < batch_ && end < grid_.count)) break;
    transform_batch(static_cast<std::size_t>(ready), interleaved, block_first);
  }
  // The buffers keep the samples from the next frame's start on.
  const std::uint64_t keep = next_ < grid_.frames ? grid_.start(next_) : end;
  for (std::size_t ch = 0; ch < channels_; ++ch) {
    double *buffer = state_[ch].buffer.data();
    std::size_t at = 0;
    if (keep < block_first) {
      at = static_cast<std::size_t>(block_first - keep);
      std::memmove(buffer, buffer + (keep - first_), at * sizeof(double));
    }
    const std::uint64_t from = std::max(keep, block_first);
    const double *in = interleaved.data() + (from - block_first) * channels_ + ch;
    const std::size_t n = static_cast<std::size_t>(end - from);
    if (channels_ == 1) {
      std::copy_n(in, n, buffer + at);
    } else {
      for (std::size_t i = 0; i < n; ++i) buffer[at + i] = in[i * channels_];
    }
  }
  first_ = keep;
  held_ = static_cast<std::size_t>(end - keep);
  samples_ = end;
}

double spectrum::power_in_slices(std::size_t channel) const {
  double sum = 0.0;
  for (const double p : state_[channel].power) sum += p;
  return sum;
}

std::vector<slice> spectrum::slices(std::size_t channel) const {
  std::vector<slice> out;
  const channel_state &c = state_[channel];
  for (std::size_t k = 0; k < SLICES; ++k) {
    if (!(c.power[k] > 0.0)) continue;
    // The mean of frequencies inside the slice, kept inside it: the
    // division may round a mean just below the top up onto it, where the
    // next slice begins.
    const double bottom = SLICE_LOW_HZ + SLICE_WIDTH_HZ * static_cast<double>(k);
    const double top = SLICE_LOW_HZ + SLICE_WIDTH_HZ * static_cast<double>(k + 1);
    const double mean = std::clamp(c.moment[k] / c.power[k], bottom, std::nextafter(top, bottom));
    out.push_back(slice{mean, c.power[k]});
  }
  return out;
}

} // namespace sound
