// Every conversion run that gets past its packet test leaves its summary line at
// the end of TARNLINK.LOG, however it ends, so the last line found there is always
// the last run's.

#include <gtest/gtest.h>

#include "reliability.h"

namespace tl::reliability {
namespace {

using test::Fault;

std::string last_line(const std::string& log) {
  if (log.size() < 3) return log;
  const size_t start = log.rfind('\n', log.size() - 3);
  return log.substr(start == std::string::npos ? 0 : start + 1);
}

TEST(RunRecord, EveryEndPastThePacketTestAppendsItsSummary) {
  struct Case {
    const char* what;
    Fault fault;
    std::string rep;  // how the line's rep part begins
  } cases[] = {
      {"a work file that cannot be made",
       {Fault::Op::create, "TARNLINK.BUF", kErrPermission},
       " rep none (failed: 70 Check Work Drive. Can't Write Buffer: "},
      {"a full disk",
       {Fault::Op::write, "NODE.MSG", kErrDiskFull, 2000},
       " rep none (failed: 61 Disk Full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InProcess run;
    write_bytes(run.tp.dir / "TARNLINK.LOG", "TARNLINK summary: HOST I an earlier run's\r\n");
    run.messages_dat = message_file(40);
    run.tp.files.faults.push_back(c.fault);
    EXPECT_EQ(run.run("HOST I"), kStatusFailed) << run.transcript.text;
    const std::string line = last_line(run.file("TARNLINK.LOG"));
    EXPECT_TRUE(line.starts_with("TARNLINK summary: HOST I 2")) << line;
    EXPECT_NE(line.find(c.rep), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(")\r\n")) << line;
  }
}

}  // namespace
}  // namespace tl::reliability
