/*
 * Tests building and checking the program's tables. It covers the list of HTML signs and
 * replacements from GETHTMLSIGN and the HTMLSIGN table written from it, and NUMCOLOR2RGB. It
 * covers the forum list with its import file and its upgrade from three fields, and the rebuild of
 * post tables whose field count is wrong. It also covers the five index tags, ending the program
 * when another process holds the post table, and the colour table. Schemas builds on
 * ProgramFolderTest, so each test runs in a fresh program folder with its messages recorded and
 * every area closed afterwards. open() reopens a built table exclusively to read it back.
 */
#include "core/schemas.h"

#include <gtest/gtest.h>

#include "core/forums.h"
#include "core/net.h"
#include "core/settings.h"
#include "core_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;

class Schemas : public test::ProgramFolderTest {
 protected:
  std::string path(const char* name) const { return dir.folder() + name; }
  std::unique_ptr<xbase::Table> open(const char* name) {
    return xbase::Table::open(path(name), xbase::OpenMode::Exclusive);
  }
};

// Pairs are checked by their 1-based number. Signs such as "\\r\\n" hold a real backslash followed
// by a letter, not control characters, while number 45 turns "<br />" into a real CR LF.
TEST(GetHtmlSign, TheTrickyPairsByteForByte) {
  const std::vector<SignPair> pairs = GETHTMLSIGN();
  ASSERT_EQ(pairs.size(), 115u);
  struct Case {
    int number;
    std::string sign, replacement;
  };
  const Case cases[] = {
      {1, "<a href=", ""},
      {5, "\\r\\n", "CHR(13)+CHR(10)"},
      {6, "<div class=\\content\\>", ""},
      {8, "<span style=\\text-decoration:underline\\>", ""},
      {11, "<strong class=\\text-strong\\>", ""},
      {33, "alt=\":)\" ", ":)"},
      {38, "title=\"Wink>\"", ""},
      {45, "<br />", "\r\n"},
      {47, " />", ""},
      {92, "<p>Code:   \">", ""},
      {93, "Alles ausw\xC3\xA4hlen", ""},  // UTF-8, as the pages and the rest of the table
      {113, "&nbsp;", " "},
      {114, "\xC3\xBF", " "},
      {115, "&quot;", "\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pairs[c.number - 1].first, c.sign) << c.number;
    EXPECT_EQ(pairs[c.number - 1].second, c.replacement) << c.number;
  }
  // Only these carry a replacement.
  std::vector<int> replaced;
  // Collects the 1-based numbers of pairs with a non-empty replacement. Every other sign is
  // replaced by nothing.
  for (size_t i = 0; i < pairs.size(); ++i)
    if (!pairs[i].second.empty()) replaced.push_back(static_cast<int>(i) + 1);
  EXPECT_EQ(replaced, (std::vector<int>{5, 31, 32, 33, 34, 35, 36, 37, 45, 48, 49, 69, 70, 108, 109, 110, 111, 112,
                                        113, 114, 115}));
  // Indexes 22 and 51 are numbers 23 and 52. The list keeps duplicate signs rather than acting as
  // a map.
  EXPECT_EQ(pairs[22].first, pairs[51].first) << "a sign may occur twice (23 and 52)";
}

// Red is the low byte, green the next and blue the third, so 255 is red and 255*65536 blue.
// 0x7F123456 gives 0x56, 0x34, 0x12, with the top byte ignored. -2, which is 0xFFFFFFFE, gives
// 254, 255, 255. -1 and no argument give an unset colour.
TEST(NumColor2Rgb, Cases) {
  EXPECT_EQ(NUMCOLOR2RGB(16777215), (Rgb{255, 255, 255}));
  EXPECT_EQ(NUMCOLOR2RGB(0), (Rgb{0, 0, 0}));
  EXPECT_EQ(NUMCOLOR2RGB(255), (Rgb{255, 0, 0}));
  EXPECT_EQ(NUMCOLOR2RGB(255 * 65536), (Rgb{0, 0, 255}));
  EXPECT_EQ(NUMCOLOR2RGB(-2), (Rgb{254, 255, 255}));
  EXPECT_EQ(NUMCOLOR2RGB(0x7F123456), (Rgb{0x56, 0x34, 0x12}));
  EXPECT_TRUE(NUMCOLOR2RGB(-1).unset());
  EXPECT_TRUE(NUMCOLOR2RGB().unset());
}

TEST_F(Schemas, SignTableKeepsEveryPairInOrder) {
  settings().AHTMLSIGN.clear();
  // Besides writing the table, CREATESTRIPHTML fills settings().AHTMLSIGN from the same list and
  // leaves the forum area selected.
  CREATESTRIPHTML(path("HTMLSIGN.DBF"));
  EXPECT_EQ(settings().AHTMLSIGN, GETHTMLSIGN());
  auto t = open("HTMLSIGN.DBF");
  ASSERT_EQ(t->recCount(), 115u);
  const std::vector<SignPair> pairs = GETHTMLSIGN();
  for (uint32_t r = 1; r <= 115; ++r) {
    t->goTo(r);
    std::string sign = pairs[r - 1].first, to = pairs[r - 1].second;
    // getRaw returns the field as stored, padded with blanks: HTMLSIGN is 80 wide and CHANGETO 40.
    EXPECT_EQ(t->getRaw("HTMLSIGN"), sign + std::string(80 - sign.size(), ' ')) << r;
    EXPECT_EQ(t->getRaw("CHANGETO"), to + std::string(40 - to.size(), ' ')) << r;
  }
  EXPECT_TRUE(screen.messages.empty());
  EXPECT_EQ(xbase::workAreas().selected(), kAreaForum);
}

TEST_F(Schemas, ForumListImportsAndDeletesTheImportFile) {
  xbase::Table::create(path("_FORUMDIR.DBF"), {{"FORUMNAME", 'C', 40, 0}, {"FORUMURL", 'C', 250, 0},
                                                {"LOCALPATH", 'C', 80, 0}, {"OTHER", 'C', 5, 0}});
  {
    auto imp = open("_FORUMDIR.DBF");
    for (const char* name : {"One", "Two"}) {
      ASSERT_TRUE(imp->appendBlank());
      imp->setString("FORUMNAME", name);
      imp->setString("FORUMURL", "https://example.org/viewtopic.php");
      imp->setString("LOCALPATH", "/data/");
      imp->commit();
    }
  }
  // An _FORUMDIR.DBF found when the list is created is read into it and then deleted. Imported
  // rows get "?&t=" as their thread sign.
  CREATEFORUMDBF(path("FORUMDIR.DBF"));
  EXPECT_FALSE(fs::exists(path("_FORUMDIR.DBF")));
  auto rows = forumRows(dir.folder());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[1].name, "Two" + std::string(37, ' '));
  EXPECT_EQ((*rows)[1].localPath, "/data/");
  EXPECT_EQ((*rows)[0].sign, "?&t=");
  EXPECT_EQ((*rows)[1].sign, "?&t=");
}

