// The real binary killed (SIGKILL, so nothing of it can tidy up) at many random
// moments of conversion runs and setup saves: every file a BBS or the next run reads
// is always either its complete old or its complete new version, and the next run
// works.

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>

#include "reliability.h"

namespace tl::reliability {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMessages = 12000;
const std::string kOldDupes = " 1 Dupes\r\nHOST\r\nAN OLD KEY 1 2 3\r\n";

void lay_out_conversion(const fs::path& dir, const std::string& packet) {
  lay_out_run(dir, setup_file(/*dupe_checking=*/1));
  write_bytes(dir / "HOST.DUP", kOldDupes);
  write_bytes(dir / "qwk" / "HOST.QWK", packet);
}

// Seconds from start until the file no longer holds old, watched while the child
// runs: the end of the work worth interrupting (the closing screen follows).
double seconds_until_changed(Child& child, const fs::path& file, const std::string& old,
                             Clock::time_point start) {
  while (read_bytes(file) == old && ::waitpid(child.pid, &child.wait_status, WNOHANG) == 0) {
    sleep_seconds(0.001);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// What a whole run leaves, and how long its work takes.
struct Outcome {
  std::string dupes;
  std::string reply;
  std::string reply_of_next_run;  // the keys that fell out of the table come again
  double seconds = 0;
};

// Seconds a whole run of packet takes until it saves the duplicate file, in a run
// directory of its own.
double timed_conversion(const fs::path& dir, const std::string& packet) {
  lay_out_conversion(dir, packet);
  const auto start = Clock::now();
  Child child;
  start_binary(child, dir, {"HOST", "I"});
  const double seconds = seconds_until_changed(child, dir / "HOST.DUP", kOldDupes, start);
  EXPECT_EQ(child.wait(), 0);
  return seconds;
}

Outcome reference_conversion(const std::string& packet) {
  TempDir ref;
  Outcome o;
  o.seconds = timed_conversion(ref.path, packet);
  // The shorter of two runs: one slowed by a busy moment of the machine would put
  // most kills after the work is done.
  TempDir again;
  o.seconds = std::min(o.seconds, timed_conversion(again.path, packet));
  o.dupes = read_bytes(ref.path / "HOST.DUP");
  o.reply = packed_reply(ref.path / "rep" / "NODE.REP").value_or("");
  Child next;
  start_binary(next, ref.path, {"HOST", "I"});
  EXPECT_EQ(next.wait(), 0);
  o.reply_of_next_run = packed_reply(ref.path / "rep" / "NODE.REP").value_or("");
  return o;
}

// Files of the REP directory a BBS would import: only whole packets.
void expect_whole_packets_only(const fs::path& rep_dir, const std::string& reply) {
  for (const std::string& name : entries(rep_dir)) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.size() < 4 || upper.substr(upper.size() - 4) != ".REP") continue;
    EXPECT_EQ(upper, "NODE.REP") << "a stray packet: " << name;
    const std::optional<std::string> packed = packed_reply(rep_dir / name);
    ASSERT_TRUE(packed.has_value()) << "a REP packet that is not a whole archive";
    EXPECT_TRUE(*packed == reply) << "a REP packet that does not hold the whole reply";
  }
}

TEST(KilledAnyMoment, ConversionLeavesOldOrNewFilesOnly) {
  if (!have_unzip())
    GTEST_SKIP() << "Info-ZIP unzip, which reads the reply back, is not in /usr/bin";
  const std::string packet = qwk_packet(message_file(kMessages));
  const Outcome whole = reference_conversion(packet);
  ASSERT_FALSE(whole.reply.empty());
  ASSERT_NE(whole.dupes, kOldDupes);

  std::mt19937 random(20261223);
  // Every moment falls while the run unpacks, converts, packs and saves (or just
  // after); every fourth near the end of that work, where the packet is made.
  std::uniform_real_distribution<double> moment(0.0, whole.seconds * 1.2);
  std::uniform_real_distribution<double> late(whole.seconds * 0.7, whole.seconds * 1.1);
  int before_save = 0, with_packet = 0;
  constexpr int kKills = 24;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    TempDir run;
    lay_out_conversion(run.path, packet);
    Child child;
    start_binary(child, run.path, {"HOST", "I"});
    sleep_seconds(kill % 4 == 3 ? late(random) : moment(random));
    ::kill(child.pid, SIGKILL);
    child.wait();

    const std::string dupes = read_bytes(run.path / "HOST.DUP");
    EXPECT_TRUE(dupes == kOldDupes || dupes == whole.dupes) << "duplicate file half written";
    before_save += dupes == kOldDupes;
    with_packet += fs::exists(run.path / "rep" / "NODE.REP");
    EXPECT_TRUE(read_bytes(run.path / "qwk" / "HOST.QWK") == packet) << "the packet was changed";
    EXPECT_EQ(read_bytes(run.path / "HOST.CFG"), setup_file(1));
    EXPECT_EQ(read_bytes(run.path / "TARNLINK.DAT"), paths_file());
    expect_whole_packets_only(run.path / "rep", whole.reply);

    // The next run starts from what the killed one left and finishes the work (tried
    // after every third kill: a whole run takes a while).
    if (kill % 3 != 2) continue;
    Child again;
    start_binary(again, run.path, {"HOST", "I"});
    ASSERT_EQ(again.wait(), 0);
    const std::string next = packed_reply(run.path / "rep" / "NODE.REP").value_or("");
    EXPECT_TRUE(next == (dupes == kOldDupes ? whole.reply : whole.reply_of_next_run))
        << "the run after the kill made another reply";
  }
  std::cout << "kills before the duplicate file was saved: " << before_save
            << ", with a packet made: " << with_packet << "\n";
  EXPECT_GE(before_save, kKills / 3) << "too few kills came while the run worked";
}

