// The pkunzip adapter's archive reader on any bytes as a packet. The first byte
// picks the member asked for (even: MESSAGES.DAT, odd: CONTROL.DAT); the rest is
// the packet. Either the member is put in place within its bound and the log says
// so, or the log says why not and no member is left; no temporary file is ever left
// and the packet is never changed.
//
// With TARNLINK_FUZZ_UNZIP=1 the old methods' fallback is fuzzed too: Info-ZIP unzip
// stays on PATH, bounded to a few seconds, and where the first byte's second bit is
// set every entry is marked deflate64, which only unzip reads.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>

#include "archive/command_interpreter.h"
#include "fuzz_support.h"

using namespace tl;

namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kMessagesLimit = uintmax_t{2} << 30;
constexpr uintmax_t kControlLimit = uintmax_t{1} << 20;

bool g_unzip = false;

// Marks every local and central header's entry as deflate64.
void as_deflate64(std::string& packet) {
  for (size_t at = 0; (at = packet.find("PK", at)) != std::string::npos; at += 2) {
    const std::string_view kind = std::string_view(packet).substr(at + 2, 2);
    const size_t method = kind == "\x03\x04" ? at + 8 : kind == "\x01\x02" ? at + 10 : 0;
    if (method != 0 && method + 2 <= packet.size()) {
      packet[method] = 9;
      packet[method + 1] = 0;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* unzip = std::getenv("TARNLINK_FUZZ_UNZIP");
  g_unzip = unzip && std::string(unzip) == "1";
  // Otherwise members of the old methods would go to Info-ZIP unzip; with no PATH
  // they end at once as a missing program, and the fuzzing stays with the reader here.
  if (!g_unzip) setenv("PATH", "/nonexistent", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  test::TestPlatform& tp = fuzz::fresh_platform();
  const bool control = data[0] & 1;
  const std::string member = control ? "CONTROL.DAT" : "MESSAGES.DAT";
  std::string packet = fuzz::as_text(data + 1, size - 1);
  if (g_unzip && (data[0] & 2)) as_deflate64(packet);
  tp.write_file("A.QWK", packet);
  // Bounds that end a stuck unzip well within the per-input time limit.
  static std::unique_ptr<Commands> commands =
      make_host_commands(tp.dir.string(), tp.files, ToolBounds{2000, 2});

  const int status = commands->run("pkunzip -o A.QWK " + member + " >>TARNLINK.LOG");

  const std::string log = tp.read_file("TARNLINK.LOG");
  if (tp.read_file("A.QWK") != packet) fuzz::fail("the packet was changed");
  // The program's lines end in CR LF; unzip's own words, which it may add, in LF.
  if (log.empty() || log.back() != '\n') fuzz::fail("the log says nothing");
  for (const auto& entry : fs::directory_iterator(tp.dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "A.QWK" && name != "TARNLINK.LOG" && name != member)
      fuzz::fail("something else was left in the directory");
  }
  const bool extracted = tp.exists(member);
  if (status == 0) {
    if (!extracted) fuzz::fail("success without the member");
    if (log.find("  inflating: " + member + "\r\n") == std::string::npos)
      fuzz::fail("success the log does not tell");
    const uintmax_t bytes = fs::file_size(tp.dir / member);
    if (bytes > (control ? kControlLimit : kMessagesLimit)) fuzz::fail("a member past its bound");
  } else if (extracted) {
    fuzz::fail("a failure left the member in place");
  }
  return 0;
}
