// Sounds that arrive through a pipe, or whose header does not give their
// length: read to their end through a temporary copy, they give the
// components and the frames of the same samples in a seekable file, bit
// for bit; a stream cut inside its header, an empty one and one of no
// format are refused naming the file; the copy lives in TMPDIR with no
// name, so a run killed during it leaves nothing behind.
#include "sonabrik/sonabrik.hpp"
#include "sound/soundfile.hpp"
#include "tests/sound/formats.hpp"
#include "tests/sound/write.hpp"
#include "tests/support/capture.hpp"
#include "tests/support/program.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A writer that finds the reader gone gets EPIPE, not the signal.
const bool no_sigpipe = [] {
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}();

// Runs `read` on a FIFO while a thread writes `bytes` into it, and returns
// how many bytes went in before the reader closed its end.
std::size_t through_fifo(const std::string &fifo, const std::string &bytes,
                         const std::function<void(const std::string &)> &read) {
  ::unlink(fifo.c_str());
  if (::mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + fifo);
  std::atomic<bool> stop{false};
  std::size_t written = 0;
  std::thread writer([&] {
    // Opened without blocking, so that a reader that never opens the FIFO
    // cannot keep the writer waiting.
    int fd = -1;
    while (fd < 0 && !stop) {
      fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd < 0) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    while (written < bytes.size()) {
      const ssize_t n =
          ::write(fd, bytes.data() + written, std::min<std::size_t>(65536, bytes.size() - written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  try {
    read(fifo);
  } catch (...) {
    stop = true;
    writer.join();
    throw;
  }
  stop = true;
  writer.join();
  return written;
}

// One second of two channels at 48 kHz: sines in the first, other sines
// 10 dB lower in the second.
std::vector<double> two_channels() {
  const std::vector<double> hz{250.0, 2500.7}, amplitude{0.18, 0.06};
  const std::vector<double> hz2{440.0, 6100.3}, amplitude2{0.057, 0.019};
  const auto a = sum_of_sines(hz, amplitude, 48000.0, 48000);
  const auto b = sum_of_sines(hz2, amplitude2, 48000.0, 48000);
  std::vector<double> x;
  for (std::size_t i = 0; i < a.size(); ++i) x.insert(x.end(), {a[i], b[i]});
  return x;
}

const sonabrik::calibration LEVEL{sonabrik::calibration::rms, 65.0};

sonabrik::over_time_options frames_of(int channel) {
  sonabrik::over_time_options o;
  o.channel = channel;
  o.jobs = 2;
  return o;
}

// Two analyses of the same samples, bit for bit (the warnings name their
// files, so only their number is compared).
void expect_same(const sonabrik::sound_analysis &a, const sonabrik::sound_analysis &b) {
  EXPECT_EQ(a.sample_rate_hz, b.sample_rate_hz);
  EXPECT_EQ(a.channels, b.channels);
  EXPECT_EQ(a.frame_length, b.frame_length);
  EXPECT_EQ(a.frames, b.frames);
  EXPECT_EQ(a.start_s, b.start_s);
  EXPECT_EQ(a.duration_s, b.duration_s);
  EXPECT_EQ(a.warnings.size(), b.warnings.size());
  ASSERT_EQ(a.analysed.size(), b.analysed.size());
  for (std::size_t k = 0; k < a.analysed.size(); ++k) {
    EXPECT_EQ(a.analysed[k].channel, b.analysed[k].channel);
    EXPECT_EQ(a.analysed[k].components.frequency_hz, b.analysed[k].components.frequency_hz);
    EXPECT_EQ(a.analysed[k].components.level_db, b.analysed[k].components.level_db);
    EXPECT_EQ(a.analysed[k].rms_level_db, b.analysed[k].rms_level_db);
    EXPECT_EQ(a.analysed[k].band_level_db, b.analysed[k].band_level_db);
  }
}

void expect_same(const sonabrik::excitation_over_time &a, const sonabrik::excitation_over_time &b) {
  EXPECT_EQ(a.grid.frames, b.grid.frames);
  EXPECT_EQ(a.grid.rms_level_db, b.grid.rms_level_db);
  EXPECT_EQ(a.time_s, b.time_s);
  EXPECT_EQ(a.silent, b.silent);
  EXPECT_EQ(a.level_db, b.level_db);
}

struct stream_case {
  std::string name;
  std::string stream;    // the bytes that arrive
  std::string reference; // a file of the same samples, its header whole
  bool fifo = true;      // through a FIFO, or from a file
};

std::vector<stream_case> stream_cases() {
  const auto x = two_channels();
  const auto file = [&](int format) { return sound_bytes(format, x, 2, 48000); };
  const auto streamed = [&](int format) { return sound_bytes(format, x, 2, 48000, true); };
  const int wav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  const int rifx = SF_FORMAT_WAV | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG;
  const int rf64 = SF_FORMAT_RF64 | SF_FORMAT_PCM_24;
  const int au = SF_FORMAT_AU | SF_FORMAT_FLOAT;
  const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  const std::string vorbis = file(SF_FORMAT_OGG | SF_FORMAT_VORBIS);
  // The header alone: RIFF length 36, a data chunk of length 0.
  const std::uint32_t header_only = static_cast<std::uint32_t>(file(wav).find("data")) - 4;
  return {
      {"WAV, lengths 0xFFFFFFFF", with_lengths(file(wav), 0xffffffffu, 0xffffffffu), file(wav)},
      {"WAV, lengths 0", with_lengths(file(wav), 0, 0), file(wav)},
      {"WAV, the header's own length and data 0", with_lengths(file(wav), header_only, 0),
       file(wav)},
      {"WAV, lengths 0, in a seekable file", with_lengths(file(wav), 0, 0), file(wav), false},
      {"RIFX, lengths 0", with_lengths(file(rifx), 0, 0), file(rifx)},
      {"RF64, ds64 lengths 0", with_lengths(file(rf64), 0, 0), file(rf64)},
      {"RF64, ds64 lengths 0, in a seekable file", with_lengths(file(rf64), 0, 0), file(rf64),
       false},
      {"AU from a streaming writer", streamed(au), file(au)},
      {"FLAC from a streaming writer", streamed(flac), file(flac)},
      {"FLAC from a streaming writer, in a seekable file", streamed(flac), file(flac), false},
      {"Ogg Vorbis", vorbis, vorbis},
  };
}

TEST(SoundStream, AStreamGivesWhatTheSameSamplesInASeekableFileGive) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  for (const stream_case &c : stream_cases()) try {
      SCOPED_TRACE(c.name);
      write_bytes(dir.file("reference"), c.reference);
      const auto whole = sonabrik::analyse_sound_file(dir.file("reference"), LEVEL);
      const auto over_time =
          sonabrik::excitation_over_time_file(dir.file("reference"), LEVEL, frames_of(2));
      ASSERT_EQ(whole.analysed.size(), 2u);
      ASSERT_EQ(over_time.grid.frames, 96u);
      if (c.fifo) {
        std::size_t written = through_fifo(dir.file("stream"), c.stream, [&](const std::string &f) {
          expect_same(sonabrik::analyse_sound_file(f, LEVEL), whole);
        });
        EXPECT_EQ(written, c.stream.size());
        written = through_fifo(dir.file("stream"), c.stream, [&](const std::string &f) {
          expect_same(sonabrik::excitation_over_time_file(f, LEVEL, frames_of(2)), over_time);
        });
        EXPECT_EQ(written, c.stream.size());
      } else {
        write_bytes(dir.file("seekable"), c.stream);
        expect_same(sonabrik::analyse_sound_file(dir.file("seekable"), LEVEL), whole);
        expect_same(sonabrik::excitation_over_time_file(dir.file("seekable"), LEVEL, frames_of(2)),
                    over_time);
      }
    } catch (const std::exception &e) {
      ADD_FAILURE() << c.name << ": " << e.what();
    }
}

// A format libsndfile cannot seek in (GSM 6.10 in WAV) is read again from
// its start for the second pass: the same as its samples from memory.
TEST(SoundStream, AFormatThatCannotSeekIsReadAgainFromItsStart) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const std::vector<double> hz{250.0, 1000.0}, amplitude{0.3, 0.1};
  const auto x = sum_of_sines(hz, amplitude, 8000.0, 8000);
  const std::string path = dir.file("gsm.wav");
  write_bytes(path, sound_bytes(SF_FORMAT_WAV | SF_FORMAT_GSM610, x, 1, 8000));
  // The samples as libsndfile decodes them.
  SF_INFO info{};
  SNDFILE *f = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(info.seekable, 0);
  std::vector<double> decoded(static_cast<std::size_t>(info.frames));
  ASSERT_EQ(sf_readf_double(f, decoded.data(), info.frames), info.frames);
  sf_close(f);
  sonabrik::sound_options o;
  o.start_s = 0.1;
  expect_same(sonabrik::analyse_sound_file(path, LEVEL, o),
              sonabrik::analyse_samples(decoded, 1, 8000.0, LEVEL, o));
}

TEST(SoundStream, AStreamCutShortOrOfNoFormatIsRefusedNamingTheFile) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const auto x = two_channels();
  const std::string wav = sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, x, 2, 48000);
  const std::string aiff = sound_bytes(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, x, 2, 48000);
  const std::string au = sound_bytes(SF_FORMAT_AU | SF_FORMAT_PCM_16, x, 2, 48000, true);
  const std::string flac = sound_bytes(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, x, 2, 48000, true);
  const std::string caf = sound_bytes(SF_FORMAT_CAF | SF_FORMAT_PCM_16, x, 2, 48000);
  const std::string header =
      with_lengths(wav, 0xffffffffu, 0xffffffffu).substr(0, wav.find("data") + 8);
  const std::string f = dir.file("stream");
  const std::string cannot = f + ": cannot decode the sound file: ";
  struct refusal {
    std::string name, stream;
    bool file_error;
    std::string message;
  };
  const std::vector<refusal> refusals{
      {"nothing", "", true, cannot + "the stream ended before a byte arrived"},
      {"three bytes of RIFF", "RIF", true, cannot + "it ends inside its WAV header, after 3 bytes"},
      {"30 bytes of WAV", wav.substr(0, 30), true,
       cannot + "it ends inside its WAV header, after 30 bytes"},
      {"the WAV header without the data chunk's length", header.substr(0, header.size() - 4), true,
       cannot + "it ends inside its WAV header, after " + std::to_string(header.size() - 4) +
           " bytes"},
      {"40 bytes of AIFF", aiff.substr(0, 40), true,
       cannot + "it ends inside its AIFF header, after 40 bytes"},
      {"20 bytes of AU", au.substr(0, 20), true,
       cannot + "it ends inside its AU header, after 20 bytes"},
      {"30 bytes of FLAC", flac.substr(0, 30), true,
       cannot + "it ends inside its FLAC header, after 30 bytes"},
      {"a CAF header without its data", caf.substr(0, caf.find("data") + 8), true,
       cannot + "it ends inside its CAF header, after " + std::to_string(caf.find("data") + 8) +
           " bytes"},
      {"a WAV header with placeholder lengths, and no sample", header, false,
       f + ": the sound holds no sample"},
  };
  for (const refusal &r : refusals) {
    SCOPED_TRACE(r.name);
    for (const bool over_time : {false, true})
      through_fifo(f, r.stream, [&](const std::string &path) {
        try {
          if (over_time)
            sonabrik::excitation_over_time_file(path, LEVEL);
          else
            sonabrik::analyse_sound_file(path, LEVEL);
          ADD_FAILURE() << "accepted";
        } catch (const sonabrik::file_error &e) {
          EXPECT_TRUE(r.file_error) << e.what();
          EXPECT_EQ(e.what(), r.message);
        } catch (const sonabrik::error &e) {
          EXPECT_FALSE(r.file_error) << e.what();
          EXPECT_EQ(e.what(), r.message);
        }
      });
  }
}

// A stream of no format libsndfile knows (/dev/zero) is refused after its
// first MiB, not copied until the disk is full.
TEST(SoundStream, AStreamOfNoFormatStopsAfterItsFirstMebibyte) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const std::string zeros(std::size_t{64} << 20, '\0');
  const std::string f = dir.file("stream");
  const std::size_t written = through_fifo(f, zeros, [&](const std::string &path) {
    try {
      sonabrik::analyse_sound_file(path, LEVEL);
      ADD_FAILURE() << "accepted";
    } catch (const sonabrik::file_error &e) {
      EXPECT_EQ(e.what(), f + ": cannot decode the sound file: its first 1 MiB is of no format "
                              "libsndfile reads");
    }
  });
  // The reader stopped when the writer had given it 1 MiB and filled the
  // pipe's buffer.
  EXPECT_LT(written, std::size_t{4} << 20);
}

