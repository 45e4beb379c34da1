#pragma once

#include <string>

#include "core/context.h"

namespace tl {

// The run's log, in the run directory: what the archivers printed, and the summary.
inline constexpr const char* kLogFileName = "TARNLINK.LOG";

// The one line a script can grep at the end of a conversion run:
// "TARNLINK summary: HOST I 2026-12-24 03:10:05 read 500 written 480 dupes 12
// unmapped 8 headers 0 rep /srv/bbs/rep/MYBBS.REP kept /srv/bbs/rep/MYBBS.REP.20261224-031000"
std::string summary_line(const Context& ctx);

// Appends one line to TARNLINK.LOG; a log that cannot be written loses only the
// line, which the run has shown on the screen or counted.
void append_to_log(Context& ctx, const std::string& line);

// Writes the summary line at the cursor, without a line end, when the run owes one,
// and appends it to TARNLINK.LOG when the run got past its packet test and the log
// can be written.
void write_run_summary(Context& ctx);
// For a run that ends past its packet test without the exit screen (a full disk, a
// signal, a failure no trap caught): appends the summary line it owes to the log,
// as far as the disk lets it. A run refused by a lock (status) owes none.
void log_owed_summary(Context& ctx, int status);

}  // namespace tl
