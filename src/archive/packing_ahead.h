#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive/adapter_support.h"
#include "archive/chunked_deflate.h"
#include "archive/zip_records.h"

namespace tl {

// An archive being made: its file, written beside its place and put there on close
// (what is there set aside).
struct ArchiveInMaking {
  Placement placement;  // outlives out
  std::unique_ptr<OutputFile> out;
};

// Makes the file that becomes the archive archive_word names: a packet for the other
// side, durable, nothing in its place replaced, the name as the word spells it.
FileError open_archive(Files& files, const std::string& archive_word, ArchiveInMaking& archive);

// The first member of a "pkzip" archive, deflated from its file's bytes while the
// file is still being written, into the archive's file. The command, run later,
// takes it only when the file then holds exactly the bytes it was given.
class PackingAhead {
 public:
  // Begins the archive archive_word names with member, the file file_word names,
  // chunked for a file of about expected_size bytes; nullptr when it cannot (no
  // room for the archive): the command then packs the whole file when it runs.
  static std::unique_ptr<PackingAhead> begin(const AdapterSetup& setup,
                                             const std::string& archive_word,
                                             const std::string& file_word, const ZipMember& member,
                                             uint64_t expected_size);
  PackingAhead(const PackingAhead&) = delete;
  PackingAhead& operator=(const PackingAhead&) = delete;
  ~PackingAhead();

  void add(std::string_view bytes);
  // The file is whole: its last chunk goes to the workers.
  void complete();
  // The file was not finished: nothing begun for it stays.
  void drop();

  size_t chunk() const { return chunk_; }
  // Whether it was begun for this archive and this first file and member.
  bool fits(const std::string& archive_word, const std::string& file_word,
            const ZipMember& member) const;

  // Finishes the member and hands over the archive, its compressed bytes written,
  // when the file open as file, of file_size bytes, is complete and holds the bytes
  // given: same size, same CRC. Otherwise drops it and returns nullptr.
  std::unique_ptr<ArchiveInMaking> take(InputFile& file, uint64_t file_size,
                                        DeflateOutcome& deflated);

 private:
  PackingAhead() = default;

  // Before the deflate, which writes into it until it is gone.
  std::unique_ptr<ArchiveInMaking> archive_;
  std::unique_ptr<ChunkedDeflate> deflate_;
  std::string archive_word_;
  std::string file_word_;
  std::string member_name_;
  size_t chunk_ = 0;
  bool complete_ = false;
};

// The file written through to file, its bytes handed to ahead as well; closing it
// whole completes ahead, and losing it unclosed or failed drops it.
std::unique_ptr<OutputFile> write_ahead(std::unique_ptr<OutputFile> file,
                                        std::shared_ptr<PackingAhead> ahead);

}  // namespace tl