// The names in a folder.
std::vector<std::string> listing(const std::string &path) {
  std::vector<std::string> names;
  DIR *d = ::opendir(path.c_str());
  if (d == nullptr) return names;
  while (const dirent *e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  return names;
}

// The files a process holds open in `folder`, as /proc shows them.
std::vector<std::string> open_in(int pid, const std::string &folder) {
  std::vector<std::string> held;
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  for (const std::string &n : listing(fds)) {
    char target[4096];
    const ssize_t k = ::readlink((fds + "/" + n).c_str(), target, sizeof target - 1);
    if (k > 0 && std::string(target, static_cast<std::size_t>(k)).rfind(folder + "/", 0) == 0)
      held.emplace_back(target, static_cast<std::size_t>(k));
  }
  return held;
}

TEST(SoundStream, TheCopyIsInTmpdirWithNoNameAndAKilledRunLeavesNothing) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir, tmp;
  const std::string wav =
      with_lengths(sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, two_channels(), 2, 48000), 0, 0);
  const std::string fifo = dir.file("stream");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  run_setup setup;
  setup.env = {"TMPDIR=" + tmp.path};
  const running_program run =
      start_program({"--sound", fifo, "--rms-level", "60"}, "", dir.path, setup);
  // Half of the sound, and the program waits for the rest.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, wav.data(), wav.size() / 2), static_cast<ssize_t>(wav.size() / 2));
  std::vector<std::string> held;
  for (int wait = 0; wait < 5000 && held.empty(); ++wait) {
    held = open_in(run.pid, tmp.path);
    if (held.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The copy is a file in TMPDIR that has no name there.
  ASSERT_EQ(held.size(), 1u);
  EXPECT_NE(held[0].find("(deleted)"), std::string::npos) << held[0];
  EXPECT_TRUE(listing(tmp.path).empty());
  ::kill(run.pid, SIGKILL);
  const program_result r = finish_program(run);
  ::close(fd);
  EXPECT_EQ(r.signal, SIGKILL);
  EXPECT_TRUE(listing(tmp.path).empty());
  EXPECT_EQ(listing(dir.path), std::vector<std::string>{"stream"});
}

// A check that throws stops the copy, and nothing is left.
TEST(SoundStream, ACheckThatThrowsStopsTheCopy) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir, tmp;
  const char *was = std::getenv("TMPDIR");
  const std::string before = was != nullptr ? was : "";
  ::setenv("TMPDIR", tmp.path.c_str(), 1);
  const std::string wav =
      with_lengths(sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, two_channels(), 2, 48000), 0, 0);
  struct stopped {};
  int calls = 0;
  const std::size_t written = through_fifo(dir.file("stream"), wav, [&](const std::string &f) {
    EXPECT_THROW(sound::file_source(f,
                                    [&] {
                                      EXPECT_TRUE(listing(tmp.path).empty());
                                      if (++calls == 2) throw stopped{};
                                    }),
                 stopped);
  });
  if (was != nullptr)
    ::setenv("TMPDIR", before.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_EQ(calls, 2);
  EXPECT_LT(written, wav.size());
  EXPECT_TRUE(listing(tmp.path).empty());
}

