/*
 * Checks which trailer build_trailer returns for a direction, a Fidonet setup, an origin flag and
 * a door type. Each row of the table gets its tear line from run_tear_line and hands it over in
 * TrailerRules, while the expected text is put together separately from the form named in the row.
 * A second test fixes the characters that begin the two kinds of tear line.
 */
#include "packet/trailer.h"

#include <gtest/gtest.h>

#include "body_fixture.h"

namespace tl::test {
namespace {

TEST(BuildTrailer, FormDependsOnOriginDoorTypeAndFidonetReceiver) {
  struct Case {
    const char* direction;
    // Works as two flags: 1 marks the tear line of incoming messages, 2 that of outgoing ones, 3
    // both. Input with 2 therefore stays plain.
    int64_t fido_setup;
    bool origin_present;
    int64_t door_type;
    enum { tear_plain, tear_fido, add_origin, line_end } form;
  };
  const Case cases[] = {
      {"I", 0, false, 0, Case::tear_plain},
      {"I", 1, false, 0, Case::tear_fido},  // node is Fidonet: incoming
      {"O", 1, false, 0, Case::tear_plain},
      {"O", 2, false, 0, Case::tear_fido},  // host is Fidonet: outgoing
      {"I", 2, false, 0, Case::tear_plain},
      {"I", 3, false, 2, Case::tear_fido},  // both
      {"O", 3, false, 1, Case::tear_fido},
      {"O", 0, true, 2, Case::add_origin},
      {"O", 3, true, 3, Case::add_origin},  // no tear line to mark
      {"I", 0, true, 2, Case::add_origin},
      {"O", 0, true, 0, Case::line_end},
      {"O", 1, true, 1, Case::line_end},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " fido " << c.fido_setup << " origin "
                                    << c.origin_present << " door " << c.door_type);
    // The direction is a char pointer, so one side must be a std::string for the text to be
    // compared and not the addresses.
    const Direction direction =
        c.direction == std::string("I") ? Direction::input : Direction::output;
    const std::string tear = run_tear_line(direction, c.fido_setup);
    const TrailerRules rules{
        .tear_line = tear, .origin_tag = "The Tag", .effective_door_type = c.door_type};
    std::string expected;
    switch (c.form) {
      case Case::tear_plain:
      case Case::tear_fido:
        expected = kE3 + tear_line(c.form == Case::tear_fido) + " * Origin: The Tag" + kE3;
        break;
      case Case::add_origin:
        // With an origin already present the tag begins with # instead of *, and no tear line is
        // added even though the rules carry one.
        expected = kE3 + " # Origin: The Tag" + kE3;
        break;
      case Case::line_end:
        expected = kE3;
        break;
    }
    EXPECT_EQ(build_trailer(rules, c.origin_present), expected);
  }
}

TEST(BuildTrailer, FidonetTearLineBeginsWithHyphenBang) {
  // The setup is the same in both lines, so the direction alone decides the mark.
  EXPECT_EQ(run_tear_line(Direction::input, kFidoNode).substr(0, 4), "-!- ");
  EXPECT_EQ(run_tear_line(Direction::output, kFidoNode).substr(0, 4), "--- ");
}

}  // namespace
}  // namespace tl::test
