#pragma once

// The rules every archive reader keeps: one entry picked by its name without regard
// to case (directory part ignored), never a link or a directory, two of a name
// refused, the declared size within the member's bound and the free space, and the
// output never past the declared size, put in place only when complete.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/adapter_support.h"
#include "archive/child_process.h"
#include "archive/member_request.h"
#include "platform/files.h"

namespace tl {

struct ListedEntry {
  std::string name;  // as stored, directory part included
  uint64_t size = 0;
  bool size_known = true;
  bool plain_file = true;  // not a link, a directory, a label or a fork
  bool encrypted = false;
  uint64_t index = 0;             // the reader's own number for it
  std::optional<uint16_t> crc16;  // the CRC-16 the archive gives for it, where it does
};

struct PickedEntry {
  const ListedEntry* entry = nullptr;
  uint64_t bound = 0;  // the most the output may hold
  MemberOutcome refusal;
};

// Hands the names of the listed entries to the request's caller, when it asked.
void note_listing(const MemberRequest& request, const std::vector<ListedEntry>& entries);

// The entry to read, or why none is.
PickedEntry pick_member(const std::vector<ListedEntry>& entries, const MemberRequest& request);

// The member's output: a temporary file beside the target, made through the file
// layer, which takes the target's name only when finished.
class MemberOutput {
 public:
  MemberOutput(const MemberRequest& request, uint64_t bound);
  ~MemberOutput();
  MemberOutput(const MemberOutput&) = delete;
  MemberOutput& operator=(const MemberOutput&) = delete;
  // The reason it cannot be written, when it cannot.
  std::optional<MemberOutcome> open();
  // False when the piece passes the bound or cannot be written; failure() says why.
  bool write(std::string_view piece);
  MemberOutcome finish();
  const MemberOutcome& failure() const { return failure_; }
  uint64_t written() const { return written_; }

 private:
  const MemberRequest& request_;
  uint64_t bound_;
  uint64_t written_ = 0;
  Placement placement_;
  std::unique_ptr<OutputFile> out_;  // gone without its close(), it leaves nothing
  MemberOutcome failure_;
};

// "MESSAGES.DAT in X.QWK is larger than its archive says: the packet is damaged"
MemberOutcome larger_than_declared(const MemberRequest& request);

// Text from an archive (a name, a library's reason) fit for one line: control
// characters become '?'.
std::string printable(std::string_view text);

// The member's name without its directory part.
std::string_view entry_base_name(std::string_view name);

}  // namespace tl
