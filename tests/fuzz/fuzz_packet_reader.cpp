// The libarchive reader of LHA, RAR, 7z and offset ZIP packets on any bytes. The
// first byte picks the member (bit 0: CONTROL.DAT, else MESSAGES.DAT) and the format
// (bits 1-2); the rest is the packet, a ZIP read from its 512th byte. Either the member
// is put in place within its bound, or one reason line says why not and no member is
// left; no temporary file is ever left and the packet is never changed.

#include <fcntl.h>

#include <filesystem>

#include "archive/libarchive_member.h"
#include "archive/member_rules.h"
#include "fuzz_support.h"

using namespace tl;

namespace {

namespace fs = std::filesystem;

constexpr ArchiveFormat kFormats[] = {ArchiveFormat::lha, ArchiveFormat::rar,
                                      ArchiveFormat::seven_zip, ArchiveFormat::zip};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  test::TestPlatform& tp = fuzz::fresh_platform();
  const std::string member = data[0] & 1 ? "CONTROL.DAT" : "MESSAGES.DAT";
  const FormatFound found{kFormats[(data[0] >> 1) & 3], 512};
  const std::string packet = fuzz::as_text(data + 1, size - 1);
  tp.write_file("A.QWK", packet);

  MemberRequest request;
  const UniqueFd packet_fd(::open((tp.dir / "A.QWK").c_str(), O_RDONLY | O_CLOEXEC));
  request.archive_fd = packet_fd.fd;
  request.packet = "A.QWK";
  request.member = member;
  request.target_path = (tp.dir / member).string();
  request.files = &tp.files;
  const MemberOutcome out = read_with_libarchive(request, found);

  if (tp.read_file("A.QWK") != packet) fuzz::fail("the packet was changed");
  for (const auto& entry : fs::directory_iterator(tp.dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "A.QWK" && name != member) fuzz::fail("something else was left in the directory");
  }
  const bool extracted = tp.exists(member);
  if (out.status == 0) {
    if (!extracted) fuzz::fail("success without the member");
    if (fs::file_size(tp.dir / member) > member_limit(member))
      fuzz::fail("a member past its bound");
  } else {
    if (extracted) fuzz::fail("a failure left the member in place");
    if (out.reason.empty() || out.reason.find_first_of("\r\n") != std::string::npos)
      fuzz::fail("a failure without its one line");
  }
  return 0;
}
