// The six streams of the program, opening and closing files, the normal
// stop, the run-time failure report and the keyboard interrupt.
//
// The unit table is the record I/O subsystem's own state, like the unit
// table of any record I/O runtime: one entry per stream, reached by the
// stream's name.  Every stop leaves through a STOP_RUN exception that
// carries the exit status; only main (and the interrupt handler) end the
// process.
#pragma once

#include <cstdint>
#include <string_view>

// The place of a statement: its line and the operation that holds it.
// Taken as a default argument, it names the caller's statement.
struct SITE {
  unsigned line;
  const char *operation;
};

constexpr SITE HERE(unsigned line = __builtin_LINE(),
                    const char *operation = __builtin_FUNCTION()) {
  return SITE{line, operation};
}

enum class UNIT : int { CONSOLE_OUT, REPORT_OUT, ANSWERS_IN, TABLE_FILE, PLOT_FILE, CORR_FILE };

inline constexpr UNIT CONSOLE_OUT = UNIT::CONSOLE_OUT;
inline constexpr UNIT REPORT_OUT = UNIT::REPORT_OUT;
inline constexpr UNIT ANSWERS_IN = UNIT::ANSWERS_IN;
inline constexpr UNIT TABLE_FILE = UNIT::TABLE_FILE;
inline constexpr UNIT PLOT_FILE = UNIT::PLOT_FILE;
inline constexpr UNIT CORR_FILE = UNIT::CORR_FILE;

// Exit statuses.
inline constexpr int STATUS_NORMAL = 0;
inline constexpr int STATUS_FAILURE = 255;
inline constexpr int STATUS_INTERRUPT = 254;
// A command line the program does not accept.
inline constexpr int STATUS_USAGE = 2;

// Thrown by every stop once the stop's own output is written; main returns
// the status as the process's exit status.
struct STOP_RUN {
  int status;
};

// Error numbers of the run-time failure report.  The read failures are
// those of answer reading; the others are the file operations.
inline constexpr int ERR_END_OF_INPUT = -1;
inline constexpr int ERR_BAD_INTEGER = 2514;
inline constexpr int ERR_BAD_REAL = 2519;
inline constexpr int ERR_INTEGER_RANGE = 2531;
inline constexpr int ERR_LINE_TOO_LONG = 3024;
inline constexpr int ERR_NO_TERMINATOR = 3023;
inline constexpr int ERR_OPEN_WRITE = 3001;
inline constexpr int ERR_WRITE_REFUSED = 3002;
inline constexpr int ERR_OPEN_READ = 3003;
inline constexpr int ERR_READ_REFUSED = 3004;
inline constexpr int ERR_ALREADY_OPEN = 3005;
// A call outside the limits of the operation (a list or a template too long
// for its record, an interpolation over more points than it holds): a
// fault of the caller, refused rather than run.
inline constexpr int ERR_OUTSIDE_LIMITS = 3050;

// Connects the three standard streams (to the given descriptors) and
// disconnects every file: the state at the start of a run.  REPORT_PENDING
// is cleared.  Tests and fuzzers call it with descriptors of their own.
void CONNECT_STANDARD(int console_fd = 2, int report_fd = 1, int answers_fd = 0);

// Connects ANSWERS_IN to a block of memory instead of a descriptor (for
// running a whole dialogue in one process).  The bytes must outlive the run.
void CONNECT_ANSWERS(std::string_view bytes);

// Opens TABLE_FILE or PLOT_FILE for writing under the name (trailing blanks
// dropped).  An absent file is created at once, empty; an existing one stays
// untouched until its first record, which replaces its content.  A name
// that cannot be opened ends the run with the failure report.
void OPEN_WRITE(UNIT unit, std::string_view name, SITE where = HERE());

// Connects CORR_FILE to the existing file of that name (trailing blanks
// dropped).  Returns false, without ending the run, if the name is blank or
// no such file exists.  The file itself is opened at its first read.
bool OPEN_READ(UNIT unit, std::string_view name);

// Ends the connection of a file stream; writes nothing.
void CLOSE(UNIT unit);

// True while the named file stream is connected.
bool IS_OPEN(UNIT unit);

// The normal stop: closes every open file, ends a pending REPORT_OUT line
// with CR LF, and leaves with the status (0 unless told otherwise).
[[noreturn]] void STOP(int status = STATUS_NORMAL);

// The run-time failure: writes the failure report to the standard error
// stream naming the operation and the statement at `where`, ends a pending
// REPORT_OUT line, and leaves with status 255.
[[noreturn]] void RUN_FAILURE(int error_number, SITE where);

// Disconnects every file without writing anything; main calls it after a
// stop so that a run in one process leaves no descriptor behind.
void RELEASE_FILES();

// Installs the keyboard-interrupt handler (status 254) and makes a write to
// a closed pipe, or one beyond the file-size limit, a refused write instead
// of a signal.
void INSTALL_INTERRUPT();

// Puts /dev/null on every one of the standard descriptors 0, 1 and 2 that is
// closed, so that a file opened later cannot take its place and a closed
// stream behaves like one that discards (or, for the answers, is empty).
// Called at start-up before anything is opened; false if /dev/null cannot
// be opened.
bool GUARD_STANDARD();

// Low-level record transfer, used by the record templates.
// Hands one finished record to an output stream (carriage control on
// REPORT_OUT, CR LF on every other stream) in one piece: a short count is
// followed by the rest, an interrupted call repeated, a non-blocking
// descriptor waited for.  A refused write ends the run with the failure
// report, after cutting a regular file back to the end of its last whole
// record.
void EMIT_RECORD(UNIT unit, std::string_view record, const SITE &where);
// Reads the next record of an input stream into `line` (room for
// MAX_RECORD + 1 characters; at most 1024 are kept, terminator removed) and
// returns its length; every failure ends the run.  An interrupted read is
// repeated, and a non-blocking descriptor with nothing to read is waited for.
std::size_t FETCH_RECORD(UNIT unit, char *line, const SITE &where);

inline constexpr std::size_t MAX_RECORD = 1024;

// The record rules of every input stream, on any source of bytes (`next`
// returns a byte, or -1 at the end): the next record into `line` (room for
// MAX_RECORD + 1 characters), its terminator removed.  CR LF ends a record,
// and so does a lone LF.  Returns 0, or ERR_END_OF_INPUT at the end (or at a
// line beginning with Ctrl-Z), ERR_NO_TERMINATOR for a last line without its
// line end, ERR_LINE_TOO_LONG for a record over MAX_RECORD characters.
using BYTE_SOURCE = int (*)(void *context);
int SPLIT_RECORD(BYTE_SOURCE next, void *context, char *line, std::size_t &len);
