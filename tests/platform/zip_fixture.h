#pragma once
// Hand-made ZIP archives for the archiver tests: names, methods, flags and CRCs no
// archiver would write, and members compressed by zlib or the bzip2 program.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/command_interpreter.h"
#include "support/test_platform.h"
#include "support/tools.h"

namespace tl::test {

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodBzip2 = 12;

// One entry: data is what it holds; packed, when not empty, the bytes stored for it
// (compressed with method). A wrong CRC on request.
struct Entry {
  Entry(std::string n, std::string d, uint16_t m = kMethodStored, std::string p = "",
        uint16_t f = 0, bool wrong = false)
      : name(std::move(n)),
        data(std::move(d)),
        method(m),
        packed(std::move(p)),
        flags(f),
        wrong_crc(wrong) {}
  std::string name;
  std::string data;
  uint16_t method;
  std::string packed;
  uint16_t flags;
  bool wrong_crc;
};

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

inline uint32_t get16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s.at(at)) | static_cast<unsigned char>(s.at(at + 1)) << 8;
}

inline uint32_t get32(const std::string& s, size_t at) {
  return get16(s, at) | get16(s, at + 2) << 16;
}

inline std::string make_zip(const std::vector<Entry>& entries) {
  std::string body, central;
  for (const Entry& e : entries) {
    const auto offset = static_cast<uint32_t>(body.size());
    const std::string& stored = e.packed.empty() ? e.data : e.packed;
    const uint32_t crc =
        static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(e.data.data()),
                                      static_cast<uInt>(e.data.size()))) ^
        (e.wrong_crc ? 1u : 0u);
    const auto fields = [&](std::string& out) {
      for (uint32_t v : {20u, uint32_t{e.flags}, uint32_t{e.method}, 0u, 0x21u}) put16(out, v);
      put32(out, crc);
      put32(out, static_cast<uint32_t>(stored.size()));
      put32(out, static_cast<uint32_t>(e.data.size()));
      put16(out, static_cast<uint32_t>(e.name.size()));
      put16(out, 0);  // extra field
    };
    put32(body, 0x04034b50);
    fields(body);
    body += e.name + stored;
    put32(central, 0x02014b50);
    put16(central, 20);
    fields(central);
    for (int k = 0; k < 3; ++k) put16(central, 0);  // comment, disk, internal attributes
    put32(central, 0);
    put32(central, offset);
    central += e.name;
  }
  std::string zip = body + central;
  put32(zip, 0x06054b50);
  put16(zip, 0);
  put16(zip, 0);
  put16(zip, static_cast<uint32_t>(entries.size()));
  put16(zip, static_cast<uint32_t>(entries.size()));
  put32(zip, static_cast<uint32_t>(central.size()));
  put32(zip, static_cast<uint32_t>(body.size()));
  put16(zip, 0);
  return zip;
}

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
  std::ofstream(file, std::ios::binary) << data;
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
  std::unique_ptr<Commands> commands = make_host_commands(tp.dir.string());
};

}  // namespace tl::test
