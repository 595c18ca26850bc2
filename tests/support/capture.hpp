// Test helpers: run a piece of dialogue in this process with the answers
// from memory and the console and report streams captured in temporary
// files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct DIALOGUE_RESULT {
  bool stopped = false; // the body ended through a stop
  int status = -1;      // the stop's exit status when stopped
  std::string console;  // bytes written to CONSOLE_OUT
  std::string report;   // bytes written to REPORT_OUT
};

// Connects the standard streams afresh (answers from `answers`), runs the
// body, and releases every file afterwards, whatever way the body ended.
DIALOGUE_RESULT RUN_DIALOGUE(std::string_view answers, const std::function<void()> &body);

// A fresh, empty temporary directory for files a test writes; removed with
// its contents by the destructor.
struct TEMP_DIR {
  std::string path;
  TEMP_DIR();
  ~TEMP_DIR();
  TEMP_DIR(const TEMP_DIR &) = delete;
  TEMP_DIR &operator=(const TEMP_DIR &) = delete;
  std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

std::string READ_FILE(const std::string &path);

// The records of a text split at CR LF (the terminator of every record); an
// unterminated rest is the last element.
std::vector<std::string> RECORDS(const std::string &text);
void WRITE_FILE(const std::string &path, std::string_view bytes);
bool FILE_EXISTS(const std::string &path);