TEST_F(Schemas, ForumListWithThreeFieldsIsUpgradedBehindTheDefaults) {
  xbase::Table::create(path("FORUMDIR.DBF"),
                       {{"FORUMNAME", 'C', 40, 0}, {"LOCALPATH", 'C', 80, 0}, {"FORUMURL", 'C', 250, 0}});
  {
    auto old = open("FORUMDIR.DBF");
    ASSERT_TRUE(old->appendBlank());
    old->setString("FORUMNAME", "Mine");
    old->setString("FORUMURL", "https://mine.example/viewtopic.php");
    old->commit();
  }
  // A list of three fields is rebuilt with the four default forums first and the old row fifth.
  // The temporary OLDDBFFD.DBF is removed and the list's area is closed. The old row keeps its URL
  // but gets an empty sign, since it had no THREADSIGN.
  CHECKFORUMDIR(dir.folder(), "FORUMDIR.DBF");
  EXPECT_FALSE(fs::exists(path("OLDDBFFD.DBF")));
  auto rows = forumRows(dir.folder());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 5u);
  EXPECT_EQ((*rows)[0].name.substr(0, 9), "HMG Forum");
  EXPECT_EQ((*rows)[3].url, "http://bb.donnay-software.com/donnay/phpbb3/viewtopic.php");
  EXPECT_EQ((*rows)[4].url, "https://mine.example/viewtopic.php");
  EXPECT_EQ((*rows)[4].sign, "") << "rows of a list without THREADSIGN";
  EXPECT_EQ(xbase::workAreas().at(kAreaForumDir), nullptr);
}

