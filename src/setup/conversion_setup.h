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
