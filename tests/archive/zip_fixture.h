#pragma once
// Members for the archiver tests' hand-made ZIP archives, compressed by zlib or the
// bzip2 program, and the host's command interpreter to read them with.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/command_interpreter.h"
#include "support/test_platform.h"
#include "support/tools.h"
#include "support/zip_writer.h"

namespace tl::test {

// The data as one raw deflate stream (what a ZIP's deflated member holds).
inline std::string raw_deflate(const std::string& data, int level = 6) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A raw deflate stream inflated; nullopt when it is not a whole, valid one.
inline std::optional<std::string> raw_inflate(const std::string& packed) {
  z_stream z{};
  inflateInit2(&z, -MAX_WBITS);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  std::string out;
  char buffer[65536];
  int r = Z_OK;
  while (r == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    r = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  const bool whole = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// An entry compressed with bzip2 by the bzip2 program; nullopt when it is missing.
inline std::optional<Entry> bzip2_entry(const std::filesystem::path& scratch,
                                        const std::string& name, const std::string& data) {
  if (!on_path("bzip2")) return std::nullopt;
  const std::filesystem::path file = scratch / "bzip2-input";
  write_bytes(file, data);
  const ToolResult r = run_tool(scratch, {"bzip2", "-c", file.string()});
  std::filesystem::remove(file);
  if (r.status != 0) return std::nullopt;
  return Entry{name, data, kMethodBzip2, r.out};
}

// The host's command interpreter in a fresh directory, its log at hand.
class HostCommandsTest : public ::testing::Test {
 protected:
  int run(const std::string& text) { return commands->run(text); }
  std::string log() { return tp.read_file("TARNLINK.LOG"); }

  TestPlatform tp;
  std::unique_ptr<Commands> commands = make_host_commands(tp.dir.string(), tp.files);
};

}  // namespace tl::test
