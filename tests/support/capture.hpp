// Test helpers: run a piece of dialogue in this process with the answers
// from memory and the console and report streams captured in temporary
// files.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct dialogue_result {
  bool stopped = false; // the body ended through a stop
  int status = -1;      // the stop's exit status when stopped
  std::string console;  // bytes written to CONSOLE_OUT
  std::string report;   // bytes written to REPORT_OUT
};

// Connects the standard streams afresh (answers from `answers`), runs the
// body, and releases every file afterwards, whatever way the body ended.
dialogue_result run_dialogue(std::string_view answers, const std::function<void()> &body);

// A fresh, empty temporary directory for files a test writes; removed with
// its contents by the destructor.
struct temp_dir {
  std::string path;
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  std::string file(std::string_view name) const { return path + "/" + std::string(name); }
};

std::string file_bytes(const std::string &path);

// The records of a text split at CR LF (the terminator of every record); an
// unterminated rest is the last element.
std::vector<std::string> records_of(const std::string &text);
void write_bytes(const std::string &path, std::string_view bytes);
bool file_exists(const std::string &path);