// A copy that cannot be made: a TMPDIR that does not exist, a file-size
// limit the copy reaches (the command ignores SIGXFSZ); each is one
// message naming the sound and the folder, status 1, and no output.
TEST(SoundStream, ACopyThatCannotBeMadeIsRefusedNamingTheFolder) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir, tmp;
  const std::string wav =
      with_lengths(sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, two_channels(), 2, 48000), 0, 0);
  struct refusal {
    std::string name;
    run_setup setup;
    std::string message;
  };
  run_setup missing, limited;
  missing.piped = limited.piped = true;
  missing.env = {"TMPDIR=" + dir.file("missing")};
  limited.env = {"TMPDIR=" + tmp.path};
  limited.file_limit = 100000; // of the sound's 192044 bytes
  const std::string copy = "sonabrik-pattern: (standard input): cannot copy the sound to a "
                           "temporary file in ";
  for (const refusal &r : std::vector<refusal>{
           {"no such folder", missing,
            copy + dir.file("missing") + ": No such file or directory\n"},
           {"a file-size limit", limited, copy + tmp.path + ": File too large\n"}}) {
    SCOPED_TRACE(r.name);
    const program_result p =
        run_program({"--sound", "-", "--rms-level", "60", "-o", "out.csv"}, wav, dir.path, r.setup);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(p.err, r.message);
    EXPECT_FALSE(file_exists(dir.file("out.csv")));
    EXPECT_TRUE(listing(tmp.path).empty());
  }
}

