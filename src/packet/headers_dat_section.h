#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "packet/headers_dat.h"

// The sections of the HEADERS.DAT that goes into the reply packet: each one
// rewritten for the header written, by the same rules as that header.
namespace tl {

// The longest value written; longer ones are cut.
inline constexpr size_t kMaxWrittenValue = 1000;

// What the conversion decided for one written header.
struct SectionRewrite {
  int64_t conference = 0;   // the conference written to: mapped, or the duplicate one
  int64_t part_number = 0;  // 0, or the part of a split message
  // The written header's From without trailing blanks: the Sender of a section
  // that names none.
  std::string header_from;
  // The full name that replaced the header's To ("SYSOP" rule) or From ("SYSOP"
  // rule, hostile door), when one did.
  std::optional<std::string> new_to;
  std::optional<std::string> new_from;
  bool hostile_door = false;
  bool duplicate_saved = false;
};

// "[80]" for the header at byte offset 128: lower-case hex, no leading zeros.
std::string section_name(int64_t offset);

// The section text for the header written at byte offset `offset` of the reply
// message file: the carried keys in their fixed order, rewritten, one line each,
// CR LF, then the blank line that parts it from the next section.
std::string headers_dat_section(int64_t offset, const HeaderSection& section,
                                const SectionRewrite& rewrite);

}  // namespace tl
