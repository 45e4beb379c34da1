// "pkzip -ex ARCHIVE FILE [FILE [-as NAME]]..." in-process: each FILE deflated on
// every processor the program may use, as a member of a plain ZIP archive, in the
// order named.

#include "archive/pkzip_adapter.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "archive/adapter_support.h"
#include "archive/chunked_deflate.h"
#include "archive/packing_ahead.h"
#include "archive/zip_records.h"
#include "platform/dos_path.h"

namespace tl {

namespace {

// How much smaller the member became, as Info-ZIP rounds it.
int percent_deflated(uint64_t size, uint64_t compressed) {
  return size > compressed ? static_cast<int>((1 + 200 * (size - compressed) / size) / 2) : 0;
}

// The line that says why the deflating stopped, naming the file it was about.
std::string deflate_failure_line(const DeflateOutcome& d, const std::string& file_word,
                                 const std::string& archive_word) {
  switch (d.failure) {
    case DeflateFailure::read:
      return "pkzip: cannot read " + file_word + ": " + file_reason(d.error);
    case DeflateFailure::write:
      return "pkzip: cannot write " + archive_word + ": " + file_reason(d.error);
    case DeflateFailure::too_big:
      return "pkzip: " + file_word + " is larger than 4 GiB, not packed";
    case DeflateFailure::memory:
    case DeflateFailure::none:
      break;
  }
  return "pkzip: not enough memory to pack " + file_word;
}

// Opens the file to pack and tells its size and time; a status when it cannot be packed.
int open_file_to_pack(const AdapterSetup& setup, const std::string& file_word,
                      std::unique_ptr<InputFile>& in, struct stat& st) {
  // Only a regular file is opened: a named pipe in its place is nothing to pack.
  const FileError opened = setup.files.open_input(file_word, in);
  if (opened == kErrTooManyFiles) {
    return fail_with(setup, kAdapterReadFailed,
                     "pkzip: cannot read " + file_word + ": " + reason(EMFILE));
  }
  if (opened != kNoError || in->descriptor() < 0 || ::fstat(in->descriptor(), &st) != 0) {
    return fail_with(setup, kAdapterNothingToPack, "pkzip: nothing to pack: " + file_word);
  }
  if (static_cast<uint64_t>(st.st_size) > kZipSizeLimit) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: " + file_word + " is larger than 4 GiB, not packed");
  }
  return 0;
}

// Writes one member at the archive's end: its header, the deflated bytes, and the
// header again now that the CRC and the sizes are known. A status when it failed,
// after the line that says why. A member packed ahead, while its file was written,
// has its header and bytes there already.
int write_member(const AdapterSetup& setup, const std::string& archive_word,
                 const std::string& file_word, InputFile& in, uint64_t size, size_t chunk,
                 bool packed_ahead, std::unique_ptr<OutputFile>& archive, ZipMember& member,
                 DeflateOutcome& d) {
  OutputFile& out = *archive;
  // The half-made archive goes before the line is written, so a full disk has room for it.
  auto fail = [&](int status, const std::string& line) {
    archive.reset();
    return fail_with(setup, status, line);
  };
  const std::string cannot_write = "pkzip: cannot write " + archive_word + ": ";
  if (!packed_ahead) {
    const std::string first_header = zip_local_header(member);
    if (FileError e = out.write(first_header)) {
      return fail(kAdapterWriteFailed, cannot_write + file_reason(e));
    }
    d = deflate_chunks(in, out, chunk, deflate_workers(size, chunk),
                       kZipSizeLimit - member.local_offset - first_header.size());
  }
  if (d.failure != DeflateFailure::none) {
    return fail(d.failure == DeflateFailure::read ? kAdapterReadFailed : kAdapterWriteFailed,
                deflate_failure_line(d, file_word, archive_word));
  }
  member.crc = d.crc;
  member.size = static_cast<uint32_t>(d.in_bytes);
  member.compressed_size = static_cast<uint32_t>(d.out_bytes);
  if (FileError e = out.write_at(member.local_offset, zip_local_header(member))) {
    return fail(kAdapterWriteFailed, cannot_write + file_reason(e));
  }
  return 0;
}

// What one FILE word packs: the file, opened, and the member it becomes.
struct FileToPack {
  std::string word;
  std::unique_ptr<InputFile> in;
  uint64_t size = 0;
  ZipMember member;
  DeflateOutcome outcome;
};

// The FILE words after the archive; "-as NAME" after one stores it as NAME. Empty
// when the words do not read so.
std::vector<FileToPack> files_to_pack(const std::vector<std::string>& args) {
  std::vector<FileToPack> files;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "-as") {
      files.emplace_back();
      files.back().word = args[i];
      files.back().member.name = canonical_file_name(last_name(args[i]));
      continue;
    }
    if (files.empty() || i + 1 == args.size() || last_name(args[i + 1]) != args[i + 1]) return {};
    files.back().member.name = canonical_file_name(args[++i]);
  }
  return files;
}

