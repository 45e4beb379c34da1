#pragma once
// Packets in the old archive formats, written byte by byte with stored members
// (LHA -lh0-, ZOO, ARC, RAR 4), or made by the Debian packers (arj, bsdtar's 7z)
// where one is on PATH.

#include <zlib.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/tools.h"
#include "support/zip_writer.h"

namespace tl::test {

using Members = std::vector<std::pair<std::string, std::string>>;

// The CRC-16 of LHA, ZOO and ARC (polynomial 0xA001, reflected).
inline uint16_t crc16(const std::string& bytes) {
  uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

inline uint32_t crc32_of(const std::string& bytes) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// LHA with level-0 headers and stored (-lh0-) members.
inline std::string make_lha(const Members& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    std::string header = "-lh0-";
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, static_cast<uint32_t>(data.size()));
    put32(header, 0x5A210000);  // a DOS date and time
    header += '\x20';           // attributes: archive
    header += '\0';             // header level
    header += static_cast<char>(name.size());
    header += name;
    put16(header, crc16(data));
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header + data;
  }
  return out + '\0';
}

// ZOO 2.x with stored members: the archive header, then a chain of directory
// entries, each pointing at its data and at the next, ended by an empty entry.
inline std::string make_zoo(const Members& members) {
  constexpr uint32_t kMagic = 0xFDC4A7DC;
  constexpr size_t kHeader = 42;
  constexpr size_t kEntry = 51;
  std::string out = "ZOO 2.10 Archive.\x1A";
  out.resize(20, '\0');
  put32(out, kMagic);
  put32(out, kHeader);
  put32(out, static_cast<uint32_t>(-static_cast<int32_t>(kHeader)));
  out += '\x02';
  out += '\x00';
  out += '\x01';  // archive header type
  put32(out, 0);  // no archive comment
  put16(out, 0);
  out += '\x00';
  for (const auto& [name, data] : members) {
    const size_t here = out.size();
    std::string entry;
    put32(entry, kMagic);
    entry += '\x01';  // entry type
    entry += '\x00';  // stored
    put32(entry, static_cast<uint32_t>(here + kEntry + data.size()));
    put32(entry, static_cast<uint32_t>(here + kEntry));
    put16(entry, 0x5A21);
    put16(entry, 0);
    put16(entry, crc16(data));
    put32(entry, static_cast<uint32_t>(data.size()));
    put32(entry, static_cast<uint32_t>(data.size()));
    entry += '\x02';
    entry += '\x00';
    entry += '\x00';  // not deleted
    entry += '\x00';
    put32(entry, 0);
    put16(entry, 0);
    std::string short_name = name.substr(0, 12);
    short_name.resize(13, '\0');
    entry += short_name;
    out += entry + data;
  }
  std::string end;
  put32(end, kMagic);
  end.resize(kEntry, '\0');
  return out + end;
}

// ARC with stored (method 2) members, ended by 1A 00.
inline std::string make_arc(const Members& members) {
  std::string out;
  for (const auto& [name, data] : members) {
    out += '\x1A';
    out += '\x02';
    std::string short_name = name.substr(0, 12);
    short_name.resize(13, '\0');
    out += short_name;
    put32(out, static_cast<uint32_t>(data.size()));
    put16(out, 0x5A21);
    put16(out, 0);
    put16(out, crc16(data));
    put32(out, static_cast<uint32_t>(data.size()));
    out += data;
  }
  return out + std::string("\x1A\x00", 2);
}

// A RAR 4 block: its header's CRC (the low half of a CRC-32) in front.
inline std::string rar_block(const std::string& after_crc) {
  std::string block;
  put16(block, crc32_of(after_crc) & 0xFFFF);
  return block + after_crc;
}

