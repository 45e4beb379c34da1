#include "setup/paths_file.h"

#include <array>
#include <memory>
#include <string>

#include "core/error_trap.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "screen/wait.h"
#include "text/texts.h"

namespace tl {

namespace {

constexpr size_t kPathsLines = 12;

// The values of the twelve lines, in file order.
std::array<std::string*, kPathsLines> paths_lines(Context& ctx) {
  PathsFile& p = ctx.paths;
  return {&p.reserved[0], &p.reserved[1],   &p.reserved[2],  &p.qwk_path,
          &p.rep_path,    &p.last_node_tag, &p.last_node_id, &p.reserved[3],
          &ctx.user_name, &p.reserved[4],   &p.reserved[5],  &p.work_path};
}

// Lines 4, 5 and 12.
template <class Paths>
auto directory_lines(Paths& p) {
  return std::array{&p.qwk_path, &p.rep_path, &p.work_path};
}

// A directory path ends with a separator, so that names can be joined to it; the
// one added is the kind the path already uses.
std::string as_directory(const std::string& path) {
  if (path.empty() || path.back() == '\\' || path.back() == '/') return path;
  const bool slashes = path.find('/') != std::string::npos && path.find('\\') == std::string::npos;
  return path + (slashes ? '/' : '\\');
}

// Takes the directory lines as the program uses them, keeping what the file holds.
void settle_directories(PathsFile& p) {
  const auto lines = directory_lines(p);
  for (size_t i = 0; i < lines.size(); ++i) {
    p.directories_as_written[i] = *lines[i];
    *lines[i] = as_directory(*lines[i]);
  }
}

// What a line of the file gets: a directory the program only gave its separator
// keeps the sysop's own spelling.
std::string line_text(const PathsFile& p, const std::string* value) {
  const auto directories = directory_lines(p);
  for (size_t i = 0; i < directories.size(); ++i) {
    const std::string& written = p.directories_as_written[i];
    if (value == directories[i] && as_directory(written) == *value) return written;
  }
  return *value;
}

}  // namespace

void read_paths_file(Context& ctx, InputFile& file) {
  clear_error(ctx);  // the lines are judged as a whole
  TextReader reader(file);
  FileError last = kNoError;  // the last line that could not be read
  for (std::string* value : paths_lines(ctx)) {
    std::string line;
    const FileError e = check(ctx, reader.read_line(line), kPathsFileName);
    if (e == kNoError) {
      *value = without_leading_blanks(line);
    } else {
      last = e;
    }
  }
  if (last != kNoError) ctx.paths.work_path = "\\";
  if (last == kErrReadPastEnd) {
    ctx.console().write_line(" Upgrading and fixing (EOF) markers....");
    ctx.paths.reserved[4].clear();
    ctx.paths.reserved[5].clear();
    write_paths_file(ctx);
    wait_seconds(ctx.platform, 0.1);
  }
  settle_directories(ctx.paths);
}

FileError write_paths_file(Context& ctx) {
  std::unique_ptr<OutputFile> out;
  const FileError opened =
      check(ctx, ctx.platform.files.replace_output(kPathsFileName, out), kPathsFileName);
  if (opened != kNoError) return opened;
  FileError failed = kNoError;  // the last line that could not be written
  for (const std::string* value : paths_lines(ctx)) {
    const FileError e =
        check(ctx, write_text_line(*out, line_text(ctx.paths, value)), kPathsFileName);
    if (e != kNoError) failed = e;
  }
  // A file that could not be written whole is dropped: the old one stays.
  if (failed != kNoError) return failed;
  return check(ctx, out->close(), kPathsFileName);
}

}  // namespace tl
