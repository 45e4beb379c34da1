// The reply packet the pkzip adapter makes: one deflate stream compressed in chunks
// side by side, whose bytes never depend on the number of workers, inside a plain
// ZIP that old and new readers take alike.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <random>

#include "archive/adapter_support.h"
#include "archive/chunked_deflate.h"
#include "archive/command_interpreter.h"
#include "archive/zip_records.h"
#include "support/test_platform.h"
#include "zip_fixture.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Text like a reply message file's, with stretches of noise that do not compress.
std::string sample_input(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string out;
  while (out.size() < size) {
    if (random() % 4 == 0) {
      for (int i = 0; i < 3000; ++i) out += static_cast<char>(random());
    } else {
      out += "Message " + std::to_string(random() % 1000) + " from a writer of the board\r\n";
    }
  }
  out.resize(size);
  return out;
}

struct Packed {
  DeflateOutcome outcome;
  std::string bytes;
};

constexpr size_t kChunk = 128 << 10;

Packed pack(test::TestPlatform& tp, const std::string& input, int threads, size_t chunk = kChunk) {
  tp.write_file("in", input);
  std::unique_ptr<InputFile> in;
  std::unique_ptr<OutputFile> out;
  EXPECT_EQ(tp.files.open_input("in", in), kNoError);
  EXPECT_EQ(tp.files.create_output("out", out), kNoError);
  Packed p{deflate_chunks(*in, *out, chunk, threads, kZipSizeLimit), ""};
  EXPECT_EQ(out->close(), kNoError);
  p.bytes = tp.read_file("out");
  return p;
}

// The input handed over as it is written, in pieces of every size.
Packed pack_as_written(test::TestPlatform& tp, const std::string& input, int threads,
                       size_t chunk) {
  std::unique_ptr<OutputFile> out;
  EXPECT_EQ(tp.files.create_output("out", out), kNoError);
  Packed p;
  {
    ChunkedDeflate deflate(*out, chunk, threads, kZipSizeLimit);
    for (size_t at = 0, piece = 1; at < input.size(); at += piece, piece = piece * 7 % 1000 + 1)
      EXPECT_TRUE(deflate.add(std::string_view(input).substr(at, piece)));
    p.outcome = deflate.finish();
  }
  EXPECT_EQ(out->close(), kNoError);
  p.bytes = tp.read_file("out");
  return p;
}

TEST(ChunkedDeflate, SameBytesOnAnyNumberOfWorkersAndInflatesBack) {
  test::TestPlatform tp;
  for (const size_t chunk : {kChunk, size_t{48} << 10, size_t{1000}}) {
    const std::vector<size_t> sizes = {0, 1, chunk - 1, chunk, 3 * chunk + 17, 40 * chunk};
    for (const size_t size : sizes) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", size " + std::to_string(size));
      const std::string input = sample_input(size, static_cast<unsigned>(size));
      const Packed one = pack(tp, input, 1, chunk);
      ASSERT_EQ(one.outcome.failure, DeflateFailure::none);
      EXPECT_EQ(one.outcome.in_bytes, size);
      EXPECT_EQ(one.outcome.out_bytes, one.bytes.size());
      EXPECT_EQ(one.outcome.crc, ::crc32(0, reinterpret_cast<const Bytef*>(input.data()),
                                         static_cast<uInt>(input.size())));
      EXPECT_EQ(test::raw_inflate(one.bytes), input);
      for (const int threads : {2, 3, 16}) {
        const Packed many = pack(tp, input, threads, chunk);
        EXPECT_EQ(many.bytes, one.bytes) << threads << " workers";
        EXPECT_EQ(many.outcome.crc, one.outcome.crc);
        const Packed written = pack_as_written(tp, input, threads, chunk);
        EXPECT_EQ(written.bytes, one.bytes) << threads << " workers, as written";
        EXPECT_EQ(written.outcome.crc, one.outcome.crc);
      }
    }
  }
  EXPECT_GE(deflate_threads(), 1);
  EXPECT_LE(deflate_threads(), 16);
}

