#include "setup/host_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_context.h"
#include "support/test_helpers.h"

namespace tl {
namespace {

using test::crlf_lines;

// A name filled with blanks to the width of a header name field.
std::string padded(const std::string& name) {
  // The name may have at most 25 characters, as the unsigned subtraction would wrap.
  return name + std::string(25 - name.size(), ' ');
}

TEST(ReadControlFile, AShortFileReadsItsMissingLinesAsEmpty) {
  test::TestContext t;
  t.ctx.setup.node_id = "KEEP";
  t.ctx.setup.door_type = 2;
  t.ctx.user_name = "Old User";
  t.tp.write_file("CONTROL.DAT", crlf_lines({"Short BBS", "Anytown", "555-1234"}));
  read_control_file(t.ctx);

  const ConversionSetup& s = t.ctx.setup;
  EXPECT_EQ(t.ctx.error.error_code, 62);
  EXPECT_EQ(s.host_tag, "Short BBS 555-1234");
  EXPECT_EQ(s.host_sysop, std::string(25, ' '));
  EXPECT_EQ(t.ctx.user_name, "");
  EXPECT_EQ(s.node_sysop, "");
  EXPECT_EQ(s.max_size, 999);
  ASSERT_EQ(s.conference_map.size(), 1u);
  EXPECT_EQ(s.conference_map[0].host_conference, 0);
  EXPECT_EQ(s.conference_map[0].node_conference, "x");
  EXPECT_EQ(s.conference_lines.size(), 1u);
  EXPECT_EQ(s.node_id, "KEEP") << "options the file does not give keep their values";
  EXPECT_EQ(s.door_type, 2);
}

TEST(ReadControlFile, LinesAreTakenWholeWithTheirBlanks) {
  test::TestContext t;
  t.tp.write_file("CONTROL.DAT", "  Blank BBS \n\n 555-1234\n  al, sysop\n\n\n  Jane Roe  \n");
  read_control_file(t.ctx);
  EXPECT_EQ(t.ctx.error.error_code, 0);
  EXPECT_EQ(t.ctx.setup.host_tag, "  Blank BBS   555-1234");
  // The sysop line is cut at its comma, put in capitals and then filled to 25.
  EXPECT_EQ(t.ctx.setup.host_sysop, padded("  AL"));
  EXPECT_EQ(t.ctx.user_name, "  Jane Roe  ");
}

}  // namespace
}  // namespace tl
