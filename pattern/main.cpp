// sonabrik-pattern: the excitation pattern of every stimulus described on
// the command line, written as CSV, TSV, JSON, the interactive program's
// table file or a picture.
#include "pattern/pattern.hpp"

#include "excitation/workpool.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>

namespace pattern {

namespace {

// The parts of one stimulus in the order they are pooled: the stimulus
// options and plain files before the batch file, the batch's stimulus, the
// ones after.
std::vector<const part *> parts_of(const request &r, const stimulus *s) {
  std::vector<const part *> parts;
  for (const part &p : r.before) parts.push_back(&p);
  if (s != nullptr) parts.push_back(&s->body);
  for (const part &p : r.after) parts.push_back(&p);
  return parts;
}

sonabrik::component_list pool(const std::vector<const part *> &parts) {
  sonabrik::component_list c;
  std::size_t n = 0;
  for (const part *p : parts) n += p->comps.size();
  c.frequency_hz.reserve(n);
  c.level_db.reserve(n);
  for (const part *p : parts) {
    c.frequency_hz.insert(c.frequency_hz.end(), p->comps.frequency_hz.begin(),
                          p->comps.frequency_hz.end());
    c.level_db.insert(c.level_db.end(), p->comps.level_db.begin(), p->comps.level_db.end());
  }
  return c;
}

// Where component j of part p of stimulus s came from, as a message names
// it.
std::string locate(const request &r, const stimulus *s, const part *p, std::size_t j) {
  if (s == nullptr) return p->at(j);
  const std::string name = "stimulus " + quoted(s->name);
  if (p == &s->body) return p->at(j) + ": " + name;
  return file_label(*r.batch_file) + ":" + std::to_string(s->first_line) + ": " + name + " with " +
         p->at(j);
}

// The pattern of a stimulus: its parts pooled and corrected once, refused
// when the model cannot take it (more components than the capacity, none
// at all, or a level outside what the computation carries once the
// corrections are added), sorted and computed.  The corrections go
// component by component and the sort by frequency alone, so correcting
// before the sort gives the bits of sorting first.
sonabrik::pattern pattern_of(const request &r, const stimulus *s) {
  const auto parts = parts_of(r, s);
  std::size_t total = 0;
  for (const part *p : parts) {
    if (total + p->comps.size() > sonabrik::max_components)
      fail(STATUS_USAGE, locate(r, s, p, sonabrik::max_components - total) +
                             ": more than 2048 components in all");
    total += p->comps.size();
  }
  if (total == 0)
    fail(STATUS_USAGE, "no component: every --third band given is at -100 dB or below, "
                       "which leaves it out");
  const sonabrik::component_list pooled = pool(parts);
  sonabrik::component_list at_ear = sonabrik::corrected(pooled, r.field, r.eardrum);
  std::size_t k = 0;
  for (const part *p : parts) {
    for (std::size_t j = 0; j < p->comps.size(); ++j, ++k) {
      const double level = at_ear.level_db[k];
      if (!(level >= sonabrik::lowest_level_db && level <= sonabrik::highest_level_db))
        fail(STATUS_USAGE,
             locate(r, s, p, j) + ": the component at " + shortest(pooled.frequency_hz[k]) +
                 " Hz, " + shortest(pooled.level_db[k]) + " dB, has the level " + shortest(level) +
                 " dB after the corrections, outside -1000 to 1000 dB");
    }
  }
  try {
    return sonabrik::excitation_pattern_corrected(sonabrik::sorted(std::move(at_ear)));
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE,
         (s != nullptr ? locate(r, s, &s->body, 0) + ": " : std::string()) + e.what());
  }
}

// The output, in order.  To standard output the first bytes are held back
// up to a bound, so that a run refused early leaves it empty, as a file
// output is left untouched.
class ordered_output {
public:
  ordered_output(const std::optional<std::string> &path) : out_(path), holding_(!path) {}
  void write(std::string_view bytes) {
    if (!holding_) {
      out_.write(bytes);
      return;
    }
    held_.append(bytes);
    if (held_.size() >= HOLD_BYTES) release();
  }
  void commit() {
    release();
    out_.commit();
  }

private:
  static constexpr std::size_t HOLD_BYTES = std::size_t{4} << 20;
  void release() {
    // In slices, as the patterns' texts come: the sink's buffer stays small.
    constexpr std::size_t SLICE = 1 << 16;
    for (std::size_t at = 0; at < held_.size(); at += SLICE)
      out_.write(std::string_view(held_).substr(at, SLICE));
    std::string().swap(held_);
    holding_ = false;
  }
  output_sink out_;
  bool holding_;
  std::string held_;
};

// A batch as a window of stimuli that slides over it: a reading thread
// fills the window in order, the pool's threads compute any stimulus read
// (stimulus k on the k-th call, so the lowest first), and a writing thread
// writes each pattern's text as soon as it and all before it are done,
// then frees its place.  The window holds at most `most` stimuli and, but
// for one, at most MOST_TEXT bytes of text by estimate, so the memory a
// batch needs does not grow with its length; no thread waits for a whole
// group to finish.
class batch_window {
public:
  batch_window(batch_stream &in, ordered_output &out, std::size_t most)
      : in_(in), out_(out), slots_(most) {}
  ~batch_window() { stop(); }
  batch_window(const batch_window &) = delete;
  batch_window &operator=(const batch_window &) = delete;

