/*
 * Moves a conversion setup between ctx.setup and a text file that holds one value per line.
 * Loading goes through SetupLines, which converts the lines and remembers the first failure, and
 * it stops at the first line that cannot be read. Saving builds the full list of lines in memory,
 * then writes them to a replacement file. The lines carry no labels, so the order in
 * read_setup_lines and the order in setup_file_lines must change together.
 */
#include "setup/setup_file.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/error_trap.h"
#include "platform/program_end.h"
#include "platform/text_file.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {

namespace {

constexpr const char* kLastSetupLine = "<Do not Modify  Use Setup Screens >  v3.4";

// Reads the setup file's lines; a line the file does not hold is trapped and
// leaves the value as it was.
class SetupLines {
 public:
  // Keeps a reference to the context and a reader over the file, so both must outlive this object.
  SetupLines(Context& ctx, InputFile& file, std::string path)
      : ctx_(ctx), reader_(file), path_(std::move(path)) {}

  bool text(std::string& value) {
    std::string line;
    if (!next(line)) return false;
    value = without_leading_blanks(line);
    return true;
  }
  bool number(int64_t& value) {
    std::string line;
    if (!next(line)) return false;
    value = read_number(line);
    return true;
  }
  // The first line that could not be read, trapped; kNoError while all could.
  FileError failure() const { return failure_; }

 private:
  // Later failures do not overwrite the first one, so failure() reports where the reading went
  // wrong. The line counts as read only on kNoError, which is what lets text() and number() leave
  // their target untouched otherwise.
  bool next(std::string& line) {
    const FileError e = check(ctx_, reader_.read_line(line), path_);
    if (failure_ == kNoError) failure_ = e;
    return e == kNoError;
  }
  Context& ctx_;
  TextReader reader_;
  std::string path_;
  FileError failure_ = kNoError;
};

// Reads the map: count entry pairs. The map grows as the entries are read, so a
// count line edited by hand cannot claim memory the file does not back.
bool read_conference_map(SetupLines& lines, ConversionSetup& setup, int64_t count) {
  // Entries from a setup loaded earlier are dropped first, since the loop below only appends.
  size_conference_map(setup, 0);
  for (int64_t i = 0; i < count; ++i) {
    ConferenceEntry entry;
    const bool host_read = lines.number(entry.host_conference);
    const bool node_read = host_read && lines.text(entry.node_conference);
    if (host_read) {
      // A blank node line is turned into the empty mark, so the entry is skipped like any other
      // unused one.
      if (node_read && entry.node_conference.empty()) entry.node_conference = kEmptyConference;
      setup.conference_map.push_back(entry);
      // Map and display lines grow together, keeping one display line for each entry.
      setup.conference_lines.emplace_back();
    }
    if (!node_read) return false;
  }
  return true;
}

// Reads seven texts, two numbers, the index of the last map entry, the entry pairs and seven more
// numbers. Values read before a failure stay in the setup, and those after it keep what they held.
bool read_setup_lines(Context& ctx, SetupLines& lines) {
  ConversionSetup& setup = ctx.setup;
  for (std::string* value : {&setup.host_tag, &setup.host_sysop, &setup.node_id, &setup.node_sysop,
                             &setup.node_tag, &ctx.user_name, &setup.forward_text}) {
    if (!lines.text(*value)) return false;
  }
  if (!lines.number(setup.door_type) || !lines.number(setup.private_mode)) return false;
  int64_t last_entry = 0;
  if (!lines.number(last_entry)) return false;
  // The file stores the last index, not the count: 4 means five entries and -1 means none. The
  // largest int64_t is taken unchanged, because adding 1 to it would overflow.
  const int64_t count =
      last_entry == std::numeric_limits<int64_t>::max() ? last_entry : last_entry + 1;
  if (!read_conference_map(lines, setup, count)) return false;
  for (int64_t* value :
       {&setup.max_size, &setup.fido_setup, &setup.dupe_checking, &setup.dupe_conference,
        &setup.status_save, &setup.status_conference, &setup.windows}) {
    if (!lines.number(*value)) return false;
  }
  return true;
}

// Gives 21 lines plus two for each map entry, so a map of one entry makes 23. The last four, three
// zeros and the closing text, lie beyond what read_setup_lines reads.
std::vector<std::string> setup_file_lines(const Context& ctx) {
  const ConversionSetup& setup = ctx.setup;
  std::vector<std::string> lines = {setup.host_tag,
                                    setup.host_sysop,
                                    setup.node_id,
                                    setup.node_sysop,
                                    setup.node_tag,
                                    ctx.user_name,
                                    setup.forward_text,
                                    number_display_form(setup.door_type),
                                    number_display_form(setup.private_mode),
                                    number_display_form(setup.conference_count() - 1)};
  for (const ConferenceEntry& entry : setup.conference_map) {
    lines.push_back(number_display_form(entry.host_conference));
    lines.push_back(entry.node_conference);
  }
  for (int64_t value :
       {setup.max_size, setup.fido_setup, setup.dupe_checking, setup.dupe_conference,
        setup.status_save, setup.status_conference, setup.windows, int64_t{0}}) {
    lines.push_back(number_display_form(value));
  }
  lines.insert(lines.end(), {"0", "0", kLastSetupLine});
  return lines;
}

}  // namespace

std::string setup_file_name(const std::string& door_id) {
  return door_id + ".CFG";
}

FileError load_setup(Context& ctx, const std::string& door_id) {
  clear_error(ctx);
  // The id becomes part of a file name, so it is checked before anything is opened.
  if (!is_safe_file_id(door_id)) return check(ctx, kErrBadFileName);
  const std::string path = setup_file_name(door_id);
  std::unique_ptr<InputFile> file;
  const FileError opened = check(ctx, ctx.platform.files.open_input(path, file), path);
  if (opened != kNoError) return opened;
  SetupLines lines(ctx, *file, path);
  // The returned bool can be ignored here because the SetupLines object already holds the failure.
  read_setup_lines(ctx, lines);
  return lines.failure();
}

std::string unreadable_setup_line(const std::string& door_id) {
  return "Setup for " + door_id + " can not be read; it is kept as it is";
}

void save_setup(Context& ctx, const std::string& door_id) {
  clear_error(ctx);
  std::unique_ptr<OutputFile> out;
  const FileError opened =
      is_safe_file_id(door_id)
          ? check(ctx, ctx.platform.files.replace_output(setup_file_name(door_id), out),
                  setup_file_name(door_id))
          : check(ctx, kErrBadFileName);
  // Nothing below may run without an open output file, as the loop writes through out.
  if (opened != kNoError) fatal_stop(ctx);

  bool written = true;
  for (const std::string& line : setup_file_lines(ctx)) {
    // A failed line does not end the loop, but it does keep close() from being called afterwards.
    if (check(ctx, write_text_line(*out, line), setup_file_name(door_id)) != kNoError) {
      written = false;
    }
  }
  // A setup that could not be written whole is dropped, so the old file stays
  // as it was; the run then ends as a failure.
  if (!written || check(ctx, out->close(), setup_file_name(door_id)) != kNoError) {
    ctx.end_status = kStatusFailed;
  }
}

// Discards the present contents, and a negative count is treated as 0. A caller that wants to keep
// its entries copies them first and puts them back, as entry_for_new_mapping does when it adds
// one.
void size_conference_map(ConversionSetup& setup, int64_t count) {
  const size_t entries = count > 0 ? static_cast<size_t>(count) : 0;
  setup.conference_map.assign(entries, ConferenceEntry{});
  setup.conference_lines.assign(entries, std::string());
}

}  // namespace tl
