#include "archive/command_interpreter.h"

#include <sys/stat.h>
#include <unistd.h>

#include "archive/child_process.h"
#include "archive/packing_ahead.h"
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
  HostCommands(const HostCommands&) = delete;
  HostCommands& operator=(const HostCommands&) = delete;
  ~HostCommands() override { forget_ahead(); }

  int run(const std::string& command_text, CommandReport& report) override {
    // What was begun ahead is the next command's to take, or no one's any more.
    const std::shared_ptr<PackingAhead> ahead = std::move(ahead_);
    const CommandLine line = split_command(command_text);
    if (line.words.empty()) return 0;
    int log_fd = -1;
    // A file that cannot be the log (a directory, a pipe, a device in its place)
    // is left alone, and the command runs without one.
    if (!line.append_file.empty() &&
        open_append_descriptor(base_dir_, line.append_file, log_fd) != kNoError) {
      log_fd = -1;
    }
    const int status = run_words(line.words, log_fd, report, ahead.get());
    // Whatever the command did not take of it goes now.
    if (ahead) ahead->drop();
    if (log_fd >= 0) ::close(log_fd);
    return status;
  }

  std::unique_ptr<OutputFile> run_ahead(const std::string& command_text,
                                        const std::string& like_path,
                                        std::unique_ptr<OutputFile> file) override {
    forget_ahead();
    CommandReport unread;
    const AdapterSetup setup{base_dir_, files_, -1, unread, bounds_};
    std::shared_ptr<PackingAhead> ahead =
        begin_pkzip(setup, split_command(command_text).words, size_of(like_path));
    if (!ahead || !file) return file;
    ahead_ = ahead;
    return write_ahead(std::move(file), std::move(ahead));
  }

 private:
  int run_words(const std::vector<std::string>& words, int log_fd, CommandReport& report,
                PackingAhead* ahead) {
    const AdapterSetup setup{base_dir_, files_, log_fd, report, bounds_};
    if (same_name(words[0], "pkunzip")) return run_pkunzip(setup, words);
    if (same_name(words[0], "pkzip")) return run_pkzip(setup, words, ahead);
    const int status = run_child_program(setup, words, {});
    return status == kChildNotStarted ? kCannotRun : status;
  }

  void forget_ahead() {
    if (ahead_) ahead_->drop();
    ahead_.reset();
  }

  // The size of a DOS-style path's file; 0 when it cannot be had.
  uint64_t size_of(const std::string& path) {
    std::string host;
    struct stat st;
    if (files_.host_path(path, host) != kNoError || ::stat(host.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }

  std::string base_dir_;
  Files& files_;
  ToolBounds bounds_;
  // A command begun while its file is still written.
  std::shared_ptr<PackingAhead> ahead_;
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
