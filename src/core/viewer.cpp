#include "core/viewer.h"

#include "core/formatters.h"
#include "screen/window.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {
namespace {

constexpr int kLabelCol = 26;

bool is_duplicate(MessageDisposition d) {
  return d == MessageDisposition::duplicate_killed || d == MessageDisposition::duplicate_saved;
}

// The password is never shown as typed: a blank field stays blank, any other
// shows as twelve stars.
std::string masked_password(const std::string& password) {
  for (char c : password) {
    if (c != ' ' && c != '\0') return std::string(kPasswordWidth, '*');
  }
  return std::string(kPasswordWidth, ' ');
}

void write_status_word(Console& c, const std::string& status) {
  struct Word {
    char flag;
    int fg;
    int bg;
    const char* text;
  };
  static constexpr Word kWords[] = {
      {'*', kYellow, kRed, "PVT"},
      {'-', kGreen, kRed, "Read"},
      {'~', kYellow, kBlack, "Sys Cmt UnR"},
      {'`', kYellow, kBlack, "Sys Cmt Red"},
  };
  if (status.size() != 1) return;
  for (const Word& w : kWords) {
    if (status[0] != w.flag) continue;
    c.set_colour(w.fg, w.bg);
    c.write_line(w.text);
    return;
  }
}

const char* disposition_word(MessageDisposition d) {
  switch (d) {
    case MessageDisposition::noecho:
      return "NOECHO";
    case MessageDisposition::duplicate_killed:
      return "DUPE";
    case MessageDisposition::duplicate_saved:
      return "DUPE saved";
    default:
      return "written";
  }
}

// The window in one line, for a console that prints lines instead of showing it.
// The number is read as a number, so a right-justified or blank field (the status
// message has none) still gives one word a script can split on.
std::string message_digest(const MessageState& m, const std::string& subject) {
  const MessageHeader& h = m.header;
  return "Mes# " + trimmed_number(read_number(h.message_number)) + " Conf " +
         trimmed_number(m.conference_number) + " From " + without_trailing_blanks(h.from_name) +
         " To " + without_trailing_blanks(h.to_name) + " Subj " + without_trailing_blanks(subject) +
         " " + disposition_word(m.disposition);
}

void show_message_window(Context& ctx, const MessageState& m, const std::string& subject) {
  const MessageHeader& h = m.header;
  Console& c = ctx.console();

  draw_window(c, {.frame = kBlack, .text = kLightGrey, .back = kRed}, kViewerBox);
  c.set_colour(kLightRed, kRed);
  c.locate(12, kLabelCol);
  c.write("Mes# :" + h.message_number);
  if (read_number(h.reference_number) != 0) c.write(" Ref# :" + h.reference_number);
  c.line_end();

  c.set_colour(kLightGrey, kRed);
  c.locate(13, kLabelCol);
  c.write("Conf :" + number_display_form(m.conference_number));
  if (m.disposition == MessageDisposition::normal) {
    c.write(" No." + number_display_form(ctx.run.messages_written));
  }
  if (m.disposition == MessageDisposition::noecho) {
    c.set_colour(kBlink + kWhite, kRed);
    c.write_line("[NOECHO]");
    return;
  }
  if (is_duplicate(m.disposition)) {
    c.set_colour(kBlink + kWhite, kRed);
    c.write_line("[DUPE]" + number_display_form(ctx.run.duplicates_found));
  } else {
    write_status_word(c, h.status_flag);
  }

  c.set_colour(kLightGrey, kRed);
  c.locate(14, kLabelCol);
  c.write_line("From :" + h.from_name);
  c.locate(15, kLabelCol);
  c.write_line("To   :" + h.to_name);
  c.locate(16, kLabelCol);
  c.write_line("Subj :" + subject);
  if (m.disposition == MessageDisposition::duplicate_killed) return;

  c.locate(17, kLabelCol);
  c.write("Date :" + h.msg_date + " (" + h.msg_time + ")");
  if (m.origin_present) {
    c.set_colour(kBlue, kRed);
    c.write_line("  Net");
    c.set_colour(kLightGrey, kRed);
  }
  c.locate(18, kLabelCol);
  c.write("Size :" + number_display_form(m.block_count));
  c.set_colour(kLightRed, kRed);
  c.write_line(masked_password(h.password));

  c.set_colour(kLightRed, kLightGrey);
  format_elapsed(ctx);
  c.locate(25, 72);
  c.write(ctx.run.process_time_text);
  if (m.to_line_present) {
    c.locate(18, kLabelCol);
    c.write_line("   " + m.to_line.substr(0, kNameWidth));
  }
}

// The one-line form: the line scrolls, one per message.
void show_message_line(Console& c, const MessageState& m, const std::string& subject) {
  const MessageHeader& h = m.header;
  c.set_colour(kLightGrey, kBlack);
  // One write, in room taken once: a display takes the line as one run of text.
  std::string line;
  line.reserve(2 * kScreenCols);
  line += h.msg_date;
  line += h.status_flag;
  line.append(h.from_name, 0, 15);
  line += "> ";
  line.append(h.to_name, 0, 15);
  line += ' ';
  line.append(subject, 0, 20);
  line += ' ';
  line += number_display_form(m.conference_number);
  c.write(line);
  if (m.disposition == MessageDisposition::noecho) {
    c.write_line("[NOECHO]");
    return;
  }
  if (is_duplicate(m.disposition)) {
    c.write_line("[DUPE]");
    return;
  }
  if (m.to_line_present) c.write("*");
  c.line_end();
}

// A part's subject is shown with "-n-", n the last digit of its number; marked holds
// it. A whole message's is its own, not copied.
const std::string& shown_subject(const MessageState& m, std::string& marked) {
  if (m.part_number == 0) return m.header.subject;
  marked = fill_cut(m.header.subject, kSubjectMarkAt) + "-" +
           number_text_form(m.part_number).back() + "-";
  return marked;
}

}  // namespace

void show_message(Context& ctx, const MessageState& m) {
  std::string marked;
  const std::string& subject = shown_subject(m, marked);
  if (ctx.setup.windows == kWindowOff) {
    show_message_line(ctx.console(), m, subject);
  } else {
    ctx.console().draw_with_digest(message_digest(m, subject),
                                   [&] { show_message_window(ctx, m, subject); });
  }
  ctx.console().refresh(false);
}

void show_unfit_conference(Context& ctx, int64_t conference) {
  Console& c = ctx.console();
  const std::string note =
      "Conf#" + number_display_form(conference) + "does not fit a QWK header: message left out";
  c.set_colour(kLightRed, kBlack);
  if (ctx.setup.windows == kWindowOff) {
    // The one-line viewer scrolls; the note is one more line among them.
    c.write_line(note);
  } else {
    // Below the viewer window, on a row nothing else uses.
    c.locate(21, 1);
    c.write(fill_cut(note, 79));
  }
  c.set_colour(kLightGrey, kBlack);
}

}  // namespace tl
