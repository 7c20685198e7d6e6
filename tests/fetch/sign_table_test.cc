/*
 * Tests DOFILLHTMLSIGN, which reads the sign table in the working folder into the AHTMLSIGN list
 * of the settings. The tests cover three cases: the visible rows in record order with their blank
 * padding, an emptied list and a message box when the table is missing, and the page parser
 * filling an empty list before it parses. Each test runs in a scratch folder, and the message
 * boxes the screen is given are recorded.
 */
#include "fetch/sign_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/page_parser.h"
#include "parser_support.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

using ::testing::ElementsAre;

TEST(DoFillHtmlSign, LoadsTheVisibleRowsInRecordOrderWithTheirPadding) {
  ScratchFolder scratch;
  ScreenRecorder screen;
  core::CREATESTRIPHTML(scratch.folder() + "HTMLSIGN.DBF");
  {
    auto table = xbase::Table::open(scratch.folder() + "HTMLSIGN.DBF", xbase::OpenMode::Exclusive);
    // Deleting the second default row and appending one shows that deleted records are skipped and
    // that a new record comes last.
    table->goTo(2);
    table->deleteRecord();
    ASSERT_TRUE(table->appendBlank());
    table->setString("HTMLSIGN", "<mine>");
    table->setString("CHANGETO", "[mine]");
    table->close();
  }
  core::settings().AHTMLSIGN.clear();
  // Area 7 is selected before the call, so the check below shows that the call ends with area 1
  // selected rather than going back to the previous area.
  xbase::workAreas().select(7);
  DOFILLHTMLSIGN();
  EXPECT_EQ(xbase::workAreas().selected(), 1);
  EXPECT_EQ(xbase::workAreas().at(3), nullptr);  // closed again
  const auto& signs = core::settings().AHTMLSIGN;
  ASSERT_EQ(signs.size(), 115u);  // 115 defaults, one deleted, one added
  const auto defaults = core::GETHTMLSIGN();
  // The first default row comes back padded with blanks to the 80 characters of the sign field.
  EXPECT_EQ(signs[0].first, defaults[0].first + std::string(80 - defaults[0].first.size(), ' '));
  EXPECT_EQ(signs[1].first.substr(0, defaults[2].first.size()), defaults[2].first);  // the second row is gone
  // The sign "<mine>" is 6 characters, so it gets 74 blanks to reach 80. Its replacement gets 34
  // blanks, a width of 40.
  EXPECT_EQ(signs.back().first, "<mine>" + std::string(74, ' '));
  EXPECT_EQ(signs.back().second, "[mine]" + std::string(34, ' '));
  EXPECT_TRUE(screen.boxes.empty());
}

TEST(DoFillHtmlSign, MissingTableLeavesTheListEmptyWithAMessage) {
  ScratchFolder scratch;
  ScreenRecorder screen;
  // A leftover entry shows that a failed open empties the list instead of keeping it.
  core::settings().AHTMLSIGN = {{"x", "y"}};
  DOFILLHTMLSIGN();
  EXPECT_TRUE(core::settings().AHTMLSIGN.empty());
  ASSERT_FALSE(screen.boxes.empty());
  EXPECT_EQ(screen.boxes.back(), "Error open DBF|" + scratch.folder() + "HTMLSIGN.DBF");
  EXPECT_EQ(xbase::workAreas().selected(), 1);
}

TEST(DoFillHtmlSign, TheParserLoadsAnEmptyListFirst) {
  ScratchFolder scratch;
  ScreenRecorder screen;
  core::CREATESTRIPHTML(scratch.folder() + "HTMLSIGN.DBF");
  core::settings().AHTMLSIGN.clear();
  RecordingSink sink;
  parsePage("<p class=\"author\"><strong><a>al</a></strong></p><div class=\"content\">a<br />b</div><div id=\"x\">",
            1, false, sink);
  // The list was cleared before parsing, so its 115 entries show that parsePage filled it from the
  // table.
  EXPECT_EQ(core::settings().AHTMLSIGN.size(), 115u);
  ASSERT_EQ(sink.posts.size(), 1u);
  EXPECT_EQ(sink.posts[0].body, "a\r\nb");
}

}  // namespace
}  // namespace postkeep::fetch
