// The whole sonabrik-pattern run in one process: any command line, with
// any content of the components file c.csv and the eardrum file e.txt it
// may name, written in a temporary folder.  The run ends with status 0, 1
// or 2.  With status 0 (but for --help and --version) the output holds
// whole patterns: 372 finite levels of at least -100 dB in each, in the
// format asked for; otherwise no file is left but the two inputs (no
// output, no temporary file).
//
// Input layout: one byte choosing the output format, two bytes giving the
// length of c.csv's content and that content, two bytes and the content of
// e.txt, then the arguments, separated by NUL bytes.  The target adds
// --format and -o out; arguments holding a '/' are not run, so that
// every file named stays in the folder.
#include "fuzz/checks.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

int sonabrik_pattern_main(int argc, char **argv);

namespace {

std::string_view section(const std::uint8_t *&data, std::size_t &size) {
  if (size < 2) {
    size = 0;
    return {};
  }
  std::size_t n = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
  data += 2, size -= 2;
  if (n > size) n = size;
  const std::string_view s(reinterpret_cast<const char *>(data), n);
  data += n, size -= n;
  return s;
}

// Runs the program with standard input on /dev/null and its two output
// streams silenced.
int quiet_run(std::vector<std::string> &args) {
  std::vector<char *> argv;
  for (auto &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  static const int null_fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int saved[3] = {::dup(0), ::dup(1), ::dup(2)};
  for (int fd = 0; fd <= 2; ++fd) ::dup2(null_fd, fd);
  const int status = sonabrik_pattern_main(static_cast<int>(args.size()), argv.data());
  for (int fd = 0; fd <= 2; ++fd) {
    ::dup2(saved[fd], fd);
    ::close(saved[fd]);
  }
  return status;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  fuzzcheck::in_temporary_directory();
  static constexpr std::array<const char *, 4> FORMATS = {"csv", "tsv", "json", "table"};
  const std::string format = FORMATS[data[0] % FORMATS.size()];
  ++data, --size;
  const std::string_view csv = section(data, size);
  const std::string_view eardrum = section(data, size);
  std::vector<std::string> args{"sonabrik-pattern"};
  std::string arg;
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[k]);
    }
  }
  if (!arg.empty()) args.push_back(arg);
  for (const std::string &a : args)
    if (a.find('/') != std::string::npos) return 0;
  args.insert(args.end(), {"--format", format, "-o", "out"});

  fuzzcheck::clear_directory();
  fuzzcheck::write_file("c.csv", csv);
  fuzzcheck::write_file("e.txt", eardrum);
  const int status = quiet_run(args);
  const std::vector<std::string> left = fuzzcheck::listing();
  fuzzcheck::require(status == 0 || status == 1 || status == 2);
  if (status != 0) {
    fuzzcheck::require(left == std::vector<std::string>{"c.csv", "e.txt"});
  } else if (left.size() == 2) {
    // --help and --version write to standard output and stop.
    bool stops = false;
    for (const std::string &a : args)
      stops = stops || a == "--help" || a == "-h" || a == "--version";
    fuzzcheck::require(stops && left == std::vector<std::string>{"c.csv", "e.txt"});
  } else {
    fuzzcheck::require(left == std::vector<std::string>{"c.csv", "e.txt", "out"});
    const std::string out = fuzzcheck::contents("out");
    if (format == "csv") fuzzcheck::require(fuzzcheck::delimited_patterns(out, ',') > 0);
    if (format == "tsv") fuzzcheck::require(fuzzcheck::delimited_patterns(out, '\t') > 0);
    if (format == "json") fuzzcheck::require(fuzzcheck::json_patterns(out) > 0);
    if (format == "table") fuzzcheck::require(fuzzcheck::table_ok(out));
  }
  fuzzcheck::clear_directory();
  return 0;
}
