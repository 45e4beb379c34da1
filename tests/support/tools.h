#pragma once
// Other programs the tests read the system's work with: Info-ZIP zip and unzip,
// Python's zipfile and bsdtar, run in a directory with their output captured.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_platform.h"

namespace tl::test {

using ToolResult = BinaryResult;

// Runs a program (found on PATH when not a path) in dir, standard input empty;
// its standard output in out, its standard error in err.
inline ToolResult run_tool(const std::filesystem::path& dir, std::vector<std::string> args) {
  return run_process(std::move(args), dir);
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