TEST_F(Schemas, PostTablesWithThirteenAndFifteenFieldsAreUpgraded) {
  struct Case {
    const char* name;
    std::vector<xbase::FieldDef> fields;
  };
  std::vector<xbase::FieldDef> thirteen = forumFields();
  // Removes the twelfth field, leaving thirteen.
  thirteen.erase(thirteen.begin() + 11);  // without CODLINES
  std::vector<xbase::FieldDef> fifteen = forumFields();
  fifteen.push_back({"EXTRA", 'C', 10, 0});
  for (const Case& c : {Case{"13", thirteen}, Case{"15", fifteen}}) {
    SCOPED_TRACE(c.name);
    // Each case starts without the table, memo and index files left by the previous case.
    for (const char* f : {"FORUM.DBF", "FORUM.FPT", "FORUM.CDX"}) fs::remove(path(f));
    xbase::Table::create(path("FORUM.DBF"), c.fields);
    {
      auto old = open("FORUM.DBF");
      // The old table gets an index of its own, so the check must replace the index file too.
      // Afterwards only the five standard tags remain.
      old->createTag("AUTHOR", "AUTHOR");  // a bag of the old structure
      for (int topic : {7, 3}) {
        ASSERT_TRUE(old->appendBlank());
        old->setNumber("TOPICNO", topic);
        old->setString("AUTHOR", "Ann");
        old->setString("TTIME", "10:00:00");
        old->setString("BODY", std::string(700, 'b') + std::to_string(topic));
        if (old->fieldIndex("EXTRA") >= 0) old->setString("EXTRA", "gone");
        old->commit();
      }
    }
    CHECKDBF(dir.folder(), "FORUM.DBF");
    // Only the three files of the table remain afterwards, so no temporary copy is left behind.
    EXPECT_EQ(test::listFolder(dir.path()),
              (std::vector<std::string>{"FORUM.CDX", "FORUM.DBF", "FORUM.FPT"}));
    auto t = open("FORUM.DBF");
    ASSERT_EQ(t->fields().size(), 14u);
    ASSERT_EQ(t->recCount(), 2u);
    t->goTo(2);
    EXPECT_EQ(t->getNumber("TOPICNO"), 3);
    EXPECT_EQ(t->getString("AUTHOR"), "Ann");
    EXPECT_EQ(t->getString("BODY"), std::string(700, 'b') + "3");
    // CODLINES did not exist in the thirteen-field table and reads as zero after the rebuild.
    EXPECT_EQ(t->getNumber("CODLINES"), 0);
    ASSERT_EQ(t->tags().size(), 5u);
    EXPECT_TRUE(t->checkIndex().empty());
    // Under DUPECHECK the first row is topic 3, although it is record 2. This shows the tag was
    // built over the copied rows.
    t->setOrder("DUPECHECK");
    t->goTop();
    EXPECT_EQ(t->getNumber("TOPICNO"), 3);
    EXPECT_TRUE(screen.messages.empty());
  }
}

// Fourteen fields pass whatever their names, so the file stays the same byte for byte and no memo
// or index file appears.
TEST_F(Schemas, PostTableWithFourteenOtherFieldsPassesUnchanged) {
  std::vector<xbase::FieldDef> other;
  for (int i = 0; i < 14; ++i) other.push_back({"F" + std::to_string(i), 'C', 3, 0});
  xbase::Table::create(path("FORUM.DBF"), other);
  const std::string before = test::readFile(path("FORUM.DBF"));
  CHECKDBF(dir.folder(), "FORUM.DBF");
  EXPECT_EQ(test::readFile(path("FORUM.DBF")), before);
  EXPECT_EQ(test::listFolder(dir.path()), (std::vector<std::string>{"FORUM.DBF"}));
}

TEST_F(Schemas, IndexHasTheFiveTagsInOrder) {
  // Each call opens and closes the table itself, so afterwards no table is left in the current
  // area.
  CREATESETUP(path("FORUM.DBF"));
  CREATEINDEX(path("FORUM.DBF"), path("FORUM.CDX"));
  EXPECT_EQ(xbase::workAreas().current(), nullptr) << "the table is closed again";
  auto t = open("FORUM.DBF");
  std::vector<xbase::TagInfo> tags = t->tags();
  ASSERT_EQ(tags.size(), 5u);
  const std::vector<TagDef>& expected = forumTags();
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(tags[i].name, expected[i].name);
    EXPECT_EQ(tags[i].expression, expected[i].expression);
    EXPECT_EQ(tags[i].unique, expected[i].unique);
  }
  // The fourth tag has keys of 21 bytes and the fifth of 16.
  EXPECT_EQ(tags[3].key_length, 21);
  EXPECT_EQ(tags[4].key_length, 16);
}

TEST_F(Schemas, PostTableHeldByAnotherProcessEndsTheProgram) {
  xbase::Table::create(path("FORUM.DBF"), forumFields());
  test::HeldByOtherProcess other(path("FORUM.DBF"));
  ASSERT_TRUE(other.holding());
  // With the table held exclusively elsewhere, CREATESETUP shows one "Error create DBF" message
  // and throws EndProgram.
  EXPECT_THROW(CREATESETUP(path("FORUM.DBF")), EndProgram);
  ASSERT_EQ(screen.messages.size(), 1u);
  EXPECT_EQ(screen.messages[0].title, "Error create DBF");
  const std::string& text = screen.messages[0].text;
  EXPECT_EQ(text.substr(0, 8), "Error : ");
  // After "Error : " the message names the operation and tells the user how to end a copy that is
  // still running.
  EXPECT_NE(text.find("\r\nOperation : DBCREATE\r\n\r\nPOSTKEEP.exe seems to be still active\r\n"
                      "start Taskmanager and terminate POSTKEEP.exe"),
            std::string::npos)
      << text;
}

TEST_F(Schemas, ColourTableHoldsTheSystemColours) {
  CREATECOLOR(path("COLOR.DBF"));
  auto t = open("COLOR.DBF");
  ASSERT_EQ(t->recCount(), 1u);
  t->goTop();
  // The single row holds 16777215, which NUMCOLOR2RGB turns into white, as the background.
  // FOREGRAUND holds 0, which is black.
  EXPECT_EQ(t->getNumber("BACKGROUND"), 16777215);
  EXPECT_EQ(t->getNumber("FOREGRAUND"), 0);
}

}  // namespace
}  // namespace postkeep::core
