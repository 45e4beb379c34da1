// Hostile command lines, ids, keys, environment and message text: nothing leaves
// the run directory, nothing reaches the terminal as a control sequence, and the
// files the program keeps stay well formed.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "reliability.h"
#include "setup/host_setup.h"
#include "support/test_context.h"

namespace tl::reliability {
namespace {

// Door ids that would leave the directory, read as options or patterns, or carry
// controls into file names and command lines.
const char* const kHostileIds[] = {"..\\HOST", "../HOST", "A/B",   "C:HOST", "-HOST", "HO*",
                                   "HO?T",     "H[O]",    "H\x01", "..",     "H\x7F"};

TEST(HostileDoorId, ConversionStopsWithoutTouchingAFile) {
  for (const char* id : kHostileIds) {
    SCOPED_TRACE(id);
    InProcess run;
    const std::vector<std::string> before = entries(run.tp.dir);

    const int status = run.run(std::string(id) + " I");

    EXPECT_NE(status, kStatusDone);
    EXPECT_TRUE(run.tp.commands.texts.empty()) << "an archiver ran: " << run.tp.commands.texts[0];
    EXPECT_EQ(entries(run.tp.dir), before);
  }
}

TEST(HostileDoorId, SetupModeRunsNoArchiverAndSavesNothing) {
  for (const char* id : kHostileIds) {
    SCOPED_TRACE(id);
    InProcess run;
    run.tp.keys.type("S");
    const std::vector<std::string> before = entries(run.tp.dir);

    EXPECT_EQ(run.run(std::string("-") + id), kStatusFailed);
    EXPECT_TRUE(run.transcript.shows("BAD! Filename")) << run.transcript.text;
    EXPECT_TRUE(run.tp.commands.texts.empty());
    EXPECT_EQ(entries(run.tp.dir), before);
  }
}

// The node id comes from the setup file; an edited one must not name files elsewhere.
TEST(HostileNodeId, FromTheSetupStopsTheRun) {
  for (const std::string node : {"../NODE", "..\\..\\NODE", "/tmp/NODE", "-rf", "N*"}) {
    SCOPED_TRACE(node);
    InProcess run;
    std::string setup = setup_file();
    setup.replace(setup.find("\r\nNODE\r\n") + 2, 4, node);
    write_bytes(run.tp.dir / "HOST.CFG", setup);
    const std::vector<std::string> before = entries(run.tp.dir);

    EXPECT_EQ(run.run("HOST I"), kStatusFailed);
    EXPECT_TRUE(run.transcript.shows("BAD! Filename"));
    EXPECT_TRUE(run.tp.commands.texts.empty());
    EXPECT_EQ(entries(run.tp.dir), before);
  }
}

// An empty Node ID would make a hidden ".REP" that no BBS imports, while the run
// reports success and records the messages as seen.
TEST(HostileNodeId, AnEmptyOneStopsTheRun) {
  InProcess run;
  std::string setup = setup_file(/*dupe_checking=*/1);
  setup.replace(setup.find("\r\nNODE\r\n") + 2, 4, "");
  write_bytes(run.tp.dir / "HOST.CFG", setup);

  EXPECT_EQ(run.run("HOST I"), kStatusFailed);
  EXPECT_TRUE(run.transcript.shows("BAD! Filename"));
  EXPECT_FALSE(fs::exists(run.tp.dir / "rep" / ".REP"));
  EXPECT_FALSE(fs::exists(run.tp.dir / "HOST.DUP"));
}

// Keys can type anything into a path, but never a line end: the paths file keeps
// its twelve lines.
TEST(HostileKeys, ControlBytesTypedAsAPathKeepTheFileTwelveLines) {
  InProcess run;
  run.tp.keys.type(std::string("\x1b[2J\x07\x7f\xff") + "\r" + "A\tB\r" + "\r");
  EXPECT_EQ(run.run("-PATHS"), kStatusDone);
  const std::string paths = run.file("TARNLINK.DAT");
  size_t lines = 0;
  for (size_t at = paths.find("\r\n"); at != std::string::npos; at = paths.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 12u);
  EXPECT_EQ(std::count(paths.begin(), paths.end(), '\n'), 12);
}

TEST(HostileKeys, InputEndingInsideAFieldChangesNothing) {
  TempDir dir;
  lay_out_run(dir.path);
  const test::BinaryResult result = test::run_binary(dir.path, {"-PATHS"}, "C:\\HALF");
  EXPECT_EQ(result.status, kStatusFailed);
  EXPECT_EQ(read_bytes(dir.path / "TARNLINK.DAT"), paths_file());
  EXPECT_EQ(entries(dir.path),
            (std::vector<std::string>{"HOST.CFG", "TARNLINK.DAT", "qwk/", "rep/", "work/"}));
}

// Message text holding terminal controls is shown as glyphs: the stream back end
// prints no escape, bell or other control byte but the line ends.
TEST(HostileMessageText, NoControlSequenceReachesTheOutput) {
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  TempDir dir;
  lay_out_run(dir.path, setup_file(0, /*windows=*/0));
  const std::string evil =
      "\x1b[2J\x1b]0;owned\x07\x9b"
      "31m\r\x08\x0c";
  std::string dat = packet_header();
  dat += header_block(1, " 2", evil, evil) + body_blocks(evil + "\n" + evil + "\n");
  write_bytes(dir.path / "qwk" / "HOST.QWK", qwk_packet(dat));

  const test::BinaryResult result = test::run_binary(dir.path, {"HOST", "I"});

  EXPECT_EQ(result.status, kStatusDone) << result.out;
  for (const unsigned char c : result.out) {
    if (c < 0x20 && c != '\n') ADD_FAILURE() << "control byte " << int(c) << " printed";
  }
  EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos) << "a C1 control printed";
}

// A From name holding CR LF goes into its duplicate key; the duplicate file, whose
// lines end at CR LF, must still hold one key a line, or the history after it
// shifts and the newest keys fall off the end.
TEST(HostileMessageText, LineEndsInAFromNameKeepTheDuplicateHistoryWhole) {
  InProcess run;
  write_bytes(run.tp.dir / "HOST.CFG", setup_file(/*dupe_checking=*/1));
  std::string dat = packet_header();
  for (int i = 0; i < 300; ++i) {
    const std::string from = i % 2 ? "\r\n\r\n\r\n\r\n" : std::to_string(i) + " WRITER";
    dat += message(1, "Message number " + std::to_string(i) + "\n", "Subject", from);
  }
  run.messages_dat = dat;
  ASSERT_EQ(run.run("HOST I"), kStatusDone);
  const std::string dupes = run.file("HOST.DUP");
  size_t lines = 0;
  for (size_t at = dupes.find("\r\n"); at != std::string::npos; at = dupes.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 2u + kDupeSlots) << "the duplicate file is no longer a key a line";

  // The same packet again: every message is a duplicate now, so no new packet is
  // made and the first one stays as it was.
  const std::string first_rep = run.file("rep/NODE.REP");
  ASSERT_EQ(run.run("HOST I"), kStatusDone);
  EXPECT_TRUE(run.transcript.shows("Loading HOST DUPE File"));
  EXPECT_EQ(run.file("rep/NODE.REP"), first_rep) << "messages seen before were written again";
}

// Drive letters come from the environment; a missing or odd one is a path error.
TEST(HostileEnvironment, DrivesThatLeadNowhereStopTheRunCleanly) {
  const std::vector<std::vector<std::string>> environments = {{},
                                                              {"TARNLINK_DRIVE_Q="},
                                                              {"TARNLINK_DRIVE_Q=/nonexistent/dir"},
                                                              {"TARNLINK_DRIVE_Q=relative/dir"}};
  for (const auto& env : environments) {
    SCOPED_TRACE(env.empty() ? "unset" : env[0]);
    TempDir dir;
    lay_out_run(dir.path);
    std::string paths = paths_file();
    paths.replace(paths.find("QWK\\"), 4, "Q:\\QWK\\");
    write_bytes(dir.path / "TARNLINK.DAT", paths);

    const test::BinaryResult result = test::run_binary(dir.path, {"HOST", "I"}, "", env);

    EXPECT_EQ(result.status, kStatusFailed) << result.out;
    EXPECT_NE(result.out.find("[Error #"), std::string::npos) << result.out;
  }
}

// On a terminal whose type is unknown, empty or dumb the program still runs (as
// a stream of lines) and saves what was typed.
TEST(HostileEnvironment, AnUnknownTerminalTypeStillRuns) {
  if (!have_terminals()) GTEST_SKIP() << "no pseudo-terminals on this machine";
  for (const std::string term : {"no-such-terminal", "", "dumb"}) {
    SCOPED_TRACE(term);
    TempDir dir;
    lay_out_run(dir.path);
    TerminalChild child;
    child.start(dir.path, {"-PATHS"}, term);
    child.drain(0.5);
    child.type("X\rY\rZ\r");
    EXPECT_EQ(child.wait_for_end(20), kStatusDone) << child.shown;
    EXPECT_NE(read_bytes(dir.path / "TARNLINK.DAT").find("X\\\r\nY\\\r\n"), std::string::npos);
  }
}

// A named pipe where a file is read would block the open until someone writes to
// it; the run must end by itself (and a signal must still end it).
TEST(HostileFiles, ANamedPipeInAFilesPlaceDoesNotHangTheRun) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {{"qwk/HOST.QWK", {"HOST", "I"}},      {"HOST.CFG", {"HOST", "I"}},
                        {"HOST.DUP", {"HOST", "I"}},          {"TARNLINK.DAT", {"HOST", "I"}},
                        {"work/TARNLINK.BUF", {"HOST", "I"}}, {"TARNLINK.LOG", {"-NEW"}}};
  for (const Case& c : cases) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    TempDir dir;
    lay_out_run(dir.path, setup_file(/*dupe_checking=*/1));
    write_bytes(dir.path / "qwk" / "HOST.QWK", qwk_packet(message_file(2)));
    write_bytes(dir.path / "qwk" / "NEW.QWK",
                qwk_packet(message_file(1),
                           {{"CONTROL.DAT", crlf_lines({"B", "C", "P", "S", "", "", "U"})}}));
    fs::remove(dir.path / name);
    ASSERT_EQ(::mkfifo((dir.path / name).c_str(), 0600), 0);

