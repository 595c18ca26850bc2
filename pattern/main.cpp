// sonabrik-pattern: the excitation pattern of every stimulus described on
// the command line, written as CSV, TSV, JSON, the interactive program's
// table file or a picture.
#include "pattern/pattern.hpp"

#include <cerrno>
#include <new>
#include <optional>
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
             locate(r, s, p, j) + ": the component at " + shortest_text(pooled.frequency_hz[k]) +
                 " Hz, " + shortest_text(pooled.level_db[k]) + " dB, has the level " +
                 shortest_text(level) + " dB after the corrections, outside -1000 to 1000 dB");
    }
  }
  try {
    return sonabrik::excitation_pattern_corrected(sonabrik::sorted(std::move(at_ear)));
  } catch (const sonabrik::error &e) {
    fail(STATUS_USAGE,
         (s != nullptr ? locate(r, s, &s->body, 0) + ": " : std::string()) + e.what());
  }
}

// The stimuli and texts a batch holds at once, at most, by the size of
// their texts (with their rows).
constexpr std::size_t MOST_HELD = std::size_t{8} << 20;
constexpr std::size_t LONG_TEXT = std::size_t{64} << 10;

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
  if (r.over_time) {
    run_over_time(r);
    return;
  }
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

  // A batch on the library's engine: the stimuli read in order, each one's
  // numbers read, its pattern computed and its text made on whichever
  // thread works it, the texts written in order.  The window bounds the
  // stimuli and texts held at once by their number and by the size of
  // their texts, so the memory a batch needs does not grow with its length.
  sonabrik::batch_plan plan;
  plan.jobs = r.jobs;
  const std::size_t window = sonabrik::batch_window(plan);
  std::vector<stimulus> stimuli(window);
  plan.most_weight = MOST_HELD;
  plan.weight = [&](std::size_t i) {
    const stimulus &s = stimuli[i % window];
    return sonabrik::pattern_points * (s.name.size() + 64) + 32 * s.body.lines.size();
  };
  const auto take = [&](std::size_t i) { return r.batch->next(stimuli[i % window]); };
  const auto pattern_at = [&](std::size_t i) {
    stimulus &s = stimuli[i % window];
    r.batch->complete(s);
    return pattern_of(r, &s);
  };
  if (r.fmt == format::svg) {
    // Every pattern on one chart, named by its stimulus.
    std::vector<sonabrik::chart_series> made(window);
    std::vector<sonabrik::chart_series> series;
    sonabrik::run_batch(
        take,
        [&](std::size_t i) {
          made[i % window] = sonabrik::pattern_series(stimuli[i % window].name, pattern_at(i));
        },
        [&](std::size_t i) { series.push_back(std::move(made[i % window])); }, plan);
    write_picture(r, series);
    return;
  }

  ordered_output out(r.output);
  out.write(render_head(r.fmt, true));
  std::vector<std::string> texts(window);
  sonabrik::run_batch(
      take,
      [&](std::size_t i) {
        texts[i % window] = render_pattern(r, pattern_at(i), &stimuli[i % window].name, i == 0);
      },
      [&](std::size_t i) {
        std::string &text = texts[i % window];
        out.write(text);
        // A long text (of long names) goes at once, so that the texts
        // held stay within the window's bound; a short one when the next
        // text of its slot replaces it, on the thread that made it.
        if (text.size() > LONG_TEXT) std::string().swap(text);
      },
      plan);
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
  // The batch's threads, if any, end with the process.
  sonabrik::leave_threads();
  return status;
}
