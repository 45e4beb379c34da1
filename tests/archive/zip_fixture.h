#pragma once
// Members for the archiver tests' hand-made ZIP archives, compressed by zlib or the
// bzip2 and xz programs, and the host's command interpreter to read them with.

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

// The data packed by a compressor program that writes to standard output (args
// before the input file); nullopt when it is missing.
inline std::optional<std::string> packed_by(const std::filesystem::path& scratch,
                                            std::vector<std::string> args,
                                            const std::string& data) {
  if (!on_path(args[0])) return std::nullopt;
  const std::filesystem::path file = scratch / "packer-input";
  write_bytes(file, data);
  args.push_back(file.string());
  const ToolResult r = run_tool(scratch, args);
  std::filesystem::remove(file);
  if (r.status != 0) return std::nullopt;
  return r.out;
}

// An entry compressed with bzip2 by the bzip2 program; nullopt when it is missing.
inline std::optional<Entry> bzip2_entry(const std::filesystem::path& scratch,
                                        const std::string& name, const std::string& data) {
  const std::optional<std::string> packed = packed_by(scratch, {"bzip2", "-c"}, data);
  if (!packed) return std::nullopt;
  return Entry{name, data, kMethodBzip2, *packed};
}

// An entry compressed with xz (method 95) by the xz program; nullopt when it is missing.
inline std::optional<Entry> xz_entry(const std::filesystem::path& scratch, const std::string& name,
                                     const std::string& data) {
  const std::optional<std::string> packed =
      packed_by(scratch, {"xz", "-c", "--format=xz", "--check=crc32"}, data);
  if (!packed) return std::nullopt;
  Entry e{name, data, kMethodXz, *packed};
  e.version_needed = 63;
  return e;
}

// An entry compressed with LZMA (method 14): its version and properties, then the raw
// stream with its end marker, as the xz program writes it.
inline std::optional<Entry> lzma_entry(const std::filesystem::path& scratch,
                                       const std::string& name, const std::string& data) {
  const std::optional<std::string> raw =
      packed_by(scratch, {"xz", "-c", "--format=raw", "--lzma1=preset=6,dict=1MiB"}, data);
  if (!raw) return std::nullopt;
  // lc 3, lp 0, pb 2; a 1 MiB dictionary.
  const std::string properties("\x09\x14\x05\x00\x5d\x00\x00\x10\x00", 9);
  Entry e{name, data, kMethodLzma, properties + *raw, 2};
  e.version_needed = 63;
  return e;
}

// An entry for Info-ZIP unzip alone: deflate64 (method 9), whose stored blocks are
// those of deflate.
inline Entry deflate64_entry(const std::string& name, const std::string& data) {
  return Entry{name, data, kMethodDeflate64, raw_deflate(data, 0)};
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