    Child child;
    start_binary(child, dir.path, c.args);
    int status = -1;
    for (int waited = 0; waited < 500 && status < 0; ++waited) {
      if (::waitpid(child.pid, &child.wait_status, WNOHANG) == child.pid) {
        child.pid = -1;
        status = WIFEXITED(child.wait_status) ? WEXITSTATUS(child.wait_status) : -2;
      }
      sleep_seconds(0.02);
    }
    EXPECT_GE(status, 0) << "no end within 10 s";
    if (status >= 0) continue;
    ::kill(child.pid, SIGTERM);
    sleep_seconds(1);
    EXPECT_NE(::waitpid(child.pid, &child.wait_status, WNOHANG), 0) << "SIGTERM did not end it";
  }
}

// A control file of one megabyte line builds a setup of bounded fields.
TEST(HostileControlFile, AMegabyteNameGivesBoundedFields) {
  test::TestContext t;
  const std::string huge(1 << 20, 'N');
  write_bytes(t.tp.dir / "CONTROL.DAT", crlf_lines({huge, huge, huge, huge, huge, huge, "USER"}));
  read_control_file(t.ctx);
  EXPECT_EQ(t.ctx.setup.host_tag, std::string(70, 'N'));
  EXPECT_EQ(t.ctx.setup.host_sysop.size(), 25u);
  EXPECT_EQ(t.ctx.user_name, "USER");
}

}  // namespace
}  // namespace tl::reliability
