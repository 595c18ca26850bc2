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
  explicit ordered_output(const std::optional<std::string> &path) : out_(path), holding_(!path) {}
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

// Hands values from one thread to another in order, at most `most` waiting.
template <class T>
class handoff {
public:
  explicit handoff(std::size_t most) : most_(most) {}
  // Waits for room; false once closed (the value is dropped).
  bool put(T value) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return closed_ || queue_.size() < most_; });
    if (closed_) return false;
    queue_.push_back(std::move(value));
    changed_.notify_all();
    return true;
  }
  // Waits for a value; nullopt once closed and empty.
  std::optional<T> take() {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    changed_.notify_all();
    return value;
  }
  void close() {
    const std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
  }

private:
  std::size_t most_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<T> queue_;
  bool closed_ = false;
};

// A batch's stimuli in blocks: a reading thread fills the next blocks while
// the current one is computed, at most QUEUED blocks ahead.  A block is
// bounded by its number of stimuli, its components and the size of the
// text its patterns give, so the memory a batch needs does not grow with
// its length.
struct block {
  std::vector<stimulus> stimuli;
  std::exception_ptr failure; // the reading failed after these
  bool last = false;
};

class block_reader {
public:
  block_reader(batch_stream &in, std::size_t most_stimuli)
      : in_(in), most_(most_stimuli), queue_(QUEUED) {
    thread_ = std::thread([this] { read(); });
  }
  ~block_reader() {
    queue_.close();
    thread_.join();
  }
  block_reader(const block_reader &) = delete;
  block_reader &operator=(const block_reader &) = delete;
  block next() { return std::move(*queue_.take()); }

private:
  static constexpr std::size_t QUEUED = 2;
  static constexpr std::size_t MOST_COMPONENTS = 1 << 16;
  static constexpr std::size_t MOST_TEXT = std::size_t{4} << 20;

  void read() {
    for (;;) {
      block b;
      std::size_t components = 0;
      std::size_t text = 0;
      try {
        stimulus s;
        while (b.stimuli.size() < most_ && components < MOST_COMPONENTS && text < MOST_TEXT) {
          if (!in_.next(s)) {
            b.last = true;
            break;
          }
          components += s.body.lines.size();
          text += sonabrik::pattern_points * (s.name.size() + 64);
          b.stimuli.push_back(std::move(s));
        }
      } catch (...) {
        b.failure = std::current_exception();
        b.last = true;
      }
      const bool last = b.last;
      if (!queue_.put(std::move(b)) || last) return;
    }
  }

  batch_stream &in_;
  std::size_t most_;
  handoff<block> queue_;
  std::thread thread_;
};

// Writes the texts of finished blocks in order on a thread of its own,
// while the next blocks are computed.
class block_writer {
public:
  explicit block_writer(ordered_output &out) : out_(out), queue_(QUEUED) {
    thread_ = std::thread([this] { write(); });
  }
  ~block_writer() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
  }
  block_writer(const block_writer &) = delete;
  block_writer &operator=(const block_writer &) = delete;
  void put(std::vector<std::string> texts) {
    if (!queue_.put(std::move(texts))) finish();
  }
  // Waits for every text to be written; a failed write is thrown here.
  void finish() {
    queue_.close();
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(failure_);
  }

private:
  static constexpr std::size_t QUEUED = 1;
  void write() {
    while (auto texts = queue_.take()) {
      try {
        for (const std::string &t : *texts) out_.write(t);
      } catch (...) {
        failure_ = std::current_exception();
        queue_.close(); // what follows is not written
        return;
      }
    }
  }
  ordered_output &out_;
  handoff<std::vector<std::string>> queue_;
  std::exception_ptr failure_;
  std::thread thread_;
};

// The chart of the series, in the picture format asked for, as the whole
// output; a chart the library refuses is a usage error.
void write_picture(const request &r, const std::vector<sonabrik::chart_series> &series) {
  std::string picture;
  try {
    picture = sonabrik::picture_bytes(r.picture, series, r.chart, r.dpi);
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE, e.what());
  }
  output_sink out(r.output);
  out.write(picture);
  out.commit();
}

void run(const request &r) {
  if (!r.batch) {
    const sonabrik::pattern p = pattern_of(r, nullptr);
    if (r.fmt == format::svg) {
      write_picture(r, {sonabrik::pattern_series(std::string(), p)});
      return;
    }
    ordered_output out(r.output);
    out.write(render_head(r.fmt, false));
    out.write(render_pattern(r, p, nullptr, true));
    out.write(render_tail(r.fmt));
    out.commit();
    return;
  }

  // The stimuli of a batch and the sums of each pattern share one pool.
  const auto jobs = static_cast<std::int32_t>(r.jobs);
  POOLWIDEN(jobs);
  block_reader blocks(*r.batch, std::max<std::size_t>(64, 16 * std::size_t{r.jobs}));
  std::size_t done = 0;
  if (r.fmt == format::svg) {
    // Every pattern on one chart, named by its stimulus.
    std::vector<sonabrik::chart_series> series;
    for (;;) {
      block b = blocks.next();
      const std::size_t n = b.stimuli.size();
      series.resize(done + n);
      POOLFOR(static_cast<std::int32_t>(n), jobs, [&](std::int32_t k) {
        stimulus &s = b.stimuli[static_cast<std::size_t>(k)];
        r.batch->complete(s);
        series[done + static_cast<std::size_t>(k)] =
            sonabrik::pattern_series(s.name, pattern_of(r, &s));
      });
      done += n;
      if (b.failure) std::rethrow_exception(b.failure);
      if (b.last) break;
    }
    write_picture(r, series);
    return;
  }

  ordered_output out(r.output);
  out.write(render_head(r.fmt, true));
  {
    block_writer writer(out);
    for (;;) {
      block b = blocks.next();
      const std::size_t n = b.stimuli.size();
      std::vector<std::string> texts(n);
      POOLFOR(static_cast<std::int32_t>(n), jobs, [&](std::int32_t k) {
        stimulus &s = b.stimuli[static_cast<std::size_t>(k)];
        r.batch->complete(s);
        texts[static_cast<std::size_t>(k)] =
            render_pattern(r, pattern_of(r, &s), &s.name, done + static_cast<std::size_t>(k) == 0);
      });
      writer.put(std::move(texts));
      done += n;
      if (b.failure) {
        // The patterns before the failure are written first: a failed
        // write among them is the first fault.
        writer.finish();
        std::rethrow_exception(b.failure);
      }
      if (b.last) break;
    }
    writer.finish();
  }
  out.write(render_tail(r.fmt));
  out.commit();
}

// One line on standard error, written at once.
void say(std::string_view message) {
  std::string line = std::string(PROGRAM) + ": " + command::one_line(message) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t w = ::write(2, line.data() + done, line.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<std::size_t>(w);
  }
}

} // namespace

} // namespace pattern

int main(int argc, char **argv) {
  using namespace pattern;
  if (!guard_standard_streams()) return STATUS_FILE;
  install_signal_handlers();
  int status = STATUS_OK;
  try {
    const auto r = parse_command_line(argc, argv);
    if (r) run(*r);
  } catch (const failure &f) {
    say(f.message);
    status = f.status;
  } catch (const std::bad_alloc &) {
    say("out of memory");
    status = STATUS_FILE;
  } catch (const std::exception &e) {
    say(e.what());
    status = STATUS_USAGE;
  }
  // The pool's threads, if any, end with the process.
  POOLLEAVE();
  return status;
}
