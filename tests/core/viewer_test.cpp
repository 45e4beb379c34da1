/*
 * Shows prepared messages and reads the cells back, for both the window in the middle of the
 * screen and the one-line form. The fixture supplies a plain message, and a test changes only the
 * fields it is about before calling the viewer. The message's disposition decides how much is
 * shown, and the setup's windows value picks the form. Tests that go through several cases in the
 * window mostly give each a new context, so that nothing drawn earlier can pass for a result. A
 * recording display also checks the one-line digest that goes with the window.
 */
#include "core/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_context.h"
#include "support/test_platform.h"

namespace tl {
namespace {

// resize cuts as well as fills, so a text longer than the width loses its end.
std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

class Viewer : public ::testing::Test {
 protected:
  // The header texts are padded with blanks to fixed widths, as the viewer receives them. The two
  // run counters supply the numbers after "No." and "[DUPE]".
  void SetUp() override {
    MessageState& m = t.ctx.message;
    MessageHeader& h = m.header;
    h.status_flag = " ";
    h.message_number = "4711   ";
    h.msg_date = "12-01-26";
    h.msg_time = "09:30";
    h.to_name = padded("ALL", 25);
    h.from_name = padded("JOHN DOE", 25);
    h.subject = padded("HELLO THERE", 25);
    h.password = std::string(12, ' ');
    h.reference_number = std::string(8, ' ');
    m.conference_number = 5;
    m.block_count = 3;
    t.ctx.run.messages_written = 3;
    t.ctx.run.duplicates_found = 2;
  }
  // The text at column 26 of a row, as long as the window's inside reaches.
  std::string row(int r) const { return t.tp.console.text_at(r, 26, 31); }
  const Cell& cell(int r, int c) const { return t.tp.console.cell(r, c); }
  Context& ctx() { return t.ctx; }
  test::TestContext t;
};

TEST_F(Viewer, NormalMessageFillsEveryRow) {
  ctx().message.header.reference_number = "42      ";
  ctx().message.origin_present = true;
  show_message(ctx(), ctx().message);
  // The blanks after the message number and the reference number are dropped before they are
  // shown.
  EXPECT_EQ(row(12), padded("Mes# :4711    Ref# :42", 31));
  EXPECT_EQ(row(13), padded("Conf : 5  No. 3 ", 31));
  // The 6-character label and the 25-character name fill the 31 columns exactly.
  EXPECT_EQ(row(14), "From :JOHN DOE                 ");
  EXPECT_EQ(row(15), "To   :ALL                      ");
  EXPECT_EQ(row(16), "Subj :HELLO THERE              ");
  EXPECT_EQ(row(17), padded("Date :12-01-26 (09:30)  Net", 31));
  EXPECT_EQ(row(18), padded("Size : 3", 31));
  EXPECT_EQ(cell(12, 26).fg, 12);
  EXPECT_EQ(cell(12, 26).bg, 4);
  EXPECT_EQ(cell(13, 26).fg, 7);
  // The date and time end in column 47, so the mark for an origin line begins in column 48.
  EXPECT_EQ(cell(17, 48).fg, 1);  // "  Net"
  EXPECT_EQ(cell(18, 26).fg, 7);
  // The clock of the bottom-right corner.
  EXPECT_EQ(t.tp.console.text_at(25, 72, 8), ctx().run.process_time_text);
  EXPECT_EQ(ctx().run.process_time_text.size(), 8u);
  EXPECT_EQ(cell(25, 72).fg, 12);
  EXPECT_EQ(cell(25, 72).bg, 7);
}

TEST_F(Viewer, StatusWords) {
  struct Case {
    const char* status;
    const char* word;
    int fg, bg;
  } cases[] = {
      {"*", "PVT", 14, 4},         {"-", "Read", 2, 4}, {"~", "Sys Cmt UnR", 14, 0},
      {"`", "Sys Cmt Red", 14, 0}, {"+", "", 0, 0},     {" ", "", 0, 0},
  };
  // With a new screen for each status, a flag without a word is seen to leave blanks and not the
  // word of the case before.
  for (const Case& c : cases) {
    test::TestContext fresh;
    fresh.ctx.message = ctx().message;
    fresh.ctx.message.header.status_flag = c.status;
    fresh.ctx.run.messages_written = 1;
    show_message(fresh.ctx, fresh.ctx.message);
    const std::string word = c.word;
    EXPECT_EQ(fresh.tp.console.text_at(13, 26, 31), padded("Conf : 5  No. 1 " + word, 31))
        << c.status;
    // The last two flags print no word, so their colours are placeholders and are not compared.
    if (!word.empty()) {
      // "Conf : 5  No. 1 " takes 16 columns from column 26, so the word begins in column 42.
      EXPECT_EQ(fresh.tp.console.cell(13, 42).fg, c.fg) << c.status;
      EXPECT_EQ(fresh.tp.console.cell(13, 42).bg, c.bg) << c.status;
    }
  }
}

TEST_F(Viewer, NoechoShowsOnlyNumberAndConference) {
  ctx().message.disposition = MessageDisposition::noecho;
  show_message(ctx(), ctx().message);
  EXPECT_EQ(row(12), padded("Mes# :4711", 31));
  EXPECT_EQ(row(13), padded("Conf : 5 [NOECHO]", 31));
  // The mark takes the place of the message count, so it starts in column 35, right after the
  // conference number.
  EXPECT_EQ(cell(13, 35).fg, 31);
  EXPECT_EQ(cell(13, 35).bg, 4);
  for (int r = 14; r <= 18; ++r) EXPECT_EQ(row(r), std::string(31, ' ')) << r;
  // The corner clock, which a normal message brings up to date, is left undrawn as well.
  EXPECT_EQ(t.tp.console.text_at(25, 72, 8), std::string(8, ' '));
}

// The viewer only shows: the reply header makes a saved duplicate private.
TEST_F(Viewer, DuplicatesAreMarkedAndLeftAsTheyAre) {
  for (MessageDisposition d :
       {MessageDisposition::duplicate_killed, MessageDisposition::duplicate_saved}) {
    test::TestContext fresh;
    fresh.ctx.message = ctx().message;
    // The fresh context has run counters of its own, so the count shown after the mark must be set
    // again.
    fresh.ctx.run.duplicates_found = 2;
    fresh.ctx.message.disposition = d;
    show_message(fresh.ctx, fresh.ctx.message);
    const Console& c = fresh.tp.console;
    EXPECT_EQ(c.text_at(13, 26, 31), padded("Conf : 5 [DUPE] 2", 31));
    EXPECT_EQ(c.cell(13, 35).fg, 31);
    EXPECT_EQ(c.text_at(14, 26, 14), "From :JOHN DOE");
    // The flag must come through unchanged: a saved duplicate becomes private elsewhere, and a
    // change here would alter the message itself.
    EXPECT_EQ(fresh.ctx.message.header.status_flag, ctx().message.header.status_flag);
    // Both kinds show the sender, but only a saved duplicate goes on to the date and size rows.
    const bool saved = d == MessageDisposition::duplicate_saved;
    EXPECT_EQ(c.text_at(17, 26, 6), saved ? "Date :" : "      ");
    EXPECT_EQ(c.text_at(18, 26, 6), saved ? "Size :" : "      ");
  }
}

TEST_F(Viewer, ReferenceShownOnlyWhenNotZero) {
  // The field is judged by its number: zero, blanks and letters alike leave the reference out.
  for (const char* ref : {"0       ", "        ", "ABC     "}) {
    test::TestContext fresh;
    fresh.ctx.message = ctx().message;
    fresh.ctx.message.header.reference_number = ref;
    show_message(fresh.ctx, fresh.ctx.message);
    EXPECT_EQ(fresh.tp.console.text_at(12, 26, 31), padded("Mes# :4711", 31)) << ref;
  }
}

TEST_F(Viewer, PasswordIsMasked) {
  ctx().message.header.password = "SECRET      ";
  show_message(ctx(), ctx().message);
  // The mask has 12 stars for a 6-letter password because the padding is masked too, so the length
  // is not given away.
  EXPECT_EQ(row(18), padded("Size : 3 ************", 31));
  EXPECT_EQ(cell(18, 35).fg, 12);
  EXPECT_EQ(cell(18, 35).bg, 4);
}

TEST_F(Viewer, ToLineCoversTheSizeRow) {
  ctx().message.to_line_present = true;
  ctx().message.to_line = "TO: SOMEBODY WITH A VERY LONG NAME INDEED";
  show_message(ctx(), ctx().message);
  // Three blanks, the first 25 characters of the line and three more blanks fill the row, leaving
  // nothing of the size under it.
  EXPECT_EQ(row(18), padded("   TO: SOMEBODY WITH A VERY ", 31));
  EXPECT_EQ(cell(18, 26).fg, 12);
  EXPECT_EQ(cell(18, 26).bg, 7);
}

TEST_F(Viewer, PartMarkUsesTheLastDigit) {
  ctx().message.header.subject = "A SUBJECT OF FULL LENGTH!";
  // Part 12 is shown as 12 mod 10, or 2. The mark "-2-" covers the last three of the 25 subject
  // characters, and the stored subject stays whole.
  ctx().message.part_number = 12;
  show_message(ctx(), ctx().message);
  EXPECT_EQ(ctx().message.header.subject, "A SUBJECT OF FULL LENGTH!");
  EXPECT_EQ(row(16), "Subj :A SUBJECT OF FULL LENG-2-");
}

TEST_F(Viewer, WindowStaysInItsRows) {
  show_message(ctx(), ctx().message);
  const std::string blank(80, ' ');
  for (int r = 1; r <= 24; ++r) {
    // The window may touch only rows 11 to 19 and columns 24 to 57. Outside it, only the clock
    // from column 72 of row 25 is allowed.
    if (r >= 11 && r <= 19) {
      EXPECT_EQ(t.tp.console.text_at(r, 1, 23), std::string(23, ' ')) << r;
      EXPECT_EQ(t.tp.console.text_at(r, 58, 23), std::string(23, ' ')) << r;
    } else {
      EXPECT_EQ(t.tp.row_text(r), blank) << r;
    }
  }
  EXPECT_EQ(t.tp.console.text_at(25, 1, 71), std::string(71, ' '));
}

TEST_F(Viewer, LineFormScrollsOneLinePerMessage) {
  // A value of 1 selects the form that writes at the cursor and ends its line, so three messages
  // starting on row 3 leave the cursor on row 6.
  ctx().setup.windows = 1;
  ctx().message.header.status_flag = "*";
  ctx().message.header.from_name = "A WRITER WITH A LONG NAME";
  ctx().message.header.subject = "A SUBJECT OF FULL LENGTH!";
  ctx().message.to_line_present = true;
  t.tp.console.locate(3, 1);
  show_message(ctx(), ctx().message);
  ctx().message.disposition = MessageDisposition::duplicate_saved;
  show_message(ctx(), ctx().message);
  ctx().message.disposition = MessageDisposition::noecho;
  show_message(ctx(), ctx().message);
  // The sender is cut to 15 characters and the subject to 20, which gives 66 characters up to the
  // ending. The longest ending, "[NOECHO]", brings that to 74, so a message does not run over the
  // 80 columns.
  const std::string line =
      "12-01-26*A WRITER WITH A> " + padded("ALL", 15) + " A SUBJECT OF FULL LE  5 ";
  EXPECT_EQ(t.tp.row_text(3), padded(line + "*", 80));
  EXPECT_EQ(t.tp.row_text(4), padded(line + "[DUPE]", 80));
  EXPECT_EQ(t.tp.row_text(5), padded(line + "[NOECHO]", 80));
  EXPECT_EQ(t.tp.console.row(), 6);
  EXPECT_EQ(cell(3, 1).fg, 7);
  EXPECT_EQ(cell(3, 1).bg, 0);
}

// What the console is told besides the cells: the digests, and whether the window
// was drawn between a digest's start and end.
class DigestRecorder : public Display {
 public:
  void digest_begun(std::string_view line) override {
    // The view is copied into a string, since the text behind it need not outlive the call.
    digests.emplace_back(line);
    open = true;
  }
  void digest_ended() override { open = false; }
  // Counts the writes that arrive while no digest is open; the coordinates and text do not matter
  // here.
  void text_written(int, int, std::string_view) override { written_outside += open ? 0 : 1; }
  std::vector<std::string> digests;
  bool open = false;
  int written_outside = 0;
};

// The window is summed up in one line a message, with the values it shows, the
// part mark included, and the verdict in a word; the one-line form has none.
TEST_F(Viewer, WindowHandsTheConsoleADigest) {
  DigestRecorder recorder;
  t.tp.console.set_display(&recorder);
  ctx().message.header.subject = "A SUBJECT OF FULL LENGTH!";
  ctx().message.part_number = 2;
  ctx().message.conference_number = 300;
  for (MessageDisposition d :
       {MessageDisposition::normal, MessageDisposition::noecho,
        MessageDisposition::duplicate_killed, MessageDisposition::duplicate_saved}) {
    ctx().message.disposition = d;
    show_message(ctx(), ctx().message);
  }
  // The digest drops the padding of the fields but has the part mark of the window, so both show
  // the same subject.
  const std::string common =
      "Mes# 4711 Conf 300 From JOHN DOE To ALL Subj A SUBJECT OF FULL LENG-2- ";
  // Comparing the whole list checks the order and also that no message produced a second digest.
  EXPECT_EQ(recorder.digests, (std::vector<std::string>{common + "written", common + "NOECHO",
                                                        common + "DUPE", common + "DUPE saved"}));
  // The last digest was closed, and no text was written before one began or after it ended.
  EXPECT_FALSE(recorder.open);
  EXPECT_EQ(recorder.written_outside, 0);
  EXPECT_EQ(row(16), "Subj :A SUBJECT OF FULL LENG-2-");

  ctx().setup.windows = 1;
  show_message(ctx(), ctx().message);
  // Still the four digests of the window, while the new writes arrive outside any digest.
  EXPECT_EQ(recorder.digests.size(), 4u);
  EXPECT_GT(recorder.written_outside, 0);
}

}  // namespace
}  // namespace tl
