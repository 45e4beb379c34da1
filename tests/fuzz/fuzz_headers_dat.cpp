// The HEADERS.DAT reader on any bytes, asked for the headers of a message file
// whose messages are one or two blocks long. Every section it hands out is bounded,
// and the section written from it reads back as one sound section.

#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "packet/headers_dat.h"
#include "packet/headers_dat_section.h"
#include "text/texts.h"

using namespace tl;

namespace {

// With steps of 128 and 256 bytes in turn, 256 calls ask for offsets from 128 up to 49024.
constexpr int kHeadersAsked = 256;

// Aborts at the first field that breaks a bound, so a return means the whole section passed.
void check_bounds(const HeaderSection& section) {
  if (section.fields.size() > kKeptFields) fuzz::fail("more fields kept than the bound");
  for (size_t i = 0; i < section.fields.size(); ++i) {
    const HeaderField& field = section.fields[i];
    if (field.value.size() > kKeptValueBytes) fuzz::fail("a value kept past its bound");
    // The explicit length 2 keeps the NUL in the searched set; without it the view would end after
    // the line feed.
    if (field.value.find_first_of(std::string_view("\n\0", 2)) != std::string::npos)
      fuzz::fail("a value holds a line feed or NUL");
    // Compares addresses, not text: find_field gives one pointer per key, so if two fields shared
    // a key, at least one of them would not get its own value back.
    if (find_field(section, field.key) != &field.value) fuzz::fail("a key kept twice");
  }
}

void check_written(int64_t offset, const HeaderSection& section) {
  SectionRewrite rewrite;
  rewrite.conference = 4001;
  // Varies the part number with the offset: 128 gives 2, 256 gives 1.
  rewrite.part_number = offset % 3;
  const std::string text = headers_dat_section(offset, section, rewrite);
  if (text.compare(0, section_name(offset).size() + 2, section_name(offset) + "\r\n") != 0)
    fuzz::fail("a written section does not start with its name");
  size_t at = text.find("\r\n") + 2;
  // The step to the next line cannot meet npos, because a line without CR LF has already aborted
  // in the body.
  for (; at < text.size(); at = text.find("\r\n", at) + 2) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string::npos) fuzz::fail("a written line without CR LF");
    const std::string_view line(text.data() + at, end - at);
    if (!line.empty() && (line[0] == '[' || line[0] == ';' || line[0] == ' ' || line[0] == '\t'))
      fuzz::fail("a written line reads as a section, a comment or a folded line");
    // The line was cut at its first CR LF pair, so a CR or LF still inside it stands alone.
    if (line.find_first_of("\r\n") != std::string_view::npos)
      fuzz::fail("a written line holds a bare CR or LF");
    if (line.size() > kMaxWrittenValue + 32) fuzz::fail("a written line past its bound");
  }
  fuzz::MemoryInput input(text);
  HeadersDatReader again(input);
  std::optional<HeaderSection> back;
  // The same offset must find the section again, here with no names given.
  again.section_for(offset, {}, back);
  if (!back) fuzz::fail("a written section does not read back");
  const std::string* conference = find_field(*back, "Conference");
  if (conference == nullptr || *conference != "4001") fuzz::fail("a written Conference lost");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::MemoryInput input(fuzz::as_text(data, size));
  HeadersDatReader reader(input);
  const std::string names = fill_cut("", 25);
  int64_t handed = 0;
  int64_t offset = 128;
  for (int i = 0; i < kHeadersAsked; ++i) {
    // Made anew for each offset, so a section from an earlier call cannot be counted twice.
    std::optional<HeaderSection> section;
    if (reader.section_for(offset, {names, names, names}, section) != kNoError)
      fuzz::fail("a file in memory fails to read");
    if (section) {
      ++handed;
      check_bounds(*section);
      check_written(offset, *section);
    }
    // Even rounds add one block and odd rounds two: 128, 256, 512, 640, 896.
    offset += 128 * (1 + i % 2);
  }
  reader.finish();
  if (reader.counts().used != handed) fuzz::fail("the used count is not what was handed out");
  return 0;
}