// Small files are cut finer, so that sixteen workers share them; never so fine that
// the packet grows much, never coarser than 128 KiB.
TEST(ChunkedDeflate, ChunkSizeFollowsTheExpectedSizeAlone) {
  const struct {
    uint64_t size;
    size_t chunk;
  } cases[] = {{0, 48 << 10},       {549'000, 48 << 10},  {800'000, 52 << 10},
               {1 << 20, 64 << 10}, {2 << 20, 128 << 10}, {uint64_t{3} << 30, 128 << 10}};
  for (const auto& c : cases) EXPECT_EQ(deflate_chunk_size(c.size), c.chunk) << c.size;
  // One worker a chunk, the last one short, as many as the processors allow.
  EXPECT_EQ(deflate_workers(549'000, 48 << 10), std::min(12, deflate_threads()));
  EXPECT_EQ(deflate_workers(0, 48 << 10), 1);
  EXPECT_EQ(deflate_workers(uint64_t{3} << 30, 128 << 10), deflate_threads());
}

// Priming every chunk with the window before it keeps the packet about as small as
// one stream of the whole file.
TEST(ChunkedDeflate, CompressesAlmostAsWellAsOneStream) {
  test::TestPlatform tp;
  std::string input;
  for (int i = 0; input.size() < (size_t{4} << 20); ++i)
    input += "Message " + std::to_string(i % 977) + " from a writer of the board\r\n";
  const Packed chunked = pack(tp, input, 4);
  const size_t whole = test::raw_deflate(input, 9).size();
  EXPECT_LE(chunked.bytes.size(), whole + whole / 100) << whole;
}

// The moment of a local date and time.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

using ReplyPacket = test::HostCommandsTest;

TEST_F(ReplyPacket, IsAPlainZipEveryReaderTakes) {
  const std::string msg = sample_input(300000, 7);
  tp.write_file("node.msg", msg);
  // A known local time, kept by DOS in 2 s steps.
  const std::time_t when = local_time(2026, 12, 24, 10, 20, 31);
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tp.dir / "node.msg").c_str(), times, 0), 0);
  fs::create_directories(tp.dir / "rep");

  // The member is named as the command names the file, whatever its case on disk.
  ASSERT_EQ(run("pkzip -ex REP\\NODE.REP NODE.MSG >>TARNLINK.LOG"), 0) << log();
  const std::string rep = tp.read_file("rep/NODE.REP");

  // The local header: version 2.0, maximum compression, deflated, DOS time, then the
  // CRC and sizes, no extra field, the name without a directory, in canonical case.
  const std::string name = "NODE.MSG";
  ASSERT_GT(rep.size(), 30u + 46 + 22 + 2 * name.size());
  const uint32_t compressed = test::get32(rep, 18);
  EXPECT_EQ(test::get32(rep, 0), 0x04034b50u);
  EXPECT_EQ(test::get16(rep, 4), 20u);
  EXPECT_EQ(test::get16(rep, 6), 0x0002u);
  EXPECT_EQ(test::get16(rep, 8), 8u);
  EXPECT_EQ(test::get16(rep, 10), (10u << 11) | (20u << 5) | 15u);
  EXPECT_EQ(test::get16(rep, 12), (46u << 9) | (12u << 5) | 24u);
  EXPECT_EQ(test::get32(rep, 14),
            ::crc32(0, reinterpret_cast<const Bytef*>(msg.data()), static_cast<uInt>(msg.size())));
  EXPECT_EQ(test::get32(rep, 22), msg.size());
  EXPECT_EQ(test::get16(rep, 26), name.size());
  EXPECT_EQ(test::get16(rep, 28), 0u);
  EXPECT_EQ(rep.substr(30, name.size()), name);
  EXPECT_TRUE(test::raw_inflate(rep.substr(30 + name.size(), compressed)) == msg);
  // The central record repeats it, made on DOS, archive attribute; the end record
  // closes the file with no comment, and nothing else is in it.
  const size_t central = 30 + name.size() + compressed;
  EXPECT_EQ(test::get32(rep, central), 0x02014b50u);
  EXPECT_EQ(test::get16(rep, central + 4), 0x0014u);
  EXPECT_EQ(rep.substr(central + 6, 26), rep.substr(4, 26));
  EXPECT_EQ(test::get16(rep, central + 32), 0u);  // comment
  EXPECT_EQ(test::get16(rep, central + 36), 0u);  // internal attributes
  EXPECT_EQ(test::get32(rep, central + 38), 0x20u);
  EXPECT_EQ(test::get32(rep, central + 42), 0u);
  const size_t end = central + 46 + name.size();
  EXPECT_EQ(test::get32(rep, end), 0x06054b50u);
  EXPECT_EQ(test::get32(rep, end + 16), central);
  EXPECT_EQ(rep.size(), end + 22);

  const int percent = static_cast<int>((1 + 200 * (msg.size() - compressed) / msg.size()) / 2);
  EXPECT_EQ(log(), "  adding: NODE.MSG (deflated " + std::to_string(percent) + "%)\r\n");
  EXPECT_EQ(fs::directory_iterator(tp.dir / "rep")->path().filename(), "NODE.REP");

  const fs::path path = tp.dir / "rep" / "NODE.REP";
  if (test::on_path("unzip")) {
    EXPECT_EQ(test::run_tool(tp.dir, {"unzip", "-tqq", path.string()}).status, 0);
  }
  if (const auto view = test::python_zip_view(path)) {
    EXPECT_EQ(*view, "NODE.MSG 8 0x2 0x14 20 0 0x20 0 0 0\nok 0\n");
  }
  if (test::on_path("bsdtar")) {
    EXPECT_TRUE(test::bsdtar_member(path, "NODE.MSG") == msg) << "bsdtar reads another member";
  }
}

