#include "archive/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/child_process.h"
#include "archive/packing_ahead.h"
#include "archive/pkunzip_adapter.h"
#include "archive/pkzip_adapter.h"
#include "archive/unpacking_behind.h"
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
    return run_line(command_text, report, nullptr);
  }

  int run_behind(const std::string& command_text, CommandReport& report,
                 std::unique_ptr<InputFile>& file) override {
    file.reset();
    behind_.reset();
    std::shared_ptr<UnpackingBehind> behind;
    const int status = run_line(command_text, report, &behind);
    if (behind) {
      file = behind->reader();
      behind_ = std::move(behind);
    }
    return status;
  }

  int finish_behind(CommandReport& report) override {
    const std::shared_ptr<UnpackingBehind> behind = std::move(behind_);
    if (!behind) return 0;
    MemberOutcome outcome = behind->finish();
    if (outcome.status == 0) {
      report.made = outcome.placed;
      return 0;
    }
    const AdapterSetup setup{base_dir_, files_, behind->kept_descriptor(), report, bounds_};
    return fail_with(setup, outcome.status, "pkunzip: " + outcome.reason);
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
  // Runs the command; behind, when given, may take a member still being unpacked.
  int run_line(const std::string& command_text, CommandReport& report,
               std::shared_ptr<UnpackingBehind>* behind) {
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
    const int status = run_words(line.words, log_fd, report, ahead.get(), behind);
    // Whatever the command did not take of it goes now.
    if (ahead) ahead->drop();
    // The unpacking's verdict goes into the same log when it comes.
    if (behind && *behind && log_fd >= 0) {
      (*behind)->keep_descriptor(::fcntl(log_fd, F_DUPFD_CLOEXEC, 0));
    }
    if (log_fd >= 0) ::close(log_fd);
    return status;
  }

  int run_words(const std::vector<std::string>& words, int log_fd, CommandReport& report,
                PackingAhead* ahead, std::shared_ptr<UnpackingBehind>* behind) {
    const AdapterSetup setup{base_dir_, files_, log_fd, report, bounds_};
    if (same_name(words[0], "pkunzip")) return run_pkunzip(setup, words, behind);
    if (same_name(words[0], "pkzip")) return run_pkzip(setup, words, ahead);
    const int status = run_child_program(setup, words, {});
    return status == kChildNotStarted ? kCannotRun : status;
  }

  void forget_ahead() {
    if (ahead_) ahead_->drop();
    ahead_.reset();
  }

  // The size of a DOS-style path's file, or the size it will have when it is still
  // being unpacked; 0 when it cannot be had.
  uint64_t size_of(const std::string& path) {
    std::string host;
    if (files_.host_path(path, host) != kNoError) return 0;
    if (behind_ && absolute_host(host) == behind_->target()) return behind_->size();
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return 0;
    return static_cast<uint64_t>(st.st_size);
  }

  std::string base_dir_;
  Files& files_;
  ToolBounds bounds_;
  // A command begun while its file is still written.
  std::shared_ptr<PackingAhead> ahead_;
  // A member still being unpacked after its command returned.
  std::shared_ptr<UnpackingBehind> behind_;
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
