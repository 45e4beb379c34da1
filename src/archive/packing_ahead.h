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
// (what is there set aside), and the size of the first member's local header.
struct ArchiveInMaking {
  Placement placement;  // outlives out
  std::unique_ptr<OutputFile> out;
  size_t header_size = 0;
};

// Makes the file that becomes the archive archive_word names, and writes member's
// local header into it (written again once the CRC and the sizes are known).
FileError begin_archive(Files& files, const std::string& archive_word, const ZipMember& member,
                        ArchiveInMaking& archive);

// The first member of a "pkzip" archive, deflated from its file's bytes while the
// file is still being written, into the archive's file. The command, run later,
// takes it only when the file then holds exactly the bytes it was given.
class PackingAhead {
 public:
  // Begins for the command's words, chunked for a file of about expected_size
  // bytes; nullptr when it cannot (another command, no room for the archive): the
  // command then packs the whole file when it runs.
  static std::unique_ptr<PackingAhead> begin(const AdapterSetup& setup,
                                             const std::vector<std::string>& words,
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
  size_t chunk_ = 0;
  bool complete_ = false;
};

// The file written through to file, its bytes handed to ahead as well; closing it
// whole completes ahead, and losing it unclosed or failed drops it.
std::unique_ptr<OutputFile> write_ahead(std::unique_ptr<OutputFile> file,
                                        std::shared_ptr<PackingAhead> ahead);

}  // namespace tl
