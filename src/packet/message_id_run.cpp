#include "packet/message_id_run.h"

#include "core/run_summary.h"
#include "dupes/dupe_check.h"
#include "dupes/message_id_file.h"

namespace tl {
namespace {

std::string_view held_id(const RunFiles& files) {
  if (!files.section) return {};
  const std::string* id = find_field(*files.section, "Message-ID");
  return id != nullptr ? std::string_view(*id) : std::string_view{};
}

}  // namespace

void load_message_ids(Context& ctx, RunFiles& files) {
  files.message_ids = std::make_unique<MessageIdTable>();
  load_message_id_file(ctx, *files.message_ids);
}

DupeVerdict judge_held_message(Context& ctx, RunFiles& files, const std::string& key) {
  const MessageState& m = ctx.message;
  if (!files.message_ids) return dupe_verdict(ctx.dupes, key, ctx.run.dupe_checking);
  const MessageFacts facts{.id = held_id(files),
                           .conference = m.conference_number,
                           .from_name = m.header.from_name,
                           .msg_date = m.header.msg_date,
                           .msg_time = m.header.msg_time,
                           .key = key};
  const DupeVerdict verdict =
      dupe_verdict(ctx.dupes, *files.message_ids, facts, ctx.run.dupe_checking);
  if (verdict.by_id && verdict.disposition == MessageDisposition::duplicate_killed) {
    append_to_log(ctx, "Dupe killed by its Message-ID in conference " +
                           std::to_string(m.conference_number) + ": " + std::string(facts.id));
  }
  return verdict;
}

void write_message_ids(Context& ctx, RunFiles& files) {
  if (!files.message_ids) return;
  files.message_id_file = write_message_id_file(ctx, *files.message_ids);
  files.message_ids.reset();
}

void place_message_ids(Context& ctx, RunFiles& files) {
  if (!files.message_id_file) return;
  place_message_id_file(ctx, *files.message_id_file);
  files.message_id_file.reset();
}

}  // namespace tl