  // Computes and writes every stimulus; `text` makes stimulus k's text.
  template <class F>
  void run(std::int32_t jobs, const F &text) {
    reader_ = std::thread([this] { read(); });
    writer_ = std::thread([this] { write(); });
    std::exception_ptr failure;
    try {
      POOLFOR(static_cast<std::int32_t>(in_.count()), jobs,
              [&](std::int32_t k) { compute(static_cast<std::size_t>(k), text); });
    } catch (...) {
      failure = std::current_exception();
    }
    {
      // The writer ends at the first stimulus not done.
      const std::lock_guard<std::mutex> hold(lock_);
      computing_ = false;
      to_write_.notify_all();
    }
    writer_.join();
    stop();
    // A failed write came before any later fault.
    if (write_failure_) std::rethrow_exception(write_failure_);
    if (failure) std::rethrow_exception(failure);
  }

private:
  static constexpr std::size_t MOST_TEXT = std::size_t{2} << 20;
  enum class state { free, read, done, failed };
  struct slot {
    stimulus s;
    std::string text;
    std::size_t estimate = 0;
    state st = state::free;
  };

  // Called with the lock held.
  void wake_all() {
    to_read_.notify_all();
    to_compute_.notify_all();
    to_write_.notify_all();
  }

  void stop() {
    {
      const std::lock_guard<std::mutex> hold(lock_);
      stopped_ = true;
      wake_all();
    }
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
  }

  void read() {
    for (std::size_t k = 0;; ++k) {
      slot &at = slots_[k % slots_.size()];
      {
        std::unique_lock<std::mutex> hold(lock_);
        to_read_.wait(hold, [&] {
          return stopped_ ||
                 (read_ - written_ < slots_.size() && (read_ == written_ || held_ < MOST_TEXT));
        });
        if (stopped_) return;
      }
      bool more = false;
      try {
        more = in_.next(at.s);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock_);
        read_failure_ = std::current_exception();
        ended_ = true;
        wake_all();
        return;
      }
      const std::lock_guard<std::mutex> hold(lock_);
      if (!more) {
        ended_ = true;
        wake_all();
        return;
      }
      at.estimate = sonabrik::pattern_points * (at.s.name.size() + 64);
      at.st = state::read;
      held_ += at.estimate;
      ++read_;
      if (waiting_ > 0) to_compute_.notify_all();
    }
  }