// The entries of the REP directory but its lock file.
std::vector<fs::path> packets_in(const fs::path& dir) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().filename().string()[0] != '.') found.push_back(entry.path());
  }
  return found;
}

ino_t inode(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The packing begun while the reply message file is written makes the very packet
// the command makes from the whole file, and only from the file as it is when the
// command runs; a file never finished leaves nothing behind.
TEST_F(ReplyPacket, BegunWhileTheFileIsWrittenMakesTheSamePacketOrNone) {
  fs::create_directories(tp.dir / "rep");
  const std::string pack = "pkzip -ex REP\\NODE.REP NODE.MSG >>TARNLINK.LOG";
  // Big enough that its check reads it in parts side by side.
  const std::string msg = sample_input((size_t{9} << 20) + 5, 11);
  tp.write_file("MESSAGES.DAT", msg);
  const std::time_t when = local_time(2026, 12, 24, 10, 20, 30);
  const timespec times[2] = {{when, 0}, {when, 0}};
  auto stamp = [&] { ::utimensat(AT_FDCWD, (tp.dir / "NODE.MSG").c_str(), times, 0); };
  tp.write_file("NODE.MSG", msg);
  stamp();
  ASSERT_EQ(run(pack), 0) << log();
  const std::string whole = tp.read_file("rep/NODE.REP");
  const std::string whole_log = log();

  tp.write_file("NODE.HDR", sample_input(5000, 12));
  enum class Then { close, change, append, lose, other_command, second_file };
  const struct {
    Then then;
    const char* what;
  } cases[] = {{Then::close, "closed whole"},
               {Then::change, "a byte changed after"},
               {Then::append, "written to after"},
               {Then::lose, "never closed"},
               {Then::other_command, "another command first"},
               {Then::second_file, "a second file named when it runs"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(tp.dir / "rep" / "NODE.REP");
    fs::remove(tp.dir / "TARNLINK.LOG");
    fs::remove(tp.dir / "NODE.MSG");
    std::unique_ptr<OutputFile> file;
    ASSERT_EQ(tp.files.create_output("NODE.MSG", file), kNoError);
    file = commands->run_ahead(pack, "MESSAGES.DAT", std::move(file));
    for (size_t at = 0; at < msg.size(); at += 1000) {
      ASSERT_EQ(file->write(std::string_view(msg).substr(at, 1000)), kNoError);
    }
    // Begun already: the archive's temporary file, the one that becomes the packet
    // (held open, so that its inode is not handed to another file).
    ASSERT_EQ(packets_in(tp.dir / "rep").size(), 1u);
    const int held = ::open(packets_in(tp.dir / "rep")[0].c_str(), O_RDONLY);
    struct stat st;
    ASSERT_EQ(::fstat(held, &st), 0);
    const ino_t begun = st.st_ino;
    if (c.then == Then::lose) {
      file.reset();
      EXPECT_TRUE(packets_in(tp.dir / "rep").empty());
      ::close(held);
      continue;
    }
    ASSERT_EQ(file->close(), kNoError);
    std::string expected = msg;
    if (c.then == Then::change) expected[expected.size() - 1000] ^= 1;
    if (c.then == Then::append) expected += "one more line\r\n";
    tp.write_file("NODE.MSG", expected);
    stamp();
    if (c.then == Then::other_command) {
      ASSERT_EQ(run("pkzip -ex REP\\OTHER.REP NODE.MSG"), 0);
      ASSERT_EQ(packets_in(tp.dir / "rep").size(), 1u);
      EXPECT_EQ(packets_in(tp.dir / "rep")[0].filename(), "OTHER.REP");
      fs::remove(tp.dir / "rep" / "OTHER.REP");
    }
    if (c.then == Then::second_file) {
      ASSERT_EQ(run("pkzip -ex REP\\NODE.REP NODE.MSG NODE.HDR -as HEADERS.DAT"), 0);
      const std::string rep = tp.read_file("rep/NODE.REP");
      EXPECT_EQ(inode(tp.dir / "rep" / "NODE.REP"), begun);
      // The first member as the packet of the one file has it, the second after it.
      const size_t first = 30 + 8 + test::get32(whole, 18);
      EXPECT_TRUE(rep.substr(0, first) == whole.substr(0, first));
      EXPECT_EQ(test::get16(rep, rep.size() - 22 + 10), 2u);
      if (test::on_path("unzip")) {
        const fs::path path = tp.dir / "rep" / "NODE.REP";
        EXPECT_EQ(test::run_tool(tp.dir, {"unzip", "-tqq", path.string()}).status, 0);
      }
      ::close(held);
      continue;
    }
    ASSERT_EQ(run(pack), 0) << log();
    const std::string rep = tp.read_file("rep/NODE.REP");
    EXPECT_EQ(inode(tp.dir / "rep" / "NODE.REP") == begun,
              expected == msg && c.then != Then::other_command);
    if (expected == msg) {
      EXPECT_TRUE(rep == whole);
      EXPECT_EQ(log(), whole_log);
    } else {
      const uint32_t compressed = test::get32(rep, 18);
      EXPECT_TRUE(test::raw_inflate(rep.substr(30 + 8, compressed)) == expected);
    }
    EXPECT_EQ(packets_in(tp.dir / "rep").size(), 1u);
    ::close(held);
  }
}

TEST_F(ReplyPacket, FailuresSayWhyAndLeaveTheOldPacket) {
  fs::create_directories(tp.dir / "rep");
  fs::create_directories(tp.dir / "DIR.MSG");
  tp.write_file("rep/NODE.REP", "the old packet");
  ASSERT_EQ(::mkfifo((tp.dir / "PIPE.MSG").c_str(), 0600), 0);
  // A sparse file past what a plain ZIP can record.
  tp.write_file("HUGE.MSG", "");
  ASSERT_EQ(::truncate((tp.dir / "HUGE.MSG").c_str(), (off_t{4} << 30) + 1), 0);
  tp.write_file("NODE.MSG", "m");
  struct Case {
    std::string command;
    int status;
    std::string log_says;
  };
  const std::vector<Case> cases = {
      {"pkzip -ex REP\\NODE.REP GONE.MSG", kAdapterNothingToPack,
       "pkzip: nothing to pack: GONE.MSG"},
      {"pkzip -ex REP\\NODE.REP DIR.MSG", kAdapterNothingToPack, "pkzip: nothing to pack: DIR.MSG"},
      {"pkzip -ex REP\\NODE.REP PIPE.MSG", kAdapterNothingToPack,
       "pkzip: nothing to pack: PIPE.MSG"},
      {"pkzip -ex REP\\NODE.REP HUGE.MSG", kAdapterWriteFailed,
       "pkzip: HUGE.MSG is larger than 4 GiB, not packed"},
      {"pkzip -ex NONE\\NODE.REP NODE.MSG", kAdapterWriteFailed,
       "pkzip: cannot place NONE\\NODE.REP (error 76)"},
      {"pkzip -ex REP\\NODE.REP", kAdapterBadCommand, "pkzip: name an archive and a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    tp.write_file("TARNLINK.LOG", "");
    EXPECT_EQ(run(c.command + " >>TARNLINK.LOG"), c.status);
    EXPECT_EQ(log(), c.log_says + "\r\n");
    EXPECT_EQ(tp.read_file("rep/NODE.REP"), "the old packet");
    EXPECT_EQ(std::distance(fs::directory_iterator(tp.dir / "rep"), fs::directory_iterator()), 1);
  }
}

TEST(DosDateTime, KeepsLocalTimeInTwoSecondStepsFrom1980) {
  uint16_t time = 0, date = 0;
  dos_date_time(local_time(1999, 2, 28, 23, 59, 59), time, date);
  EXPECT_EQ(time, (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(date, (19 << 9) | (2 << 5) | 28);
  // Before DOS's first day: its first day.
  dos_date_time(0, time, date);
  EXPECT_EQ(time, 0);
  EXPECT_EQ(date, (1 << 5) | 1);
}

}  // namespace
}  // namespace tl
