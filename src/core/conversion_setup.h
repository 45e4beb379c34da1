#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tl {

// One entry of the conference map. node_conference is decimal text; "x" marks an
// empty entry, which every user of the map skips.
struct ConferenceEntry {
  int64_t host_conference = 0;
  std::string node_conference;
};

using ConferenceMap = std::vector<ConferenceEntry>;

inline constexpr const char* kEmptyConference = "x";

// The values of the numeric options, as the setup file holds them.
// door_type: a hostile door forwards outgoing mail under the account's own name;
// the network types add a "# Origin" line to messages with an origin of their own.
inline constexpr int64_t kDoorFriendly = 0;
inline constexpr int64_t kDoorHostile = 1;
inline constexpr int64_t kDoorFriendlyNetwork = 2;
inline constexpr int64_t kDoorHostileNetwork = 3;
// private_mode: which way private messages are made public.
inline constexpr int64_t kPrivateKept = 0;
inline constexpr int64_t kPrivateToNode = 1;  // on input runs
inline constexpr int64_t kPrivateToHost = 2;  // on output runs
inline constexpr int64_t kPrivateBothWays = 3;
// fido_setup: which side reads Fidonet tear lines ("-!- ").
inline constexpr int64_t kFidoNone = 0;
inline constexpr int64_t kFidoNode = 1;  // input runs
inline constexpr int64_t kFidoHost = 2;  // output runs
inline constexpr int64_t kFidoBoth = 3;
// dupe_checking: what happens to a message seen before.
inline constexpr int64_t kDupesOff = 0;
inline constexpr int64_t kDupesKillAll = 1;
inline constexpr int64_t kDupesSaveInbound = 2;      // kill outbound, save inbound apart
inline constexpr int64_t kDupesSaveInboundOnly = 3;  // off for outbound, save inbound apart
// status_save: whether an input run posts the status message.
inline constexpr int64_t kStatusMessageOff = 0;
inline constexpr int64_t kStatusMessageOn = 1;
// windows: the message window, or one line per message.
inline constexpr int64_t kWindowOn = 0;
inline constexpr int64_t kWindowOff = 1;

// The options of one host/node pair. The account name (user_name) is shared with
// the paths file and lives in Context.
struct ConversionSetup {
  std::string host_tag;
  std::string host_sysop;
  std::string node_id;
  std::string node_sysop;
  std::string node_tag;
  std::string forward_text;
  int64_t door_type = 0;
  int64_t private_mode = 0;
  ConferenceMap conference_map;               // entries 1..conference_count are [0..size)
  std::vector<std::string> conference_lines;  // display lines, never stored
  int64_t max_size = 0;
  int64_t fido_setup = 0;
  int64_t dupe_checking = 0;
  int64_t dupe_conference = 0;
  int64_t status_save = 0;
  int64_t status_conference = 0;
  int64_t windows = 0;

  int64_t conference_count() const { return static_cast<int64_t>(conference_map.size()); }
};

}  // namespace tl
