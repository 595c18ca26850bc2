#include "tests/support/program.hpp"

#include "tests/support/capture.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

struct SPAWNED {
  pid_t pid = -1;
  std::string out_path, err_path;
};

// Starts the program in `cwd` with standard input from `stdin_fd` and the
// two output streams into files beside the test's other files.
SPAWNED spawn(const std::vector<std::string> &args, int stdin_fd, const std::string &cwd) {
  SPAWNED s;
  s.out_path = cwd + "/.stdout";
  s.err_path = cwd + "/.stderr";
  std::vector<std::string> argv_s{SONABRIK_BIN};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (auto &a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  s.pid = ::fork();
  if (s.pid == 0) {
    const int out = ::open(s.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(s.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(120);
    ::dup2(stdin_fd, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::signal(SIGINT, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  return s;
}

PROGRAM_RESULT finish(const SPAWNED &s) {
  PROGRAM_RESULT r;
  int wstatus = 0;
  ::waitpid(s.pid, &wstatus, 0);
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = READ_FILE(s.out_path);
  r.err = READ_FILE(s.err_path);
  ::unlink(s.out_path.c_str());
  ::unlink(s.err_path.c_str());
  return r;
}

} // namespace

PROGRAM_RESULT RUN_PROGRAM(const std::vector<std::string> &args, const std::string &answers,
                           const std::string &cwd) {
  const std::string in_path = cwd + "/.stdin";
  WRITE_FILE(in_path, answers);
  const int in = ::open(in_path.c_str(), O_RDONLY);
  const SPAWNED s = spawn(args, in, cwd);
  ::close(in);
  PROGRAM_RESULT r = finish(s);
  ::unlink(in_path.c_str());
  return r;
}

PROGRAM_RESULT INTERRUPT_PROGRAM(const std::vector<std::string> &args, const std::string &answers,
                                 const std::string &cwd, const std::string &wait_for,
                                 const std::string &then, int cpu_ms) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const SPAWNED s = spawn(args, pipe_fds[0], cwd);
  ::close(pipe_fds[0]);
  if (!answers.empty() && ::write(pipe_fds[1], answers.data(), answers.size()) < 0) return {};
  // Wait (at most ten seconds) until the program has written what shows it
  // is waiting at the point of interest.
  for (int k = 0; k < 1000; ++k) {
    if (READ_FILE(s.err_path).find(wait_for) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  clockid_t cpu_clock;
  timespec start{};
  const bool by_cpu = cpu_ms > 0 && ::clock_getcpuclockid(s.pid, &cpu_clock) == 0 &&
                      ::clock_gettime(cpu_clock, &start) == 0;
  if (!then.empty() && ::write(pipe_fds[1], then.data(), then.size()) < 0) return {};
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
  ::kill(s.pid, SIGINT);
  PROGRAM_RESULT r = finish(s);
  ::close(pipe_fds[1]);
  return r;
}

std::string ANSWERS(const std::vector<std::string> &lines, bool lf_only) {
  std::string s;
  for (const auto &l : lines) s += l + (lf_only ? "\n" : "\r\n");
  return s;
}
