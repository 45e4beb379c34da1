#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/text_file.h"

// HEADERS.DAT, the side file of a packet that holds each message's full header:
// one section "[<hex offset>]" per message, named by the byte offset of its
// 128-byte header block in the message file, then "Key: value" (or "Key = value")
// lines. The reader takes it in step with the messages, one section at a time, so
// its size never matters; a damaged section costs only itself.
namespace tl {

// The longest HEADERS.DAT line read; a line that reaches it damages its section.
inline constexpr size_t kMaxHeadersLine = kMaxLineBytes;
// What is kept of a value: more than any written section carries.
inline constexpr size_t kKeptValueBytes = 1024;
// Keys kept from one section; later ones are passed over.
inline constexpr size_t kKeptFields = 256;

struct HeaderField {
  std::string key;    // as spelled in the file
  std::string value;  // blanks around it removed, folded lines joined by a blank
};

// A section's keys in file order, the first of a repeated key only.
struct HeaderSection {
  std::vector<HeaderField> fields;
};

// The value of key (matched in any case), or nullptr.
const std::string* find_field(const HeaderSection& section, std::string_view key);

// The 25-byte To, From and Subject of an input header as read, before any rule.
struct RawHeaderNames {
  std::string_view to_name;
  std::string_view from_name;
  std::string_view subject;
};

// True when the section can belong to the header: the header's trimmed To, From
// and Subject each begin the section's To, Sender (or From) and Subject, where the
// section has them. A part marker "[digit]" at the end of the header's subject is
// no part of the test.
bool section_aligned(const HeaderSection& section, const RawHeaderNames& names);

// Sections handed out, and sections left out: damaged, misaligned, repeated, out
// of order, or named for no header.
struct HeadersDatCounts {
  int64_t used = 0;
  int64_t dropped = 0;
};

class HeadersDatReader {
 public:
  explicit HeadersDatReader(InputFile& file) : lines_(file) {}
  // The sound, aligned section of the header at byte offset `offset` of the
  // message file, or nullopt. Headers are asked for in ascending order, as the
  // message file is read; sections passed on the way are counted as dropped.
  FileError section_for(int64_t offset, const RawHeaderNames& names,
                        std::optional<HeaderSection>& out);
  // Reads to the end, counting the sections left as dropped.
  FileError finish();
  const HeadersDatCounts& counts() const { return counts_; }

 private:
  struct Line {
    std::string text;
    bool damaged = false;  // too long, or holding a NUL byte
  };
  // The section whose name line was read last and whose keys come next; no
  // offset when its name is not a sound one.
  struct Pending {
    std::optional<int64_t> offset;
  };
  bool read_line(Line& line);
  // True when a section waits to be read.
  bool next_section();
  // Reads the waiting section's lines into section (or past them when null);
  // false when one of them is damage.
  bool read_body(HeaderSection* section);

  TextReader lines_;
  bool ended_ = false;
  bool started_ = false;
  FileError error_ = kNoError;
  std::optional<Pending> pending_;
  HeadersDatCounts counts_;
};

}  // namespace tl
