// What the commands sonabrik-pattern and sonabrik-plot share: the texts of
// their messages, their standard streams and signals, and the output file,
// which replaces what it names only when it is complete and keeps the
// replaced file's mode.
#pragma once

#include "sonabrik/text.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace command {

// Exit statuses of every command.
inline constexpr int STATUS_OK = 0;
inline constexpr int STATUS_FILE = 1;  // a file cannot be read or written
inline constexpr int STATUS_USAGE = 2; // bad usage or bad input

// What the output code throws: the status to end with and the message
// (without the program's name).
struct failure {
  int status;
  std::string message;
};

// ---- Texts in messages: the library's (sonabrik/text.hpp).

inline constexpr std::size_t SHOWN_LIMIT = sonabrik::shown_limit;
inline constexpr std::size_t QUOTE_LIMIT = sonabrik::quote_limit;
inline constexpr std::size_t MESSAGE_LIMIT = sonabrik::message_limit;
using sonabrik::is_utf8;
using sonabrik::one_line;
using sonabrik::quoted;
using sonabrik::shown;

// ---- Standard streams and signals.

// Gives each closed standard stream /dev/null, so that no file opened later
// takes its number, and remembers which were closed.  False if one could
// not be opened.
bool guard_standard_streams();
// Whether standard output was closed when the command started.
bool standard_output_closed();

// A signal the command was started with ignored (as under nohup) stays
// ignored; SIGINT, SIGTERM and SIGHUP otherwise remove the temporary output
// file before the command ends by the signal; SIGXFSZ is ignored, so that a
// file-size limit shows as a failed write.
void install_signal_handlers();

// ---- Files.

// A file's device and inode.
struct identity {
  dev_t device;
  ino_t inode;
  bool operator==(const identity &) const = default;
};
// The file a path names (through symbolic links), or standard input's for
// "-"; nullopt if there is none.
std::optional<identity> identity_of(const std::string &path);

// Refuses (STATUS_USAGE) an output path that names the same file as one of
// `inputs` (paths as given, "-" for standard input), so that links and
// other spellings of an input are caught too.
void refuse_input_as_output(const std::string &output, std::span<const std::string> inputs);

// Where an output goes: standard output (no path, or "-"), a device or
// other special file written directly, or a regular file written to a
// temporary file in its folder and renamed over it by commit().  Without
// commit() the temporary file is removed, by the destructor or by the
// signal handler.
//
// The constructor refuses an output that is one of `inputs`, as
// refuse_input_as_output() does, and (STATUS_FILE)
// standard output that was closed, a file the user may not write, a file
// with other hard links (replacing it would split them), a loop of
// symbolic links, and a folder where the file cannot be created.  A
// symbolic link is followed to the file it names, which is created if it
// does not exist; the link stays.  A replaced file keeps its mode (and,
// where the user may set them, its owner and group); a new one gets the
// mode the shell would give it.
class output_file {
public:
  output_file(const std::optional<std::string> &path, std::span<const std::string> inputs = {});
  ~output_file();
  output_file(const output_file &) = delete;
  output_file &operator=(const output_file &) = delete;
  void write(std::string_view bytes);
  // Writes what is buffered, and renames the temporary file into place.
  void commit();
  // The name of the temporary file while there is one (for tests).
  const std::string &temporary() const { return temp_; }

private:
  void flush();
  [[noreturn]] void fail_system(const char *what, int error) const;
  std::string label_;  // the name in messages
  std::string target_; // the file renamed onto; empty when written directly
  std::string temp_;
  int fd_ = -1;
  bool own_fd_ = false;
  std::string buffer_;
};

// The temporary file's name for `target` (a path): in the same folder, a
// dot, the file's name and six random characters, the name cut to fit in
// `name_max` bytes.  Holds "XXXXXX" for mkstemp at its end.
std::string temporary_name(const std::string &target, std::size_t name_max);

} // namespace command