// Writes every member and the central directory after them; the first one may have
// been packed ahead already, its chunks cut as ahead cut them.
int write_archive(const AdapterSetup& setup, const std::string& archive_word,
                  std::vector<FileToPack>& files, const PackingAhead* ahead, bool packed_ahead,
                  std::unique_ptr<OutputFile>& archive) {
  uint64_t offset = 0;
  std::vector<ZipMember> members;
  for (FileToPack& file : files) {
    const bool first = &file == &files.front();
    const size_t chunk = first && ahead ? ahead->chunk() : deflate_chunk_size(file.size);
    if (offset > kZipSizeLimit) {
      archive.reset();
      return fail_with(setup, kAdapterWriteFailed,
                       "pkzip: " + archive_word + " would be larger than 4 GiB, not packed");
    }
    file.member.local_offset = static_cast<uint32_t>(offset);
    if (const int status =
            write_member(setup, archive_word, file.word, *file.in, file.size, chunk,
                         first && packed_ahead, archive, file.member, file.outcome)) {
      return status;
    }
    offset += zip_local_header(file.member).size() + file.outcome.out_bytes;
    members.push_back(file.member);
  }
  const std::string central = zip_central_directory(members, static_cast<uint32_t>(offset));
  if (offset > kZipSizeLimit || offset + central.size() > kZipSizeLimit) {
    archive.reset();
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: " + archive_word + " would be larger than 4 GiB, not packed");
  }
  if (FileError e = archive->write(central)) {
    archive.reset();
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot write " + archive_word + ": " + file_reason(e));
  }
  return 0;
}

// Closes the new archive, which then takes the place of the old one: that is
// renamed aside, never deleted, since an old REP packet may not have been imported
// or uploaded yet.
int place_archive(const AdapterSetup& setup, const std::string& archive_word,
                  std::unique_ptr<OutputFile>& archive, Placement& placement) {
  const FileError e = archive->close();
  // What did not take its place is gone before a line is written.
  archive.reset();
  for (const std::string& aside : placement.set_aside) {
    log_line(setup.log_fd, "pkzip: kept the old " + archive_word + " as " + aside);
    setup.report.set_aside.push_back(aside);
  }
  if (e != kNoError && !placement.written) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot write " + archive_word + ": " + file_reason(e));
  }
  if (e != kNoError && !placement.refused.empty()) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: " + placement.refused +
                         " is in the way and cannot be set aside; no packet is placed beside it");
  }
  if (e != kNoError) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot put " + placement.placed + " in place: " + file_reason(e) +
                         "; the old packet stays");
  }
  setup.report.made = placement.placed;
  return 0;
}

}  // namespace

std::unique_ptr<PackingAhead> begin_pkzip(const AdapterSetup& setup,
                                          const std::vector<std::string>& words,
                                          uint64_t expected_size) {
  const std::vector<std::string> args = operands(words);
  const std::vector<FileToPack> files = files_to_pack(args);
  if (words.empty() || !same_name(words[0], "pkzip") || files.empty()) return nullptr;
  return PackingAhead::begin(setup, args[0], files.front().word, files.front().member,
                             expected_size);
}

int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words,
              PackingAhead* ahead) {
  const std::vector<std::string> args = operands(words);
  std::vector<FileToPack> files = files_to_pack(args);
  if (args.size() < 2 || files.empty()) {
    return fail_with(setup, kAdapterBadCommand, "pkzip: name an archive and a file");
  }
  const std::string& archive_word = args[0];
  std::string archive_path;
  if (FileError e = setup.files.host_path(archive_word, archive_path)) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot place " + archive_word + file_error_text(e));
  }
  for (FileToPack& file : files) {
    struct stat st;
    if (const int status = open_file_to_pack(setup, file.word, file.in, st)) return status;
    file.size = static_cast<uint64_t>(st.st_size);
    dos_date_time(st.st_mtime, file.member.dos_time, file.member.dos_date);
  }

  // What was begun ahead for this archive and first file, when that file holds the
  // bytes it was given; otherwise a fresh archive.
  FileToPack& first = files.front();
  if (ahead && !ahead->fits(archive_word, first.word, first.member)) ahead = nullptr;
  std::unique_ptr<ArchiveInMaking> archive =
      ahead ? ahead->take(*first.in, first.size, first.outcome) : nullptr;
  const bool packed_ahead = archive != nullptr;
  if (!archive) {
    archive = std::make_unique<ArchiveInMaking>();
    if (FileError e = open_archive(setup.files, archive_word, *archive)) {
      return fail_with(setup, kAdapterWriteFailed,
                       "pkzip: cannot write " + archive_word + ": " + file_reason(e));
    }
  }
  int status = write_archive(setup, archive_word, files, ahead, packed_ahead, archive->out);
  if (status == 0) status = place_archive(setup, archive_word, archive->out, archive->placement);
  if (status != 0) return status;
  for (const FileToPack& file : files) {
    const DeflateOutcome& d = file.outcome;
    log_line(setup.log_fd, "  adding: " + file.member.name + " (deflated " +
                               std::to_string(percent_deflated(d.in_bytes, d.out_bytes)) + "%)");
  }
  return 0;
}

}  // namespace tl