// sonabrik-pattern --sound - and --sound /dev/stdin read standard input,
// a pipe, to its end: the bytes of the same samples in a file.
TEST(SoundStream, ThePatternOfStandardInputIsThatOfTheFile) {
  if (!sonabrik::has_sound_analysis()) GTEST_SKIP() << "built without the sound analysis";
  temp_dir dir;
  const std::string wav = sound_bytes(SF_FORMAT_WAV | SF_FORMAT_PCM_16, two_channels(), 2, 48000);
  write_bytes(dir.file("file.wav"), wav);
  run_setup piped;
  piped.piped = true;
  for (const std::vector<std::string> &settings :
       {std::vector<std::string>{"--rms-level", "60", "--channel", "2"},
        std::vector<std::string>{"--rms-level", "60", "--over-time", "--duration", "0.1"}}) {
    std::vector<std::string> args{"--sound", "file.wav"};
    args.insert(args.end(), settings.begin(), settings.end());
    const program_result expected = run_program(args, "", dir.path);
    ASSERT_EQ(expected.status, 0) << expected.err;
    for (const std::string name : {"-", "/dev/stdin"}) {
      SCOPED_TRACE(name);
      args[1] = name;
      for (const std::string &stream :
           {with_lengths(wav, 0, 0), with_lengths(wav, 0xffffffffu, 0xffffffffu)}) {
        const program_result r = run_program(args, stream, dir.path, piped);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == expected.out);
      }
    }
  }
}

} // namespace
