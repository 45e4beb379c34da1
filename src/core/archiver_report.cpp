/*
 * Formats a failure line from an archiver's report and searches that report's member list,
 * changing neither.
 */
#include "core/archiver_report.h"

#include "platform/dos_path.h"

namespace tl {

std::string archiver_failure_line(const std::string& what, const CommandReport& report) {
  std::string line = what;
  if (!report.reason.empty()) line += ": " + report.reason;
  if (report.reason_logged) line += "; see TARNLINK.LOG";
  return line;
}

bool packet_holds_member(const CommandReport& report, std::string_view name) {
  for (std::string_view entry : report.members) {
    // Either separator ends the directory, so "A/B\C.MSG" compares as "C.MSG"; an entry ending in
    // one leaves an empty name.
    const size_t cut = entry.find_last_of("/\\");
    if (cut != std::string_view::npos) entry.remove_prefix(cut + 1);
    if (same_name(entry, name)) return true;
  }
  return false;
}

}  // namespace tl
