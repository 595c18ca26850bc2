// Loaded into a command with LD_PRELOAD by the output-file tests: the
// command's rename() of its finished output first sends the command a
// hang-up, as a terminal closing at that moment would.  A command started
// with the hang-up ignored must go on and rename.
#include <csignal>
#include <cstdio>
#include <dlfcn.h>

extern "C" int rename(const char *from, const char *to) {
  using RENAME_FN = int (*)(const char *, const char *);
  static const auto real = reinterpret_cast<RENAME_FN>(::dlsym(RTLD_NEXT, "rename"));
  std::raise(SIGHUP);
  return real(from, to);
}