  template <class F>
  void compute(std::size_t k, const F &text) {
    slot &at = slots_[k % slots_.size()];
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!(read_ > k)) {
        ++waiting_;
        to_compute_.wait(hold, [&] { return stopped_ || read_ > k || ended_; });
        --waiting_;
      }
      if (read_ <= k) {
        // Not read: the reading failed at or before it, or was stopped.
        if (read_failure_) std::rethrow_exception(read_failure_);
        return;
      }
    }
    std::string t;
    try {
      in_.complete(at.s);
      t = text(k, at.s);
    } catch (...) {
      // Every stimulus before this one is read: nothing more is needed.
      const std::lock_guard<std::mutex> hold(lock_);
      at.st = state::failed;
      stopped_ = true;
      wake_all();
      throw;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    at.text = std::move(t);
    at.st = state::done;
    if (k == written_) to_write_.notify_one();
  }

  void write() {
    for (;;) {
      slot &at = slots_[written_ % slots_.size()];
      {
        std::unique_lock<std::mutex> hold(lock_);
        to_write_.wait(hold, [&] {
          return stopped_ || at.st == state::done || at.st == state::failed || !computing_;
        });
        if (at.st != state::done) return;
      }
      try {
        out_.write(at.text);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock_);
        write_failure_ = std::current_exception();
        stopped_ = true; // nothing more is read or written
        wake_all();
        return;
      }
      std::string().swap(at.text);
      at.s = stimulus{};
      const std::lock_guard<std::mutex> hold(lock_);
      at.st = state::free;
      held_ -= at.estimate;
      ++written_;
      to_read_.notify_one();
    }
  }

  batch_stream &in_;
  ordered_output &out_;
  std::vector<slot> slots_;
  std::mutex lock_;
  std::condition_variable to_read_;    // for the reader: room in the window
  std::condition_variable to_compute_; // for computations: a stimulus read
  std::condition_variable to_write_;   // for the writer: the next one done
  std::size_t waiting_ = 0;            // computations waiting for the reader
  std::size_t read_ = 0, written_ = 0; // stimuli read, and written
  std::size_t held_ = 0;               // estimated text bytes in the window
  bool ended_ = false;                 // nothing more will be read
  bool computing_ = true;
  bool stopped_ = false;
  std::exception_ptr read_failure_, write_failure_;
  std::thread reader_, writer_;
};

void run(const request &r) {
  if (!r.batch) {
    const sonabrik::pattern p = pattern_of(r, nullptr);
    if (r.fmt == format::svg) {
      std::string picture;
      try {
        const std::vector<sonabrik::chart_series> one{sonabrik::pattern_series(std::string(), p)};
        picture = sonabrik::svg_chart(one, r.chart);
      } catch (const sonabrik::error &e) {
        fail(STATUS_USAGE, e.what());
      }
      output_sink out(r.output);
      out.write(picture);
      out.commit();
      return;
    }
    ordered_output out(r.output);
    out.write(render_head(r.fmt, false));
    out.write(render_pattern(r.fmt, p, nullptr, true));
    out.write(render_tail(r.fmt));
    out.commit();
    return;
  }

  // The stimuli of a batch and the sums of each pattern share one pool.
  const auto jobs = static_cast<std::int32_t>(r.jobs);
  POOLWIDEN(jobs);
  if (r.fmt == format::svg) {
    // Every pattern on one chart, named by its stimulus: the chart holds
    // them all.
    std::vector<stimulus> all;
    for (stimulus s; r.batch->next(s);) all.push_back(std::move(s));
    std::vector<sonabrik::chart_series> series(all.size());
    POOLFOR(static_cast<std::int32_t>(all.size()), jobs, [&](std::int32_t k) {
      stimulus &s = all[static_cast<std::size_t>(k)];
      r.batch->complete(s);
      series[static_cast<std::size_t>(k)] = sonabrik::pattern_series(s.name, pattern_of(r, &s));
    });
    std::string picture;
    try {
      picture = sonabrik::svg_chart(series, r.chart);
    } catch (const sonabrik::error &e) {
      fail(STATUS_USAGE, e.what());
    }
    output_sink out(r.output);
    out.write(picture);
    out.commit();
    return;
  }

  ordered_output out(r.output);
  out.write(render_head(r.fmt, true));
  {
    batch_window window(*r.batch, out, std::max<std::size_t>(32, 4 * std::size_t{r.jobs}));
    window.run(jobs, [&](std::size_t k, const stimulus &s) {
      return render_pattern(r.fmt, pattern_of(r, &s), &s.name, k == 0);
    });
  }
  out.write(render_tail(r.fmt));
  out.commit();
}

// One line on standard error, written at once.
void say(std::string_view message) {
  std::string line = std::string(PROGRAM) + ": " + std::string(message) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t w = ::write(2, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

// A closed standard stream gets /dev/null, so that no file opened later
// takes its number.
bool guard_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

} // namespace

} // namespace pattern

int main(int argc, char **argv) {
  using namespace pattern;
  if (!guard_standard_streams()) return STATUS_FILE;
  install_signal_handlers();
  try {
    const auto r = parse_command_line(argc, argv);
    if (r) run(*r);
    return STATUS_OK;
  } catch (const failure &f) {
    say(f.message);
    return f.status;
  } catch (const std::bad_alloc &) {
    say("out of memory");
    return STATUS_FILE;
  } catch (const std::exception &e) {
    say(e.what());
    return STATUS_USAGE;
  }
}
