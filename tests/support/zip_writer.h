#pragma once
// ZIP archives written byte by byte for the tests: names, methods, flags, CRCs and
// attributes no archiver would write.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tl::test {

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodDeflate64 = 9;
inline constexpr uint16_t kMethodBzip2 = 12;
inline constexpr uint16_t kMethodLzma = 14;
inline constexpr uint16_t kMethodXz = 95;

// One entry: data is what it holds; packed, when not empty, the bytes stored for it
// (compressed with method). A wrong CRC on request.
// The versions, date and attributes are those of an old MS-DOS archiver unless set.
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
  uint16_t made_by = 20;
  uint16_t version_needed = 20;
  uint16_t date = 0x21;
  uint32_t external_attributes = 0;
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

// A ZIP archive of the entries, byte for byte as they say (CRC from zlib).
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
      for (uint32_t v : {uint32_t{e.version_needed}, uint32_t{e.flags}, uint32_t{e.method}, 0u,
                         uint32_t{e.date}})
        put16(out, v);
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
    put16(central, e.made_by);
    fields(central);
    for (int k = 0; k < 3; ++k) put16(central, 0);  // comment, disk, internal attributes
    put32(central, e.external_attributes);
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

}  // namespace tl::test
