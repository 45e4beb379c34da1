#include "archive/command_interpreter.h"

#include <unistd.h>

#include "archive/child_process.h"
#include "archive/pkunzip_adapter.h"
#include "archive/pkzip_adapter.h"
#include "platform/dos_path.h"
#include "platform/host_files.h"

namespace tl {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

class HostCommands : public Commands {
 public:
  HostCommands(std::string base_dir, Files& files, ToolBounds bounds)
      : base_dir_(std::move(base_dir)), files_(files), bounds_(bounds) {}

  int run(const std::string& command_text, CommandReport& report) override {
    const CommandLine line = split_command(command_text);
    if (line.words.empty()) return 0;
    int log_fd = -1;
    // A file that cannot be the log (a directory, a pipe, a device in its place)
    // is left alone, and the command runs without one.
    if (!line.append_file.empty() &&
        open_append_descriptor(base_dir_, line.append_file, log_fd) != kNoError) {
      log_fd = -1;
    }
    const int status = run_words(line.words, log_fd, report);
    if (log_fd >= 0) ::close(log_fd);
    return status;
  }

 private:
  int run_words(const std::vector<std::string>& words, int log_fd, CommandReport& report) {
    const AdapterSetup setup{base_dir_, files_, log_fd, report, bounds_};
    if (same_name(words[0], "pkunzip")) return run_pkunzip(setup, words);
    if (same_name(words[0], "pkzip")) return run_pkzip(setup, words);
    const int status = run_child_program(setup, words, {});
    return status == kChildNotStarted ? kCannotRun : status;
  }

  std::string base_dir_;
  Files& files_;
  ToolBounds bounds_;
};

}  // namespace

CommandLine split_command(const std::string& command_text) {
  CommandLine line;
  bool file_follows = false;
  size_t i = 0;
  while (i < command_text.size()) {
    while (i < command_text.size() && is_blank(command_text[i])) ++i;
    const size_t start = i;
    if (i == command_text.size()) break;
    std::string word;
    const bool quoted = command_text[i] == '"';
    if (quoted) {
      // A double-quoted word is taken whole, blanks and all, without its quotes.
      const size_t close = command_text.find('"', i + 1);
      const size_t end = close == std::string::npos ? command_text.size() : close;
      word = command_text.substr(i + 1, end - i - 1);
      i = close == std::string::npos ? end : close + 1;
    } else {
      while (i < command_text.size() && !is_blank(command_text[i])) ++i;
      word = command_text.substr(start, i - start);
    }
    if (file_follows) {
      line.append_file = word;
      file_follows = false;
    } else if (!quoted && word.rfind(">>", 0) == 0) {
      // ">> FILE" and ">>FILE" both name the file; a later redirection wins.
      if (word.size() == 2) {
        file_follows = true;
      } else {
        line.append_file = word.substr(2);
      }
    } else {
      line.words.push_back(word);
    }
  }
  return line;
}

std::unique_ptr<Commands> make_host_commands(const std::string& base_dir, Files& files,
                                             ToolBounds bounds) {
  return std::make_unique<HostCommands>(base_dir, files, bounds);
}

}  // namespace tl
