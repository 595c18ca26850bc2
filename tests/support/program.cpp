#include "tests/support/program.hpp"

#include "tests/support/capture.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

extern char **environ;

namespace {

// The signals a shell leaves at their defaults for the program it starts.
constexpr int DEFAULTED[] = {SIGINT, SIGPIPE, SIGXFSZ, SIGTERM, SIGHUP};

// Starts the program as start_program's child below does, without copying
// the test's address space (large under the sanitizers): many starts in a
// row stay cheap.  Limits, ignored signals and a change of user need the
// copy.
pid_t spawn_quick(char *const argv[], char *const envp[], int in, const std::string &out_path,
                  const std::string &err_path, const std::string &cwd,
                  const std::vector<int> &closed) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attr);
  ::posix_spawn_file_actions_adddup2(&actions, in, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  ::posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
  for (const int fd : closed) ::posix_spawn_file_actions_addclose(&actions, fd);
  ::posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // As a shell starts a program: every signal at its default, none blocked.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  for (const int sig : DEFAULTED) sigaddset(&defaults, sig);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attr, &defaults);
  ::posix_spawnattr_setsigmask(&attr, &none);
  ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  if (::posix_spawn(&pid, argv[0], &actions, &attr, argv, envp) != 0) pid = -1;
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  return pid;
}

// Writes all of `text` to the pipe `fd`; false if the write was refused.  A
// program that ends before it has read everything makes the rest a refused
// write: SIGPIPE is blocked in this thread while it writes, and the one it
// raised taken before the mask is restored.
bool write_all(int fd, const std::string &text) {
  sigset_t pipe_signal, previous;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous);
  bool refused = false;
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      refused = true;
      break;
    }
    done += static_cast<std::size_t>(w);
  }
  if (refused) {
    const timespec now{};
    ::sigtimedwait(&pipe_signal, nullptr, &now);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return !refused;
}

// A piped run's writer: the whole text, then the end of the input.
void feed(int fd, std::string text) {
  write_all(fd, text);
  ::close(fd);
}

} // namespace

