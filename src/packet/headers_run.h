#pragma once

#include <string>

#include "core/context.h"
#include "packet/headers_dat_section.h"
#include "packet/run_files.h"

// HEADERS.DAT through a conversion run: unpacked beside MESSAGES.DAT when the packet
// holds it, read a section per header as the messages are, and written again as
// <target>.HDR, one section per header written, for the reply packet.
namespace tl {

inline constexpr const char* kHeadersFile = "HEADERS.DAT";

// <target>.HDR, packed into the reply packet under the name HEADERS.DAT.
std::string reply_headers_name(const Context& ctx);

// Runs the second unzip when the packet (as the first one listed it) holds a member
// HEADERS.DAT; true when it did. A failure costs only the sections: the log says so.
bool unpack_headers(Context& ctx, const std::string& packet_word,
                    const CommandReport& unzip_report);
// Opens the HEADERS.DAT unpacked, to be read in step with the messages.
void open_headers(Context& ctx, RunFiles& files);
// Takes the section of the header just read into files.message_block, if it has a
// sound one. A read failure ends the reading, with a line in the log.
void read_section(Context& ctx, RunFiles& files);
// Appends the held section, rewritten, for the header written at `offset` of the
// reply message file.
void write_section(Context& ctx, RunFiles& files, int64_t offset, const SectionRewrite& rewrite);
// The zipper's words for the reply packet's files: the reply message file's, then
// <target>.HDR stored as HEADERS.DAT when a section was written.
std::string with_reply_headers(const Context& ctx, const std::string& message_file_word);
// What a failed packing leaves: the reply message file, and <target>.HDR with it.
std::string kept_with_reply_headers(Context& ctx, const std::string& message_file);
// Deletes <target>.HDR once it is packed.
void remove_reply_headers(Context& ctx);
// Logs how many sections were used and dropped and closes <target>.HDR; one that
// did not reach the disk whole stops the run.
void finish_headers(Context& ctx, RunFiles& files);

}  // namespace tl
