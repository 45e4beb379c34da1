/*
 * Builds a two-block message that reports the run's counts, source and process time, and appends
 * it to the reply message file. It fills ctx.message as if a message had been converted, lets
 * write_reply_header do the header, and writes the body block itself. What the caller still needs
 * of ctx.message must be taken out before.
 */
#include "packet/status_message.h"

#include "core/error_trap.h"
#include "core/formatters.h"
#include "core/viewer.h"
#include "packet/block_format.h"
#include "packet/reply_writer.h"
#include "text/numbers.h"
#include "text/texts.h"

namespace tl {
namespace {

// Keeps the last two digits with a leading zero: 2031 gives "31" and 7 gives "07". A negative
// value would not give digits.
std::string two_digits(int value) {
  const int v = value % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

}  // namespace

void post_status_message(Context& ctx, RunFiles& files) {
  const int64_t conference = ctx.setup.status_conference;
  if (!conference_fits(conference)) {
    show_unfit_conference(ctx, conference);
    return;
  }

  // A fresh header: nothing of the last message read shows through.
  MessageState& m = ctx.message;
  m = MessageState{};
  MessageHeader& h = m.header;
  const CalendarTime now = ctx.platform.clock.now();
  h.status_flag = " ";
  h.message_number = std::string(kMessageNumberWidth, ' ');
  h.msg_date = two_digits(now.month) + "-" + two_digits(now.day) + "-" + two_digits(now.year);
  h.msg_time = two_digits(now.hour) + ":" + two_digits(now.minute);
  h.to_name = fill_cut(ctx.setup.node_sysop, kNameWidth);
  h.from_name = fill_cut("TARNLINK #", kNameWidth);
  h.subject = fill_cut("Network Import Status", kNameWidth);
  h.password = std::string(kPasswordWidth, ' ');
  h.reference_number = std::string(kReferenceWidth, ' ');
  m.author_name = h.from_name;
  m.conference_number = conference;
  // One header block and the one body block written below.
  m.block_count = 2;
  m.disposition = MessageDisposition::normal;
  m.part_number = 0;

  // An error left from earlier would be taken for a failure of these two writes at the end.
  clear_error(ctx);
  write_reply_header(ctx, files);

  std::string tear;
  make_tear_line(tear);
  // write_reply_header has already raised messages_written, so the number includes this message.
  const std::string body = number_text_form(ctx.run.messages_written) + " Messages " +
                           number_text_form(ctx.run.duplicates_found) + " Dupes" + kLineEnd +
                           " From " + ctx.run.source_id + ".QWK" + kLineEnd + " Process Time " +
                           ctx.run.process_time_text + kLineEnd + tear;
  if (files.reply_file) check(ctx, files.reply_file->write(fill_cut(body, kBlockSize)));
  // A header without its body would throw every later block count off.
  if (error_recorded(ctx)) fatal_stop(ctx);
}

}  // namespace tl
