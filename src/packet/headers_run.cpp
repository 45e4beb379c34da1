#include "packet/headers_run.h"

#include <string_view>

#include "core/archiver_report.h"
#include "core/error_trap.h"
#include "core/run_summary.h"
#include "packet/block_format.h"
#include "text/texts.h"

namespace tl {
namespace {

void log_counts(Context& ctx, const HeadersDatReader& reader) {
  const HeadersDatCounts& counts = reader.counts();
  append_to_log(ctx, std::string(kHeadersFile) + ": " + std::to_string(counts.used) +
                         " sections used, " + std::to_string(counts.dropped) + " dropped");
}

// The reading ends at a failure; the messages after it go without sections.
void stop_reading(Context& ctx, RunFiles& files, FileError e) {
  append_to_log(ctx, std::string(kHeadersFile) + ": cannot read (" + error_text_for(e) +
                         "); the sections after are not used");
  log_counts(ctx, *files.headers_reader);
  files.headers_reader.reset();
  files.headers_file.reset();
}

}  // namespace

std::string reply_headers_name(const Context& ctx) {
  return ctx.run.target_id + ".HDR";
}

bool unpack_headers(Context& ctx, const std::string& packet_word,
                    const CommandReport& unzip_report) {
  if (!packet_holds_member(unzip_report, kHeadersFile)) return false;
  CommandReport report;
  const int unzipped = ctx.platform.commands.run(
      "pkunzip -o " + command_word(packet_word) + "  headers.dat >>tarnlink.log", report);
  if (unzipped != 0 || report.made.empty()) {
    append_to_log(
        ctx, std::string(kHeadersFile) + " not unpacked (" +
                 (report.reason.empty() ? "status " + std::to_string(unzipped) : report.reason) +
                 "); the messages go without their sections");
    return false;
  }
  return true;
}

void open_headers(Context& ctx, RunFiles& files) {
  std::unique_ptr<InputFile> file;
  const FileError e = ctx.platform.files.open_input(kHeadersFile, file);
  if (e == kErrFileNotFound) return;
  if (e != kNoError) {
    append_to_log(ctx, std::string(kHeadersFile) + ": cannot open (" + error_text_for(e) +
                           "); the messages go without their sections");
    return;
  }
  files.headers_file = std::move(file);
  files.headers_reader = std::make_unique<HeadersDatReader>(*files.headers_file);
}

void read_section(Context& ctx, RunFiles& files) {
  files.section.reset();
  if (!files.headers_reader) return;
  // The names as they came, before any rule.
  const RawHeaderNames names = raw_header_names(files.message_block);
  if (const FileError e =
          files.headers_reader->section_for(files.header_offset, names, files.section)) {
    files.section.reset();
    stop_reading(ctx, files, e);
  }
}

void write_section(Context& ctx, RunFiles& files, int64_t offset, const SectionRewrite& rewrite) {
  if (!files.section) return;
  const std::string name = reply_headers_name(ctx);
  if (!files.reply_headers_file &&
      check(ctx,
            ctx.platform.files.place_output(name, files.reply_headers_placement,
                                            files.reply_headers_file),
            name) != kNoError) {
    fatal_stop(ctx);
  }
  if (check(ctx,
            files.reply_headers_file->write(headers_dat_section(offset, *files.section, rewrite)),
            name) != kNoError) {
    fatal_stop(ctx);
  }
  ++ctx.run.headers_written;
}

std::string with_reply_headers(const Context& ctx, const std::string& message_file_word) {
  if (ctx.run.headers_written == 0) return message_file_word;
  return message_file_word + " " + reply_headers_name(ctx) + " -as " + kHeadersFile;
}

std::string kept_with_reply_headers(Context& ctx, const std::string& message_file) {
  Files& files = ctx.platform.files;
  std::string kept = files.shown_path(message_file);
  if (ctx.run.headers_written != 0) kept += " and " + files.shown_path(reply_headers_name(ctx));
  return kept + " kept";
}

void remove_reply_headers(Context& ctx) {
  if (ctx.run.headers_written != 0) check(ctx, ctx.platform.files.remove(reply_headers_name(ctx)));
}

void finish_headers(Context& ctx, RunFiles& files) {
  files.section.reset();
  if (files.headers_reader) {
    if (const FileError e = files.headers_reader->finish()) {
      stop_reading(ctx, files, e);
    } else {
      log_counts(ctx, *files.headers_reader);
    }
  }
  files.headers_reader.reset();
  files.headers_file.reset();
  if (!files.reply_headers_file) return;
  clear_error(ctx);
  const FileError closed = check(ctx, files.reply_headers_file->close(), reply_headers_name(ctx));
  files.reply_headers_file.reset();
  if (closed != kNoError) fatal_stop(ctx);
}

}  // namespace tl
