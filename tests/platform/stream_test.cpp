#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <stdexcept>

#include "platform/host_clock.h"
#include "platform/stream_display.h"
#include "platform/stream_keys.h"
#include "platform/terminal_display.h"

namespace tl {
namespace {

// A console whose stream output is collected from a pipe.
class StreamOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe(fds), 0);
    display = std::make_unique<StreamDisplay>(console, fds[1]);
    console.set_display(display.get());
  }
  void TearDown() override {
    ::close(fds[0]);
    ::close(fds[1]);
  }
  std::string output() {
    display->finish();
    ::close(fds[1]);
    fds[1] = -1;
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
    return all;
  }
  // A framed window as the screen kit draws one: top and bottom edges end their lines.
  void draw_window(int top, int left, int bottom, int right) {
    const int n = right - left - 1;
    console.locate(top, left);
    console.write_line("\xC9" + std::string(n, '\xCD') + "\xB8");
    for (int r = top + 1; r < bottom; ++r) {
      console.locate(r, left);
      console.write("\xBA" + std::string(n, ' ') + "\xB3");
    }
    console.locate(bottom, left);
    console.write_line("\xD3" + std::string(n, '\xC4') + "\xD9");
  }

  int fds[2] = {-1, -1};
  Console console;
  std::unique_ptr<StreamDisplay> display;
};

TEST_F(StreamOutput, WindowThenLinePrintsOnlyTheLine) {
  console.write_line("before");
  draw_window(11, 24, 19, 57);
  console.locate(12, 26);
  console.write("From: SYSOP");
  console.locate(13, 26);
  console.write("\xB0\xB1\xB2\xDB   ");  // a bar of shades is no text either
  console.locate(14, 26);
  console.write("Subj: hello");
  console.line_end();
  EXPECT_EQ(output(),
            "before\n                         From: SYSOP\n                         Subj: hello\n");
}

// A window drawn with a digest prints as the digest alone, one line a window, and
// what is written after it prints as ever, also after a window cut short.
TEST_F(StreamOutput, WindowWithADigestPrintsTheDigestOnly) {
  const auto message_window = [this](const std::string& subject) {
    draw_window(11, 24, 19, 57);
    console.locate(12, 26);
    console.write_line("Mes# :1");
    console.locate(16, 26);
    console.write_line("Subj :" + subject);
    console.locate(25, 72);
    console.write("00:00:01");
  };
  console.write_line("Unpacking");
  for (const std::string subject : {"one", "caf\x82"}) {
    console.draw_with_digest("Mes# 1 Subj " + subject + " written",
                             [&] { message_window(subject); });
  }
  EXPECT_THROW(console.draw_with_digest("Mes# 2 cut short",
                                        [&] {
                                          console.locate(12, 26);
                                          console.write("Mes# :2");
                                          throw std::runtime_error("ends");
                                        }),
               std::runtime_error);
  console.locate(8, 7);
  console.write_line("Packing");
  EXPECT_EQ(output(),
            "Unpacking\nMes# 1 Subj one written\nMes# 1 Subj caf\u00E9 written\n"
            "Mes# 2 cut short\n      Packing\n");
  EXPECT_EQ(console.text_at(16, 26, 10), "Subj :caf\x82");  // the cells are painted as ever
}

TEST_F(StreamOutput, RowComesOutWhenTheCursorLeavesIt) {
  console.locate(5, 1);
  console.write("Name:");
  console.locate(5, 10);  // same row: still being written
  console.write("HOST");
  console.locate(5, 10);
  console.write("NODE");
  console.locate(7, 1);
  console.write("next");
  EXPECT_EQ(output(), "Name:    NODE\nnext\n");
}

TEST_F(StreamOutput, EmptyLineRunsPrintAsOne) {
  console.write_line("one");
  for (int i = 0; i < 40; ++i) console.line_end();  // the exit screen's roll, with scrolling
  console.write_line("two");
  console.line_end();
  console.write_line("three");
  EXPECT_EQ(output(), "one\n\ntwo\n\nthree\n");
}

TEST_F(StreamOutput, BottomRowScrollsOutOnce) {
  console.locate(25, 1);
  console.write("last row");
  console.line_end();
  console.write(std::string(85, 'x'));  // wraps onto a new bottom row
  console.clear_screen();
  EXPECT_EQ(output(), "last row\n" + std::string(85, 'x') + "\n");
}

