// sonabrik-pattern: the excitation pattern of every stimulus described on
// the command line, written as CSV, TSV, JSON, the interactive program's
// table file or a picture.
#include "pattern/pattern.hpp"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace pattern {

namespace {

// Runs f(i) for every i from begin to end on up to `jobs` threads.  If any
// call throws, the exception of the lowest such i is thrown once all
// threads are done, so which failure is reported never depends on `jobs`.
template <class F>
void parallel_for(std::size_t begin, std::size_t end, unsigned jobs, const F &f) {
  std::mutex lock;
  std::size_t next = begin;
  std::size_t failed_at = end;
  std::exception_ptr failure;
  const auto work = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        const std::lock_guard<std::mutex> hold(lock);
        // Nothing after a failure needs doing.
        if (next >= failed_at) return;
        i = next++;
      }
      try {
        f(i);
      } catch (...) {
        const std::lock_guard<std::mutex> hold(lock);
        if (i < failed_at) {
          failed_at = i;
          failure = std::current_exception();
        }
      }
    }
  };
  std::vector<std::thread> threads;
  const std::size_t count = end - begin;
  const std::size_t helpers = std::min<std::size_t>(jobs, count > 0 ? count : 1) - 1;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error &) {
      break; // fewer threads: the same result, later
    }
  }
  work();
  for (auto &t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
}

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

// Refuses a stimulus the model cannot take: more components than the
// capacity, none at all, or a level outside what the computation carries
// once the corrections are added.
void check(const request &r, const stimulus *s) {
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
  const sonabrik::component_list at_ear = sonabrik::corrected(pooled, r.field, r.eardrum);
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
}

sonabrik::pattern computed(const request &r, const stimulus *s) {
  try {
    return sonabrik::excitation_pattern(pool(parts_of(r, s)), r.field, r.eardrum);
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE,
         (s != nullptr ? locate(r, s, &s->body, 0) + ": " : std::string()) + e.what());
  }
}

std::string rendered(const request &r, const stimulus *s, bool first) {
  return render_pattern(r, computed(r, s), s != nullptr ? &s->name : nullptr, first);
}

void run(const request &r) {
  const bool batch = r.batch_file.has_value();
  const std::size_t n = batch ? r.batch.size() : 1;
  const auto stimulus_at = [&](std::size_t i) { return batch ? &r.batch[i] : nullptr; };
  // Every stimulus is checked before anything is written.
  parallel_for(0, n, r.jobs, [&](std::size_t i) { check(r, stimulus_at(i)); });

  if (r.fmt == format::svg) {
    // Every pattern on one chart, named by its stimulus in a batch.
    std::vector<sonabrik::chart_series> series(n);
    parallel_for(0, n, r.jobs, [&](std::size_t i) {
      series[i] = sonabrik::pattern_series(batch ? r.batch[i].name : std::string(),
                                           computed(r, stimulus_at(i)));
    });
    std::string picture;
    try {
      picture = sonabrik::picture_bytes(r.picture, series, r.chart, r.dpi);
    } catch (const sonabrik::error &e) {
      fail(STATUS_USAGE, e.what());
    }
    output_sink out(r.output);
    out.write(picture);
    out.commit();
    return;
  }

  output_sink out(r.output);
  out.write(render_head(r.fmt, batch));
  // Patterns are computed a block at a time and written in order.
  const std::size_t block = std::max<std::size_t>(256, 64 * std::size_t{r.jobs});
  std::vector<std::string> texts;
  for (std::size_t b = 0; b < n; b += block) {
    const std::size_t e = std::min(n, b + block);
    texts.assign(e - b, std::string());
    parallel_for(b, e, r.jobs,
                 [&](std::size_t i) { texts[i - b] = rendered(r, stimulus_at(i), i == 0); });
    for (const std::string &t : texts) out.write(t);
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
