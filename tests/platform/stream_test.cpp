#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>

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
  EXPECT_EQ(output(), "last row\n" + std::string(80, 'x') + "\nxxxxx\n");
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

}  // namespace
}  // namespace tl
