// "pkzip -ex ARCHIVE FILE" in-process: FILE deflated on every processor the program
// may use, as the one member of a plain ZIP archive.

#include "archive/pkzip_adapter.h"

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "archive/adapter_support.h"
#include "archive/chunked_deflate.h"
#include "archive/zip_records.h"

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

// Writes the archive of the one member: its header, the deflated bytes, the header
// again now that the CRC and the sizes are known, and the central directory. A
// status when it failed, after the line that says why.
int write_archive(const AdapterSetup& setup, const std::string& archive_word,
                  const std::string& file_word, InputFile& in, std::unique_ptr<OutputFile>& archive,
                  ZipMember& member, DeflateOutcome& d) {
  OutputFile& out = *archive;
  // The half-made archive goes before the line is written, so a full disk has room for it.
  auto fail = [&](int status, const std::string& line) {
    archive.reset();
    return fail_with(setup, status, line);
  };
  const std::string cannot_write = "pkzip: cannot write " + archive_word + ": ";
  const std::string first_header = zip_local_header(member);
  const size_t header_size = first_header.size();
  if (FileError e = out.write(first_header)) {
    return fail(kAdapterWriteFailed, cannot_write + file_reason(e));
  }
  d = deflate_chunks(in, out, deflate_threads(), kZipSizeLimit - header_size);
  if (d.failure != DeflateFailure::none) {
    return fail(d.failure == DeflateFailure::read ? kAdapterReadFailed : kAdapterWriteFailed,
                deflate_failure_line(d, file_word, archive_word));
  }
  member.crc = d.crc;
  member.size = static_cast<uint32_t>(d.in_bytes);
  member.compressed_size = static_cast<uint32_t>(d.out_bytes);
  const auto central_offset = static_cast<uint32_t>(header_size + d.out_bytes);
  FileError e = out.write_at(0, zip_local_header(member));
  if (!e) e = out.write(zip_central_directory(member, central_offset));
  if (e) return fail(kAdapterWriteFailed, cannot_write + file_reason(e));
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

int run_pkzip(const AdapterSetup& setup, const std::vector<std::string>& words) {
  const std::vector<std::string> args = operands(words);
  if (args.size() < 2) {
    return fail_with(setup, kAdapterBadCommand, "pkzip: name an archive and a file");
  }
  const std::string& archive_word = args[0];
  const std::string& file_word = args[1];
  std::string archive_path;
  if (FileError e = setup.files.host_path(archive_word, archive_path)) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot place " + archive_word + file_error_text(e));
  }
  std::unique_ptr<InputFile> in;
  struct stat st;
  if (const int status = open_file_to_pack(setup, file_word, in, st)) return status;

  ZipMember member;
  member.name = canonical_file_name(last_name(file_word));
  dos_date_time(st.st_mtime, member.dos_time, member.dos_date);
  // A packet for the other side: durable, and nothing in its place is replaced. The
  // new one gets the name as the command spells it, whatever case the old one had.
  Placement placement;
  placement.setting_aside = true;
  placement.durable = true;
  std::unique_ptr<OutputFile> out;
  if (FileError e = setup.files.place_output(archive_word, placement, out)) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot write " + archive_word + ": " + file_reason(e));
  }
  DeflateOutcome d;
  int status = write_archive(setup, archive_word, file_word, *in, out, member, d);
  if (status == 0) status = place_archive(setup, archive_word, out, placement);
  if (status != 0) return status;
  log_line(setup.log_fd, "  adding: " + member.name + " (deflated " +
                             std::to_string(percent_deflated(d.in_bytes, d.out_bytes)) + "%)");
  return 0;
}

}  // namespace tl
