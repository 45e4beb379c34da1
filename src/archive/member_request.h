#pragma once

// One member taken out of a packet of any archive format: what is asked and how it
// ended, as values; the caller writes the reason into its log.

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class Files;

// How long a tool that reads the packet may take: stopped when it writes nothing for
// idle_ms, ended past cpu_base_s seconds of CPU time plus one per MiB of the member.
struct ToolBounds {
  int idle_ms = 30000;
  uint64_t cpu_base_s = 10;
};

struct MemberRequest {
  int archive_fd = -1;      // the packet, open for reading (it stays open)
  std::string packet;       // the packet as lines name it
  std::string member;       // MESSAGES.DAT, CONTROL.DAT or HEADERS.DAT
  std::string target_path;  // where the member goes, a host path
  Files* files = nullptr;   // the file layer that places it, as member names it
  int log_fd = -1;          // a tool's own output goes here (-1 = nowhere)
  ToolBounds bounds;
  // The names of the packet's entries as listed, for the caller to ask what else it
  // holds (nullptr: not asked).
  std::vector<std::string>* listed = nullptr;
};

// status 0: the member is in place; otherwise an adapter status and one reason line.
struct MemberOutcome {
  int status = 0;
  std::string reason;
  std::string placed{};  // status 0: the host path the member was put at
};

// The most a member may hold: 1 MiB for CONTROL.DAT, 2 GiB for the others.
uint64_t member_limit(const std::string& member);

}  // namespace tl
