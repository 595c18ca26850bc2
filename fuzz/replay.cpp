// A plain driver for a fuzz target's entry point: feeds it every file named
// on the command line, and every file in each directory named, one at a
// time and in name order.  Used to replay the seeds without libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

// The files to feed for one argument: the file itself, or a directory's
// regular files sorted by name.
std::vector<std::string> INPUTS(const std::string &path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode)) return {path};
  std::vector<std::string> files;
  DIR *d = ::opendir(path.c_str());
  if (d == nullptr) return {};
  while (const dirent *e = ::readdir(d)) {
    const std::string file = path + "/" + e->d_name;
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) files.push_back(file);
  }
  ::closedir(d);
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace

int main(int argc, char **argv) {
  // Every input is read before the first is fed: a target may change the
  // working directory.
  std::vector<std::pair<std::string, std::vector<char>>> inputs;
  for (int a = 1; a < argc; ++a) {
    const std::vector<std::string> found = INPUTS(argv[a]);
    if (found.empty()) {
      std::fprintf(stderr, "replay: no input in %s\n", argv[a]);
      return 1;
    }
    for (const std::string &file : found) {
      std::ifstream in(file, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "replay: cannot open %s\n", file.c_str());
        return 1;
      }
      inputs.emplace_back(file, std::vector<char>{std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>()});
    }
  }
  for (const auto &[file, bytes] : inputs) {
    std::fprintf(stderr, "replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size());
  }
  std::fprintf(stderr, "replay: %zu inputs, no failure\n", inputs.size());
  return 0;
}
