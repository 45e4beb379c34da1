#pragma once

// What the archiver adapters share: their setup, their exit statuses, their lines
// in the redirection file and the report, and the words of their commands.

#include <string>
#include <string_view>
#include <vector>

#include "archive/child_process.h"
#include "archive/member_request.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace tl {

// What an archiver adapter works with: the interpreter's directory, the program's
// one file layer (every ARCHIVE and FILE word is opened, made and placed through
// it, so its faults reach the adapter), the redirection file (-1 = none) and the
// report its caller reads: what was set aside and made, and why it failed; the
// bounds of an unpacking child.
struct AdapterSetup {
  std::string base_dir;
  Files& files;
  int log_fd;
  CommandReport& report;
  ToolBounds bounds{};
};

// Exit statuses of the adapters' own failures (an archiver's own pass through),
// numbered as Info-ZIP's where it has one.
inline constexpr int kAdapterBadData = 2;    // a damaged member or archive
inline constexpr int kAdapterNoArchive = 9;  // missing, or not a ZIP archive
inline constexpr int kAdapterBadCommand = 10;
inline constexpr int kAdapterNoMember = 11;
inline constexpr int kAdapterNothingToPack = 12;
inline constexpr int kAdapterWriteFailed = 50;
inline constexpr int kAdapterReadFailed = 74;   // the system would not let it be read
inline constexpr int kAdapterUnsupported = 81;  // a method or encryption nothing here reads

// Appends one line (CR LF) to the redirection file, when there is one; false when
// there is none or the line did not reach it.
bool log_line(int log_fd, std::string_view text);

// Ends a command with status for the reason in line: the line goes into the
// redirection file and, as the reason, into the report.
int fail_with(const AdapterSetup& setup, int status, const std::string& line);

// The words after the program word and its leading switches.
std::vector<std::string> operands(const std::vector<std::string>& words);

// A failed system call's reason in the log's words.
std::string reason(int errno_value);

// A failed file operation's reason in the same words, as reason() gives it for the
// commonest errno of that error ("disk full", "Permission denied").
std::string file_reason(FileError e);

// A file error of a path's lookup for the log: ": too many open files", " (error 76)".
std::string file_error_text(FileError e);

// True when program can be found on PATH as an executable file.
bool program_on_path(const std::string& program);

// The last name of a DOS-style path.
std::string last_name(std::string_view path);

// Runs a program as the interpreter's child in its directory, its output going to
// the redirection file; one that cannot be started fails with the interpreter's
// "Bad command or file name" line.
int run_child_program(const AdapterSetup& setup, const std::vector<std::string>& argv,
                      ChildSetup child, const OutputSink& sink = {});

}  // namespace tl