TEST(KilledAnyMoment, SetupSaveLeavesOldOrNewFilesOnly) {
  TempDir ref;
  lay_out_run(ref.path);
  const std::string old_setup = read_bytes(ref.path / "HOST.CFG");
  const std::string old_paths = read_bytes(ref.path / "TARNLINK.DAT");
  // Windows toggled, then saved: a new setup and a paths file with its ids.
  const std::string keys = "WS";
  auto start_setup = [&](Child& child, const fs::path& dir) {
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    ::close(in[1]);
    start_binary(child, dir, {"-HOST"}, {}, in[0]);
    ::close(in[0]);
  };
  const auto start = Clock::now();
  double seconds = 0;
  {
    Child child;
    start_setup(child, ref.path);
    seconds = seconds_until_changed(child, ref.path / "TARNLINK.DAT", old_paths, start);
    ASSERT_EQ(child.wait(), 0);
  }
  const std::string new_setup = read_bytes(ref.path / "HOST.CFG");
  const std::string new_paths = read_bytes(ref.path / "TARNLINK.DAT");
  ASSERT_NE(new_setup, old_setup);

  std::mt19937 random(1223);
  std::uniform_real_distribution<double> moment(0.0, seconds * 1.3);
  for (int kill = 0; kill < 40; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    TempDir run;
    lay_out_run(run.path);
    Child child;
    start_setup(child, run.path);
    sleep_seconds(moment(random));
    ::kill(child.pid, SIGKILL);
    child.wait();
    const std::string setup = read_bytes(run.path / "HOST.CFG");
    const std::string paths = read_bytes(run.path / "TARNLINK.DAT");
    EXPECT_TRUE(setup == old_setup || setup == new_setup) << "setup file half written";
    EXPECT_TRUE(paths == old_paths || paths == new_paths) << "paths file half written";
    // A new paths file only ever follows the new setup.
    if (paths == new_paths && paths != old_paths) {
      EXPECT_EQ(setup, new_setup);
    }
  }
}

}  // namespace
}  // namespace tl::reliability
