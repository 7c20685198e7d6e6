/*
 * Tests the quick filter. quickFilterCell builds a cell from a radio choice and from whether the
 * keyword and author texts in the settings hold more than white space. quickFilterMatches tests
 * one record through a callback that reads fields by name. A cell's description text maps back to
 * the cell. setQuickFilter installs a predicate on a table that reads the settings each time it
 * tests a record, so changing CWORKAUTHOR changes the rows seen without installing it again. The
 * fixture resets the settings before and after every test.
 */
#include "core/quick_filter.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "core/settings.h"
#include "core_support.h"
#include "core/schemas.h"

namespace postkeep::core {
namespace {

using Record = std::map<std::string, std::string>;

bool passes(const QuickFilterCell& cell, const Record& record) {
  // Serves fields from the map. A field missing from the record reads as an empty view, like a
  // blank field.
  return quickFilterMatches(cell, [&record](std::string_view name) -> std::string_view {
    auto it = record.find(std::string(name));
    return it == record.end() ? std::string_view() : std::string_view(it->second);
  });
}

class QuickFilterTest : public ::testing::Test {
 protected:
  // Settings{} gives start values, so the keyword, authors and LNOTUSER of one test cannot reach
  // the next.
  void SetUp() override { settings() = Settings{}; }
  void TearDown() override { settings() = Settings{}; }
};

TEST_F(QuickFilterTest, CellFollowsTheRadioAndWhichTextsAreEmpty) {
  // Blanks, tabs and line ends all count as empty. Text with a leading blank, such as " bob",
  // still counts.
  settings().CWORKKEYWORD = " \t\r\n";
  settings().CWORKAUTHOR = "";
  EXPECT_EQ(quickFilterCell(1), (QuickFilterCell{1, false, false}));
  EXPECT_TRUE(quickFilterCell(1).none());
  // Radio 7 is outside 1 to 4 and gives the same cell as radio 1.
  EXPECT_EQ(quickFilterCell(7), (QuickFilterCell{1, false, false}));
  settings().CWORKKEYWORD = "x";
  settings().CWORKAUTHOR = " bob";
  EXPECT_EQ(quickFilterCell(3), (QuickFilterCell{3, true, true}));
}

TEST_F(QuickFilterTest, TermsOverOneRecord) {
  struct Case {
    const char* what;
    QuickFilterCell cell;
    std::string keyword, authors;
    bool notUser;
    Record record;
    bool expected;
  };
  // code has CODE and a blank INFO2. attachment has only white space in CODE and the attachment
  // note in INFO2. plain has neither.
  const Record code{{"AUTHOR", "bob"}, {"CODE", "int x;"}, {"INFO2", ""}, {"BODY", "hello"}};
  const Record attachment{{"AUTHOR", "ann"}, {"CODE", " \r\n\t"}, {"INFO2", "Have Attachment"}, {"BODY", ""}};
  const Record plain{{"AUTHOR", "bob"}, {"CODE", ""}, {"INFO2", "  "}, {"BODY", "Some WORDS here"}};
  // Radio 2 keeps a record whose CODE or INFO2 holds more than white space, radio 3 looks only at
  // CODE and radio 4 only at INFO2. The keyword loses its trailing blanks and is found in BODY or
  // CODE in any case. The author term searches for the trimmed AUTHOR inside the authors text, not
  // the reverse: "ob" passes for "Rob", "Robert" does not. A blank author never matches. LNOTUSER
  // inverts the author term, so a blank author passes and "Bob", found inside "Bobby|", is hidden.
  // The terms of a cell must all hold.
  const Case cases[] = {
      {"C or A keeps code", {2, false, false}, "", "", false, code, true},
      {"C or A keeps an attachment", {2, false, false}, "", "", false, attachment, true},
      {"C or A drops a blank code and blank INFO2", {2, false, false}, "", "", false, plain, false},
      {"Code drops white-space-only code", {3, false, false}, "", "", false, attachment, false},
      {"Attachment keeps INFO2", {4, false, false}, "", "", false, attachment, true},
      {"keyword in another case", {1, true, false}, "words", "", false, plain, true},
      {"keyword trailing blanks dropped", {1, true, false}, "WORDS   ", "", false, plain, true},
      {"keyword in the code", {1, true, false}, "INT", "", false, code, true},
      {"keyword absent", {1, true, false}, "absent", "", false, plain, false},
      {"author name inside the text", {1, false, true}, "", "Rob", false, Record{{"AUTHOR", "ob"}}, true},
      {"author text is not searched in the name", {1, false, true}, "", "Rob", false, Record{{"AUTHOR", "Robert"}},
       false},
      {"author with trailing blanks", {1, false, true}, "", "xx rob|", false, Record{{"AUTHOR", "ROB      "}}, true},
      {"empty author never passes", {1, false, true}, "", "bob", false, Record{{"AUTHOR", "   "}}, false},
      {"empty author always passes inverted", {1, false, true}, "", "bob", true, Record{{"AUTHOR", ""}}, true},
      {"ignored list hides Bob as part of Bobby", {1, false, true}, "", "Bobby|", true, Record{{"AUTHOR", "Bob"}},
       false},
      {"ignored list keeps others", {1, false, true}, "", "Bobby|", true, Record{{"AUTHOR", "ann"}}, true},
      {"C or A and author: bob with code", {2, false, true}, "", "bob", false, code, true},
      {"C or A and author: code of another", {2, false, true}, "", "bob", false,
       Record{{"AUTHOR", "eve"}, {"CODE", "x"}}, false},
      {"all three terms", {3, true, true}, "int", "bob", false, code, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings().CWORKKEYWORD = c.keyword;
    settings().CWORKAUTHOR = c.authors;
    settings().LNOTUSER = c.notUser;
    EXPECT_EQ(passes(c.cell, c.record), c.expected);
  }
}

TEST_F(QuickFilterTest, DescriptionsAreDistinctAndGiveTheirCellBack) {
  // All 16 cells of radio 1 to 4 with the keyword and author flags on and off. Only the cell that
  // filters nothing has an empty description, no two descriptions are alike, and each non-empty
  // one parses back to its cell. A text not made by quickFilterDescription parses to nullopt.
  std::set<std::string> seen;
  for (int radio = 1; radio <= 4; ++radio)
    for (bool keyword : {false, true})
      for (bool author : {false, true}) {
        QuickFilterCell cell{radio, keyword, author};
        std::string text = quickFilterDescription(cell);
        EXPECT_EQ(text.empty(), cell.none());
        EXPECT_TRUE(seen.insert(text).second) << text;
        if (!cell.none()) {
          EXPECT_EQ(quickFilterFromDescription(text), cell);
        }
      }
  EXPECT_EQ(quickFilterFromDescription("TOPICNO > 5"), std::nullopt);
}

TEST_F(QuickFilterTest, PredicateReadsTheSettingsAtEveryTestAndRestoresFromItsText) {
  test::ScratchDir dir;
  test::RecordingUi screen;
  const std::string dbf = dir.folder() + "FORUM.DBF";
  xbase::Table::create(dbf, forumFields());
  auto table = xbase::Table::open(dbf, xbase::OpenMode::Exclusive, "FORUM");
  for (const char* author : {"ann", "bob", "cid"}) {
    ASSERT_TRUE(table->appendBlank());
    table->setString("AUTHOR", author);
    table->commit();
  }
  // Walks from the top with the filter in force and lists the authors shown, each followed by a
  // blank.
  auto authors = [&table] {
    std::string seen;
    for (table->goTop(); !table->eof(); table->skip()) seen += table->getString("AUTHOR") + " ";
    return seen;
  };
  settings().CWORKAUTHOR = "bob";
  // The filter is installed once. The check after changing CWORKAUTHOR to "ann cid" shows that the
  // predicate reads the settings again for each record.
  setQuickFilter(*table, quickFilterCell(1));
  EXPECT_EQ(authors(), "bob ");
  settings().CWORKAUTHOR = "ann cid";
  EXPECT_EQ(authors(), "ann cid ");

  // The filter text is the description, which restoreFilter turns back into the same predicate.
  const std::string text = table->filterText();
  table->clearFilter();
  ASSERT_TRUE(restoreFilter(*table, text));
  EXPECT_EQ(table->filterText(), text);
  EXPECT_EQ(authors(), "ann cid ");
  // An unknown text is refused and leaves the current filter in place. An empty text clears the
  // filter and all rows show again.
  EXPECT_FALSE(restoreFilter(*table, "something else"));
  EXPECT_EQ(table->filterText(), text);
  EXPECT_TRUE(restoreFilter(*table, ""));
  EXPECT_FALSE(table->hasFilter());
  EXPECT_EQ(authors(), "ann bob cid ");
}

}  // namespace
}  // namespace postkeep::core
