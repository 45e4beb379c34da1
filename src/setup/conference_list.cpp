#include "setup/conference_list.h"

#include <algorithm>
#include <string>

#include "screen/pick_list.h"
#include "screen/read_field.h"
#include "screen/window.h"
#include "setup/setup_file.h"
#include "text/numbers.h"

namespace tl {

namespace {

constexpr int kEscape = 27;
constexpr int kEnter = 13;
constexpr WindowColours kListColours{.frame = kBlack, .text = kLightGrey, .back = kCyan};

bool is_empty_entry(const ConferenceEntry& entry) {
  return entry.node_conference == kEmptyConference;
}

void build_conference_lines(Context& ctx) {
  ConversionSetup& setup = ctx.setup;
  setup.conference_lines.assign(setup.conference_map.size(), {});
  for (size_t i = 0; i < setup.conference_map.size(); ++i) {
    const ConferenceEntry& entry = setup.conference_map[i];
    setup.conference_lines[i] = is_empty_entry(entry)
                                    ? std::string(" - Empty -") + std::string(16, ' ')
                                    : ctx.door_id + "#" + number_text_form(entry.host_conference) +
                                          " " + setup.node_id + "# " + entry.node_conference;
  }
}

// The node conference is kept as typed (in capitals); an answer without a number
// of at least 1 becomes "0".
void ask_node_conference(Context& ctx, ConferenceEntry& entry) {
  Console& console = ctx.console();
  prompt_box(ctx.console());
  console.locate(8, 7);
  console.write_line(ctx.door_id + " Conf # " + number_display_form(entry.host_conference));
  console.locate(9, 7);
  console.write(ctx.setup.node_id + " Conf #  ");
  std::string answer;
  read_field(ctx.platform, answer, LetterCase::capitals);
  if (read_number(answer) < 1) answer = "0";
  entry.node_conference = answer;
}

// The first empty entry, or a new last one: the map grows only when none is free.
ConferenceEntry& entry_for_new_mapping(ConversionSetup& setup) {
  auto free_entry =
      std::find_if(setup.conference_map.begin(), setup.conference_map.end(), is_empty_entry);
  if (free_entry != setup.conference_map.end()) return *free_entry;
  const ConferenceMap kept = setup.conference_map;
  size_conference_map(setup, setup.conference_count() + 1);
  std::copy(kept.begin(), kept.end(), setup.conference_map.begin());
  return setup.conference_map.back();
}

void add_mapping(Context& ctx) {
  ConferenceEntry& entry = entry_for_new_mapping(ctx.setup);
  prompt_box(ctx.console());
  ctx.console().locate(9, 7);
  ctx.console().write(ctx.door_id + " conf # ");
  std::string answer;
  read_field(ctx.platform, answer, LetterCase::as_typed);
  entry.host_conference = read_number(answer);
  ask_node_conference(ctx, entry);
}

}  // namespace

void edit_conference_list(Context& ctx) {
  ConversionSetup& setup = ctx.setup;
  for (;;) {  // every action starts the list over, with the bar on line 1
    build_conference_lines(ctx);
    const int count = static_cast<int>(setup.conference_count());
    const int bottom = std::min(count + 5, 18);
    PickState pick;
    for (;;) {
      pick_from_list(ctx.platform, kListColours, setup.conference_lines, count, pick,
                     {.top = 4, .left = 6, .bottom = bottom, .right = 45});
      const int key = pick.key_code;
      if (key == kEscape) return;
      if (key == 'A' || key == 'a') {
        add_mapping(ctx);
        break;
      }
      // With an empty map nothing is selected and there is nothing to act on.
      if (key == 'D' || key == 'd') {
        if (pick.selected >= 1)
          setup.conference_map[pick.selected - 1].node_conference = kEmptyConference;
        break;
      }
      if (key == 'E' || key == 'e' || key == kEnter) {
        if (pick.selected >= 1) ask_node_conference(ctx, setup.conference_map[pick.selected - 1]);
        break;
      }
      // Delete and "S" do nothing: the picker goes on from where it stood.
    }
  }
}

}  // namespace tl
