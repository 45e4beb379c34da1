// "pkzip -ex ARCHIVE FILE" in-process: FILE deflated on every processor the program
// may use, as the one member of a plain ZIP archive.

#include "archive/pkzip_adapter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "archive/adapter_support.h"
#include "archive/chunked_deflate.h"
#include "archive/zip_records.h"
#include "platform/dos_path.h"
#include "platform/set_aside.h"

namespace tl {

namespace {

// The new archive takes the place of the old one, which is renamed aside, never
// deleted: an old REP packet may not have been imported or uploaded yet. The new one
// gets the name as the command spells it, whatever case the old one had.
int place_archive(const AdapterSetup& setup, TempFile& temp, const std::string& archive_path,
                  const std::string& archive_word) {
  const std::string target =
      absolute_host(join_host(host_dir_of(archive_path), last_name(archive_word)));
  std::vector<std::string> set_aside;
  const FileError e = place_setting_aside(temp.path, target, set_aside);
  for (const std::string& aside : set_aside) {
    log_line(setup.log_fd, "pkzip: kept the old " + archive_word + " as " + aside);
    setup.report.set_aside.push_back(aside);
  }
  if (e != kNoError) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: cannot put " + target + " in place (error " + std::to_string(e) +
                         "); the old packet stays");
  }
  temp.kept = true;
  setup.report.made = target;
  return 0;
}

// How much smaller the member became, as Info-ZIP rounds it.
int percent_deflated(uint64_t size, uint64_t compressed) {
  return size > compressed ? static_cast<int>((1 + 200 * (size - compressed) / size) / 2) : 0;
}

bool write_at(int fd, const std::string& bytes, off_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The line that says why the deflating stopped, naming the file it was about.
std::string deflate_failure_line(const DeflateOutcome& d, const std::string& file_word,
                                 const std::string& archive_word) {
  switch (d.failure) {
    case DeflateFailure::read:
      return "pkzip: cannot read " + file_word + ": " + reason(d.error);
    case DeflateFailure::write:
      return "pkzip: cannot write " + archive_word + ": " + reason(d.error);
    case DeflateFailure::too_big:
      return "pkzip: " + file_word + " is larger than 4 GiB, not packed";
    case DeflateFailure::memory:
    case DeflateFailure::none:
      break;
  }
  return "pkzip: not enough memory to pack " + file_word;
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
  std::string file_path;
  UniqueFd in;
  int open_errno = 0;
  const FileError looked_up = setup.files.host_path(file_word, file_path);
  if (looked_up == kErrTooManyFiles) open_errno = EMFILE;
  if (looked_up == kNoError) {
    // Without waiting: a named pipe in the file's place is nothing to pack.
    in.fd = ::open(file_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in.fd < 0) open_errno = errno;
  }
  struct stat st;
  if (in.fd < 0 && (open_errno == EMFILE || open_errno == ENFILE)) {
    return fail_with(setup, kAdapterReadFailed,
                     "pkzip: cannot read " + file_word + ": " + reason(open_errno));
  }
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return fail_with(setup, kAdapterNothingToPack, "pkzip: nothing to pack: " + file_word);
  }
  if (static_cast<uint64_t>(st.st_size) > kZipSizeLimit) {
    return fail_with(setup, kAdapterWriteFailed,
                     "pkzip: " + file_word + " is larger than 4 GiB, not packed");
  }

  ZipMember member;
  member.name = canonical_file_name(last_name(file_word));
  dos_date_time(st.st_mtime, member.dos_time, member.dos_date);
  TempFile temp;
  UniqueFd out(create_temp_beside(archive_path, temp));
  // The half-made archive goes before the line is written, so a full disk has room for it.
  auto fail = [&](int status, const std::string& line) {
    out.reset();
    temp.remove();
    return fail_with(setup, status, line);
  };
  const std::string cannot_write = "pkzip: cannot write " + archive_word + ": ";
  if (out.fd < 0) return fail(kAdapterWriteFailed, cannot_write + reason(errno));
  // The header is written again once the CRC and the sizes are known.
  const std::string first_header = zip_local_header(member);
  const size_t header_size = first_header.size();
  if (!write_all(out.fd, first_header)) {
    return fail(kAdapterWriteFailed, cannot_write + reason(errno));
  }
  const DeflateOutcome d =
      deflate_chunks(in.fd, out.fd, deflate_threads(), kZipSizeLimit - header_size);
  if (d.failure != DeflateFailure::none) {
    return fail(d.failure == DeflateFailure::read ? kAdapterReadFailed : kAdapterWriteFailed,
                deflate_failure_line(d, file_word, archive_word));
  }
  member.crc = d.crc;
  member.size = static_cast<uint32_t>(d.in_bytes);
  member.compressed_size = static_cast<uint32_t>(d.out_bytes);
  const auto central_offset = static_cast<uint32_t>(header_size + d.out_bytes);
  if (!write_at(out.fd, zip_local_header(member), 0) ||
      !write_all(out.fd, zip_central_directory(member, central_offset)) || ::fsync(out.fd) != 0 ||
      ::close(out.release()) != 0) {
    return fail(kAdapterWriteFailed, cannot_write + reason(errno));
  }
  if (const int status = place_archive(setup, temp, archive_path, archive_word)) return status;
  log_line(setup.log_fd, "  adding: " + member.name + " (deflated " +
                             std::to_string(percent_deflated(d.in_bytes, d.out_bytes)) + "%)");
  return 0;
}

}  // namespace tl