running_program start_program(const std::vector<std::string> &args, const std::string &answers,
                              const std::string &cwd, const run_setup &setup) {
  running_program r;
  const std::string dir = setup.capture_dir.empty() ? cwd : setup.capture_dir;
  r.in_path = dir + "/.stdin";
  r.out_path = dir + "/.stdout";
  r.err_path = dir + "/.stderr";
  r.kill_after_s = setup.kill_after_s;
  int in = -1;
  int pipe_fds[2] = {-1, -1};
  const bool piped = setup.input_file.empty() && (setup.burst > 0 || setup.piped || setup.held);
  if (!setup.input_file.empty()) {
    in = ::open(setup.input_file.c_str(), O_RDONLY | O_CLOEXEC);
  } else if (piped) {
    // Neither end may stay open in the program beyond its standard input.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return r;
    // The flag belongs to the pipe's open file, which the program shares.
    if (setup.burst > 0) ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
    in = pipe_fds[0];
  } else {
    write_bytes(r.in_path, answers);
    in = ::open(r.in_path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  std::vector<std::string> argv_s{setup.program.empty() ? SONABRIK_BIN : setup.program};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The entries of the set-up replace those of the same name.
  std::vector<std::string> env_s;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=') + 1);
    if (std::none_of(setup.env.begin(), setup.env.end(),
                     [&](const std::string &x) { return x.rfind(name, 0) == 0; }))
      env_s.push_back(entry);
  }
  env_s.insert(env_s.end(), setup.env.begin(), setup.env.end());
  std::vector<char *> envp;
  for (auto &e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool as_nobody = setup.unprivileged && ::geteuid() == 0;
  if (setup.file_limit < 0 && setup.address_limit < 0 && setup.ignored.empty() && !as_nobody &&
      in >= 0) {
    r.pid = spawn_quick(argv.data(), envp.data(), in, r.out_path, r.err_path, cwd, setup.closed);
  } else {
    r.pid = ::fork();
  }
  if (r.pid == 0) {
    const int out = ::open(r.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(r.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd = 3; fd < 64; ++fd) ::close(fd);
    for (const int fd : setup.closed) ::close(fd);
    if (setup.file_limit >= 0) {
      const rlimit lim{static_cast<rlim_t>(setup.file_limit),
                       static_cast<rlim_t>(setup.file_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(122);
    }
    if (setup.address_limit >= 0) {
      const rlimit lim{static_cast<rlim_t>(setup.address_limit),
                       static_cast<rlim_t>(setup.address_limit)};
      if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(122);
    }
    // As a shell starts a program: every signal at its default but those
    // it was told to leave ignored, none blocked.
    for (const int sig : DEFAULTED) ::signal(sig, SIG_DFL);
    for (const int sig : setup.ignored) ::signal(sig, SIG_IGN);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Last, once every file is open: the program's own rights.
    if (as_nobody && !become_unprivileged()) ::_exit(122);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(121);
  }
  if (in >= 0) ::close(in);
  if (pipe_fds[1] < 0) return r;
  if (r.pid < 0) {
    ::close(pipe_fds[1]);
    return r;
  }
  if (setup.held) {
    // The test writes the rest, and closes the pipe.
    r.input = pipe_fds[1];
    if (!answers.empty()) write_all(r.input, answers);
  } else if (setup.burst > 0) {
    // A program that has ended early makes the next burst a refused write,
    // not a signal to the test.
    const auto previous = ::signal(SIGPIPE, SIG_IGN);
    for (std::size_t at = 0; at < answers.size(); at += setup.burst) {
      const std::size_t n = std::min(setup.burst, answers.size() - at);
      if (::write(pipe_fds[1], answers.data() + at, n) != static_cast<ssize_t>(n)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(setup.burst_gap_ms));
    }
    ::close(pipe_fds[1]);
    ::signal(SIGPIPE, previous);
  } else {
    // The whole text, however long, while the program reads it (or ends,
    // or is killed after its time).
    r.writer = std::make_shared<std::thread>(feed, pipe_fds[1], answers);
  }
  return r;
}

program_result finish_program(const running_program &running) {
  program_result r;
  int wstatus = 0;
  if (running.pid > 0 && running.kill_after_s > 0) {
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::seconds(running.kill_after_s);
    while (::waitpid(running.pid, &wstatus, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(running.pid, SIGKILL);
        ::waitpid(running.pid, &wstatus, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else if (running.pid > 0) {
    ::waitpid(running.pid, &wstatus, 0);
  }
  if (running.writer && running.writer->joinable()) running.writer->join();
  if (running.input >= 0) ::close(running.input);
  r.status = running.pid > 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.signal = running.pid > 0 && WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  r.out = file_bytes(running.out_path);
  r.err = file_bytes(running.err_path);
  ::unlink(running.in_path.c_str());
  ::unlink(running.out_path.c_str());
  ::unlink(running.err_path.c_str());
  return r;
}

bool write_input(const running_program &running, const std::string &text) {
  return running.input >= 0 && write_all(running.input, text);
}

void close_input(running_program &running) {
  if (running.input >= 0) ::close(running.input);
  running.input = -1;
}

program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd, const run_setup &setup) {
  return finish_program(start_program(args, answers, cwd, setup));
}

program_result run_program(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd) {
  return run_program(args, answers, cwd, run_setup{});
}

program_result interrupt_program(const std::vector<std::string> &args, const std::string &answers,
                                 const std::string &cwd, const std::string &wait_for,
                                 const std::string &then, int cpu_ms) {
  run_setup setup;
  setup.held = true;
  const running_program running = start_program(args, "", cwd, setup);
  const auto abandon = [&running] {
    // Nothing more to learn from the program: it ends, and is waited for.
    if (running.pid > 0) ::kill(running.pid, SIGKILL);
    finish_program(running);
    return program_result{};
  };
  if (running.pid < 0) return abandon();
  if (!answers.empty() && !write_input(running, answers)) return abandon();
  // Wait (at most ten seconds) until the program has written what shows it
  // is waiting at the point of interest.
  for (int k = 0; k < 1000; ++k) {
    if (file_bytes(running.err_path).find(wait_for) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  clockid_t cpu_clock;
  timespec start{};
  const bool by_cpu = cpu_ms > 0 && ::clock_getcpuclockid(running.pid, &cpu_clock) == 0 &&
                      ::clock_gettime(cpu_clock, &start) == 0;
  if (!then.empty() && !write_input(running, then)) return abandon();
  if (by_cpu) {
    // The program's own processor time tells how far it has got, whatever
    // else the machine is doing.
    const long long goal = start.tv_sec * 1'000'000'000LL + start.tv_nsec + cpu_ms * 1'000'000LL;
    for (int k = 0; k < 100'000; ++k) {
      timespec now{};
      if (::clock_gettime(cpu_clock, &now) != 0) break;
      if (now.tv_sec * 1'000'000'000LL + now.tv_nsec >= goal) break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(running.pid, SIGINT);
  // The pipe stays open until the program has ended.
  return finish_program(running);
}

bool become_unprivileged() {
  return ::setgid(65534) == 0 && ::setuid(65534) == 0;
}

std::vector<std::string> fault_plan_env(const std::string &plan, const std::string &count_file) {
  // The seam comes before the sanitizer runtime in the list of libraries
  // (when there is one); it needs nothing of that runtime.  The program
  // takes nothing from the heap, and the leak check at its exit would double
  // the time of a sweep of faults; the other tests keep it.
  std::vector<std::string> env = {std::string("LD_PRELOAD=") + FAULTSHIM_LIB,
                                  "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
  if (!plan.empty()) env.push_back("FAULTSHIM_PLAN=" + plan);
  if (!count_file.empty()) env.push_back("FAULTSHIM_COUNT=" + count_file);
  return env;
}

std::string answer_text(const std::vector<std::string> &lines, bool lf_only) {
  std::string s;
  for (const auto &l : lines) s += l + (lf_only ? "\n" : "\r\n");
  return s;
}
