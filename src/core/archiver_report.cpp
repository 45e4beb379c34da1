#include "core/archiver_report.h"

namespace tl {

std::string archiver_failure_line(const std::string& what, const CommandReport& report) {
  std::string line = what;
  if (!report.reason.empty()) line += ": " + report.reason;
  if (report.reason_logged) line += "; see TARNLINK.LOG";
  return line;
}

}  // namespace tl
