#pragma once
// Other programs the tests read the system's work with: Info-ZIP zip and unzip,
// Python's zipfile and bsdtar, run in a directory with their output captured.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {

struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs a program (found on PATH when not a path) in dir, standard input from
// /dev/null, standard output captured, standard error passed through.
inline ToolResult run_tool(const std::filesystem::path& dir, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int null_in = open("/dev/null", O_RDONLY);
    if (null_in >= 0) dup2(null_in, 0);
    dup2(out_pipe[1], 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out_pipe[1]);
  ToolResult result;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(out_pipe[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    result.out.append(buffer, static_cast<size_t>(got));
  }
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// True when the program can be found on PATH.
inline bool on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  for (size_t at = 0; at <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, end - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
}

// A ZIP archive made by Info-ZIP zip from the members, compressed with the given
// method ("bzip2", "deflate", "store"); nullopt when zip is missing or cannot.
inline std::optional<std::string> zip_made_by_tool(
    const std::filesystem::path& scratch,
    const std::vector<std::pair<std::string, std::string>>& members, const std::string& method) {
  namespace fs = std::filesystem;
  if (!on_path("zip")) return std::nullopt;
  const fs::path dir = scratch / "zip-tool";
  fs::create_directories(dir);
  std::vector<std::string> args{"zip", "-q", "-X", "-Z", method, "packet.zip"};
  for (const auto& [name, data] : members) {
    std::ofstream(dir / name, std::ios::binary) << data;
    args.push_back(name);
  }
  const ToolResult made = run_tool(dir, args);
  std::ifstream in(dir / "packet.zip", std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  fs::remove_all(dir);
  if (made.status != 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

// What Python's zipfile sees in an archive: per member its name, method, flags, the
// versions made by and needed, the attributes, extra and comment lengths and the
// CRC check, one line each; then the archive comment's length. nullopt without python3.
inline std::optional<std::string> python_zip_view(const std::filesystem::path& archive) {
  if (!on_path("python3")) return std::nullopt;
  const ToolResult r = run_tool(
      archive.parent_path(),
      {"python3", "-c",
       "import sys, zipfile\n"
       "z = zipfile.ZipFile(sys.argv[1])\n"
       "for i in z.infolist():\n"
       "    print(i.filename, i.compress_type, hex(i.flag_bits), hex(i.create_system << 8 | "
       "i.create_version), i.extract_version, i.internal_attr, hex(i.external_attr), "
       "len(i.extra), len(i.comment), i.header_offset)\n"
       "print('bad' if z.testzip() else 'ok', len(z.comment))\n",
       archive.string()});
  if (r.status != 0) return "python3 failed: " + r.out;
  return r.out;
}

// The member as bsdtar (libarchive) extracts it; nullopt without bsdtar or on failure.
inline std::optional<std::string> bsdtar_member(const std::filesystem::path& archive,
                                                const std::string& member) {
  if (!on_path("bsdtar")) return std::nullopt;
  const ToolResult r =
      run_tool(archive.parent_path(), {"bsdtar", "-xOf", archive.string(), member});
  if (r.status != 0) return std::nullopt;
  return r.out;
}

}  // namespace tl::test
