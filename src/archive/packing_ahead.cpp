/*
 * Compresses a file into its archive while the file is still being written, then proves the result
 * before it is used. write_ahead wraps the output file so that each successful write also feeds a
 * PackingAhead, and a clean close completes it. Failure or rewriting drops the early archive, and
 * the ordinary file still reports its own result. Later take() compares size and CRC with the file
 * on disk and hands over the archive or nothing. The calls run begin, add, complete, take; after
 * drop() the others do no harm.
 */
#include "archive/packing_ahead.h"

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/dos_path.h"

namespace tl {

namespace {

// The CRC-32 of size bytes of fd from offset from; false when they cannot all be
// read.
bool range_crc(int fd, uint64_t from, uint64_t size, uint32_t& crc) {
  std::vector<unsigned char> piece(size_t{128} << 10);
  crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
  for (uint64_t done = 0; done < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(piece.size(), size - done));
    // pread takes its own offset and leaves the descriptor's position alone, so several threads
    // can read the same fd at once.
    const ssize_t n = ::pread(fd, piece.data(), want, static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ends before size bytes, which counts as a failure like a read error.
    if (n <= 0) return false;
    crc = static_cast<uint32_t>(crc32_z(crc, piece.data(), static_cast<size_t>(n)));
    done += static_cast<uint64_t>(n);
  }
  return true;
}

// The CRC-32 of a file's first size bytes, a big file's parts read side by side on
// threads that leave the program's signals to the caller's.
bool file_crc(int fd, uint64_t size, uint32_t& crc) {
  constexpr uint64_t kPart = uint64_t{4} << 20;
  // One part for each whole 4 MiB, at least one and at most deflate_threads(). A file of 10 MiB
  // gives two parts of 5 MiB where two threads are allowed; an empty file gives one part of length
  // 0.
  const auto parts = static_cast<size_t>(
      std::clamp<uint64_t>(size / kPart, 1, static_cast<uint64_t>(deflate_threads())));
  const uint64_t step = size / parts;
  std::vector<uint32_t> crcs(parts);
  // Not vector<bool>: that packs flags into shared words, and threads setting neighbouring flags
  // would race.
  std::vector<char> read(parts, 0);
  auto part = [&](size_t i) {
    const uint64_t from = i * step;
    // The last part also takes the remainder of the division, so the parts cover the file without
    // a gap.
    read[i] = range_crc(fd, from, i + 1 == parts ? size - from : step, crcs[i]);
  };
  std::vector<std::thread> threads;
  {
    sigset_t all, before;
    // A new thread inherits the mask of its creator, so signals are blocked before the threads
    // start and the caller's mask is put back afterwards.
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
    for (size_t i = 1; i < parts; ++i) {
      try {
        threads.emplace_back(part, i);
      } catch (const std::system_error&) {
        // Failing to start a thread is not an error; the remaining parts are read on this thread.
        break;
      }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  // Thread k has part k + 1, so the first part without a thread is threads.size() + 1. With four
  // parts and one thread started, this thread reads parts 2, 3 and 0.
  for (size_t i = threads.size() + 1; i < parts; ++i) part(i);
  part(0);
  for (std::thread& t : threads) t.join();
  crc = crcs[0];
  for (size_t i = 1; i < parts; ++i) {
    const uint64_t length = i + 1 == parts ? size - i * step : step;
    // crc32_combine needs the length of the second block, and the parts must be joined in file
    // order. This gives the CRC of the whole without reading it again.
    crc = static_cast<uint32_t>(crc32_combine(crc, crcs[i], static_cast<z_off_t>(length)));
  }
  return std::all_of(read.begin(), read.end(), [](char ok) { return ok != 0; });
}

// An output file whose results come from the real file alone: trouble in the early packing is not
// reported to the writer, it just ends the packing.
class AheadFile : public OutputFile {
 public:
  AheadFile(std::unique_ptr<OutputFile> file, std::shared_ptr<PackingAhead> ahead)
      : file_(std::move(file)), ahead_(std::move(ahead)) {}
  AheadFile(const AheadFile&) = delete;
  AheadFile& operator=(const AheadFile&) = delete;
  ~AheadFile() override {
    // Destroyed without close() means the file was abandoned, so the archive begun from it must go
    // as well.
    if (!closed_) ahead_->drop();
  }

  FileError write(std::string_view bytes) override {
    const FileError e = file_->write(bytes);
    if (e == kNoError) {
      ahead_->add(bytes);
    } else {
      ahead_->drop();
    }
    return e;
  }

  // Bytes written again are no longer the bytes handed over.
  FileError write_at(int64_t offset, std::string_view bytes) override {
    ahead_->drop();
    return file_->write_at(offset, bytes);
  }

  FileError close() override {
    const FileError e = file_->close();
    // Set even when close() fails, since that path has already dropped the packing.
    closed_ = true;
    if (e == kNoError) {
      ahead_->complete();
    } else {
      ahead_->drop();
    }
    return e;
  }

 private:
  std::unique_ptr<OutputFile> file_;
  std::shared_ptr<PackingAhead> ahead_;
  bool closed_ = false;
};

// Whether the directory has room for the archive beside twice the file: the
// member written early must never take the room the file itself needs, which a
// packing begun only once the file is whole could not have taken.
bool roomy(const std::string& dir, uint64_t expected_size) {
  struct statvfs fs;
  if (::statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return false;
  const uint64_t free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  // Halving free avoids doubling the size: for 100 MiB expected, more than 232 MiB must be free.
  // An unknown free space counts as no room.
  return free / 2 > expected_size + (uint64_t{16} << 20);
}

}  // namespace

FileError open_archive(Files& files, const std::string& archive_word, ArchiveInMaking& archive) {
  archive.placement.setting_aside = true;
  archive.placement.durable = true;
  return files.place_output(archive_word, archive.placement, archive.out);
}

// expected_size steers only the room check, the chunk size and the number of workers. A wrong
// estimate does not spoil the result, since take() checks the real size.
std::unique_ptr<PackingAhead> PackingAhead::begin(const AdapterSetup& setup,
                                                  const std::string& archive_word,
                                                  const std::string& file_word,
                                                  const ZipMember& member, uint64_t expected_size) {
  std::string archive_path;
  if (setup.files.host_path(archive_word, archive_path) != kNoError ||
      !roomy(host_dir_of(archive_path), expected_size)) {
    return nullptr;
  }
  // The constructor is private, which make_unique cannot reach.
  std::unique_ptr<PackingAhead> ahead(new PackingAhead);
  ahead->archive_ = std::make_unique<ArchiveInMaking>();
  // The header is written again once the CRC and the sizes are known.
  const std::string header = zip_local_header(member);
  // The header must be in the file before the deflate exists, because the compressed bytes follow
  // it directly.
  if (open_archive(setup.files, archive_word, *ahead->archive_) != kNoError ||
      ahead->archive_->out->write(header) != kNoError) {
    return nullptr;
  }
  ahead->archive_word_ = archive_word;
  ahead->file_word_ = file_word;
  ahead->member_name_ = member.name;
  ahead->chunk_ = deflate_chunk_size(expected_size);
  ahead->deflate_ = std::make_unique<ChunkedDeflate>(*ahead->archive_->out, ahead->chunk_,
                                                     deflate_workers(expected_size, ahead->chunk_),
                                                     kZipSizeLimit - header.size());
  return ahead;
}

// Compares the words as spelled, letter case included; another spelling of the same file does not
// fit.
bool PackingAhead::fits(const std::string& archive_word, const std::string& file_word,
                        const ZipMember& member) const {
  return archive_word == archive_word_ && file_word == file_word_ && member.name == member_name_;
}

PackingAhead::~PackingAhead() = default;

// Does nothing once dropped, so the file's writer need not know that the packing has ended.
void PackingAhead::add(std::string_view bytes) {
  if (deflate_ && !deflate_->add(bytes)) drop();
}

void PackingAhead::complete() {
  // After a drop complete_ stays false, and take() then returns nullptr.
  if (!deflate_) return;
  deflate_->end();
  complete_ = true;
}

void PackingAhead::drop() {
  // The workers stop before the file they write to goes, unplaced.
  deflate_.reset();
  archive_.reset();
  complete_ = false;
}

// Works once: the archive moves to the caller and complete_ is cleared, so a second call gives
// nullptr. deflated is filled even when the checks below refuse the archive.
std::unique_ptr<ArchiveInMaking> PackingAhead::take(InputFile& file, uint64_t file_size,
                                                    DeflateOutcome& deflated) {
  if (!complete_) {
    drop();
    return nullptr;
  }
  deflated = deflate_->finish();
  // The deflate writes through the archive's file, so it must be gone before the archive changes
  // hands.
  deflate_.reset();
  uint32_t crc = 0;
  // The cheap tests come first; the file is read back only when the deflate succeeded and the
  // sizes agree. The CRC then catches a file changed since without a change in length.
  if (deflated.failure != DeflateFailure::none || deflated.in_bytes != file_size ||
      file.descriptor() < 0 || !file_crc(file.descriptor(), file_size, crc) ||
      crc != deflated.crc) {
    drop();
    return nullptr;
  }
  complete_ = false;
  return std::move(archive_);
}

std::unique_ptr<OutputFile> write_ahead(std::unique_ptr<OutputFile> file,
                                        std::shared_ptr<PackingAhead> ahead) {
  return std::make_unique<AheadFile>(std::move(file), std::move(ahead));
}

}  // namespace tl