// A report longer than 80 columns wraps on the screen but is one line on the
// stream, split nowhere, wherever on the screen it starts.
TEST_F(StreamOutput, TextRunningPastColumn80IsOneLine) {
  const std::string report = "Error 53 in the packet test: the packet could not be read," +
                             std::string(" see TARNLINK.LOG");
  ASSERT_GT(report.size(), 60u);
  const std::string summary =
      "TARNLINK summary: HOST I 2026-12-24 03:10:05 read 500 written 480 dupes 12 unmapped 8 "
      "rep /srv/bbs/rep/MYBBS.REP kept, work file removed, duplicates saved, 480 keys in all";
  ASSERT_GT(summary.size(), 160u);
  struct Case {
    const char* name;
    int row;
    int col;
    std::string text;
  };
  for (const Case& c : {Case{"mid screen", 10, 21, report}, Case{"from column 1", 3, 1, summary},
                        Case{"over the bottom row", 24, 1, summary},
                        Case{"a blank at column 80", 5, 80 - 5, "word next line"}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    console.locate(c.row, c.col);
    console.write(c.text);
    console.line_end();
    console.write_line("after");
    EXPECT_EQ(output(), std::string(static_cast<size_t>(c.col - 1), ' ') + c.text + "\nafter\n");
    ::close(fds[0]);
  }
}

// Only text that the screen itself wrapped is joined: a full row that ends its
// line, or one left by a move, is a line of its own.
TEST_F(StreamOutput, FullRowsEndedOrLeftStayLinesOfTheirOwn) {
  const std::string full(80, '=');
  console.write(full);
  console.line_end();
  console.write(full);
  console.locate(6, 1);
  console.write("next");
  console.locate(25, 1);
  console.write(full);
  console.write("tail");  // a second write that the screen wraps still runs on
  console.line_end();
  EXPECT_EQ(output(), full + "\n" + full + "\nnext\n" + full + "tail\n");
}

TEST_F(StreamOutput, GlyphsBecomeUtf8AndNeverControls) {
  console.write_line(std::string("\x1B[2J\x01\x7F\x82\xE3 \x00z", 11));
  const std::string out = output();
  EXPECT_EQ(out, "\u2190[2J\u263A\u2302\u00E9\u03C0  z\n");
  EXPECT_EQ(out.find('\x1B'), std::string::npos);
}

TEST(StreamKeys, BytesBecomeKeys) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string input("a\r\nb\n\rc\0Hd", 10);
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  StreamKeys keys(fds[0]);
  const std::vector<std::string> expected = {"a", "\r", "b", "\r", "\r", "c", std::string("\0H", 2),
                                             "d"};
  std::vector<std::string> got;
  while (got.size() < expected.size()) {
    const std::string key = keys.read_key();
    if (!key.empty()) got.push_back(key);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(keys.read_key(), "");  // nothing pending yet: returns after a tick
  EXPECT_FALSE(keys.input_ended());
  ::close(fds[1]);
  EXPECT_EQ(keys.read_key(), "");
  EXPECT_TRUE(keys.input_ended());
  ::close(fds[0]);
}

TEST(HostClock, ReadsInWholeTicks) {
  HostClock clock;
  const double t = clock.clock_of_day();
  EXPECT_GE(t, 0.0);
  EXPECT_LT(t, 86400.0);
  const double ticks = t * kTicksPerSecond;
  EXPECT_NEAR(ticks, std::round(ticks), 1e-6);
  const CalendarTime now = clock.now();
  EXPECT_GE(now.year, 2000);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
}

// The second byte of a two-byte key belongs to it even when it comes ticks later,
// as from a script that types a line and then the rest.
TEST(StreamKeys, TheLateHalfOfATwoByteKeyStillBelongsToIt) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  StreamKeys keys(fds[0]);
  const auto send = [&](const std::string& bytes) {
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  std::vector<std::string> got;
  const auto read_for = [&](int reads) {
    for (int i = 0; i < reads; ++i) {
      const std::string key = keys.read_key();
      if (!key.empty()) got.push_back(key);
    }
  };
  send("A\r");
  read_for(5);  // the last reads find nothing, each after its tick
  send("\nB\r");
  read_for(4);
  send("\n");
  send("\n");  // an LF that is not right after a CR is an Enter of its own
  read_for(4);
  send(std::string(1, '\0'));
  read_for(3);
  send("Hx");
  read_for(3);
  EXPECT_EQ(got,
            (std::vector<std::string>{"A", "\r", "B", "\r", "\r", std::string("\0H", 2), "x"}));
  ::close(fds[1]);
  ::close(fds[0]);
}

// Nobody reads a stream as it scrolls: the fatal error's tone and wait are not
// sat through, yet the clock still reads the real time of day.
TEST(StreamClock, PausesAndTonesReturnAtOnceOnTheRealClock) {
  StreamClock clock;
  StreamTone tone;
  HostClock real;
  const double start = clock.clock_of_day();
  tone.tone(600, 90);
  clock.pause(6);
  const double end = clock.clock_of_day();
  EXPECT_LT(end - start, 1.0);
  EXPECT_NEAR(end, real.clock_of_day(), 0.5);
}

TEST(LastScreen, PrintedWithColoursRowsKeptAndTrimmed) {
  Console console;
  console.locate(2, 1);
  console.set_colour(14, 1);
  console.write("Hi");
  console.set_colour(7, 0);
  console.write(" there   ");
  console.locate(3, 1);
  console.set_colour(28, 4);
  console.write("\x1B");
  console.set_colour(7, 0);
  EXPECT_EQ(screen_as_sgr_lines(console),
            "\n"
            "\x1b[0;93;44mHi\x1b[0;37;40m there\x1b[0m\n"
            "\x1b[0;91;41;5m\u2190\x1b[0m\n");
}

// The summary line wraps over three rows of the screen; printed back into the
// terminal it is one line again, its words whole, and the rows below keep coming.
TEST(LastScreen, TextThatRanPastColumn80IsOneLine) {
  Console console;
  const std::string summary =
      "TARNLINK summary: HOST I read 500 written 480 rep " + std::string(120, 'r') + " kept";
  console.locate(23, 1);
  console.write(summary);  // wraps over rows 23 to 25
  console.line_end();      // and scrolls once
  console.write("Done ");
  console.locate(20, 1);
  console.write(std::string(79, '-') + " ");  // a blank at column 80 stays inside a line
  console.write("end");
  EXPECT_TRUE(console.continues_above(23));
  EXPECT_FALSE(console.continues_above(22));
  EXPECT_EQ(screen_as_sgr_lines(console),
            std::string(19, '\n') + "\x1b[0;37;40m" + std::string(79, '-') + " end\x1b[0m\n" +
                "\x1b[0;37;40m" + summary + "\x1b[0m\n\x1b[0;37;40mDone\x1b[0m\n");
}

}  // namespace
}  // namespace tl