// RAR 4 with stored members (method 0x30).
inline std::string make_rar4(const Members& members) {
  std::string out("Rar!\x1A\x07\x00", 7);
  std::string main = "\x73";
  put16(main, 0);   // flags
  put16(main, 13);  // header size
  put16(main, 0);
  put32(main, 0);
  out += rar_block(main);
  for (const auto& [name, data] : members) {
    std::string file = "\x74";
    put16(file, 0x8000);  // sizes follow
    put16(file, static_cast<uint32_t>(32 + name.size()));
    put32(file, static_cast<uint32_t>(data.size()));
    put32(file, static_cast<uint32_t>(data.size()));
    file += '\x00';  // MS-DOS
    put32(file, crc32_of(data));
    put32(file, 0x5A210000);
    file += '\x14';  // version 2.0 unpacks it
    file += '\x30';  // stored
    put16(file, static_cast<uint32_t>(name.size()));
    put32(file, 0x20);
    file += name;
    out += rar_block(file) + data;
  }
  std::string end = "\x7B";
  put16(end, 0x4000);
  put16(end, 7);
  return out + rar_block(end);
}

// An archive made by a packer in a scratch directory from the members; nullopt when
// the packer is not on PATH or fails.
inline std::optional<std::string> packed_by_tool(const std::filesystem::path& scratch,
                                                 const Members& members,
                                                 std::vector<std::string> command,
                                                 const std::string& archive) {
  if (!on_path(command.front())) return std::nullopt;
  const std::filesystem::path dir = scratch / "packer";
  std::filesystem::create_directories(dir);
  for (const auto& [name, data] : members) {
    write_bytes(dir / name, data);
    command.push_back(name);
  }
  const ToolResult made = run_tool(dir, command);
  std::error_code missing;
  const std::string bytes =
      std::filesystem::exists(dir / archive, missing) ? read_bytes(dir / archive) : "";
  std::filesystem::remove_all(dir);
  if (made.status != 0 || bytes.empty()) return std::nullopt;
  return bytes;
}

inline std::optional<std::string> make_arj(const std::filesystem::path& scratch,
                                           const Members& members) {
  return packed_by_tool(scratch, members, {"arj", "a", "-e", "-y", "PACKET.ARJ"}, "PACKET.ARJ");
}

inline std::optional<std::string> make_7z(const std::filesystem::path& scratch,
                                          const Members& members) {
  return packed_by_tool(scratch, members, {"bsdtar", "--format", "7zip", "-cf", "packet.7z"},
                        "packet.7z");
}

// One format: how to make a packet of it (nullopt: it cannot be made here) and the
// Debian tool it needs, if any ("" for a format read in-process).
struct Format {
  std::string name;
  std::function<std::optional<std::string>(const std::filesystem::path& scratch, const Members&)>
      make;
  std::string tool;
  std::string package;
};

inline void PrintTo(const Format& format, std::ostream* out) {
  *out << format.name;
}

// Every format the packet readers take but a ZIP at the file's start.
inline std::vector<Format> formats() {
  using Writer = std::string (*)(const Members&);
  const auto written = [](Writer writer) {
    return [writer](const std::filesystem::path&, const Members& m) -> std::optional<std::string> {
      return writer(m);
    };
  };
  return {
      {"ZIP_with_bytes_in_front",
       [](const std::filesystem::path&, const Members& m) -> std::optional<std::string> {
         std::vector<Entry> entries;
         for (const auto& [name, data] : m) entries.emplace_back(name, data);
         return std::string(512, '\x7F') + make_zip(entries);
       },
       "", ""},
      {"LHA", written(make_lha), "", ""},
      {"RAR", written(make_rar4), "", ""},
      {"7z", make_7z, "", ""},
      {"ARJ", make_arj, "arj", "arj"},
      {"ZOO", written(make_zoo), "lsar", "unar"},
      {"ARC", written(make_arc), "lsar", "unar"},
  };
}

// The formats a Debian tool reads.
inline std::vector<Format> tool_formats() {
  std::vector<Format> read_by_tools;
  for (const Format& f : formats()) {
    if (!f.tool.empty()) read_by_tools.push_back(f);
  }
  return read_by_tools;
}

// A parameterised test's name: the format's.
template <typename Info>
std::string format_test_name(const Info& info) {
  return info.param.name;
}

}  // namespace tl::test
