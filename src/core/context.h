#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/conversion_setup.h"
#include "core/direction.h"
#include "core/dupe_table.h"
#include "core/message.h"
#include "platform/platform.h"

namespace tl {

struct ErrorState {
  int error_code = 0;  // 0 for none; stays set until clear_error() (see error_trap.h)
  std::string error_text;
  // The absolute host path of the file the last trapped failure was about; empty
  // when it was about none.
  std::string error_path;
};

// The values of the paths file TARNLINK.DAT (user_name is in Context).
struct PathsFile {
  std::string qwk_path;
  std::string rep_path;
  std::string work_path;
  std::string last_node_tag;
  std::string last_node_id;
  // Lines 1, 2, 3, 8, 10 and 11, carried through unchanged.
  std::array<std::string, 6> reserved;
  // Lines 4, 5 and 12 as the file holds them; the three paths above end with a
  // separator even where the sysop wrote none.
  std::array<std::string, 3> directories_as_written;
};

// Whether a run ends with a summary line: only a conversion run that got past
// its packet test does, and one that found no packet shows it without a log;
// logged once the line is in the log.
enum class RunSummary { none, no_packet, due, logged };

// The roles and counters of a conversion run.
struct RunState {
  std::string source_id;
  std::string target_id;
  Direction direction = Direction::unsettled;
  std::string origin_tag;
  std::string sysop_name;
  int64_t effective_door_type = 0;
  int64_t dupe_checking = 0;  // for this run (output runs force 1)
  int64_t messages_written = 0;
  int64_t duplicates_found = 0;
  double run_start = 0;
  double process_start = 0;
  std::string process_time_text;
  std::string total_time_text;
  // The trailer's tear line, Fidonet form included; made once, for the first message.
  std::string tear_line;
  // Host paths of the files this run renamed aside instead of deleting them.
  std::vector<std::string> set_aside;
  // What the run's summary line reports (see run_summary.h).
  CalendarTime started;
  RunSummary summary = RunSummary::none;
  int64_t headers_read = 0;
  int64_t unmapped = 0;
  int64_t headers_written = 0;  // HEADERS.DAT sections of the reply packet
  std::string rep_made;         // the absolute path of the REP packet placed, if any
  std::string failure;          // why the run stopped, once it has
  // Where the message file is damaged: the message's number (0 for nowhere) and
  // the byte offset of its header.
  int64_t damaged_message = 0;
  int64_t damaged_offset = 0;
};

// The one run-wide record, passed by reference to every operation.
struct Context {
  explicit Context(Platform& p) : platform(p) {}

  Platform& platform;
  ErrorState error;
  PathsFile paths;
  std::string user_name;  // shared by the paths file and the setup
  ConversionSetup setup;
  RunState run;
  MessageState message;
  DupeTable dupes;
  std::string command_tail;
  std::string door_id;
  // The status exit_screen ends with: 1 once a fatal stop has been reported.
  int end_status = 0;

  Console& console() { return platform.console; }
};

}  // namespace tl
