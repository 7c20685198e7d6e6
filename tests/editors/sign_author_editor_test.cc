// What the sign table and the ignored authors edited here do elsewhere: the
// body cleaning with a new pair, the sign list without marked pairs, bytes
// that are no UTF-8, and ignored authors hiding their posts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <filesystem>
#include <set>

#include "core/settings.h"
#include "editors/controls.h"
#include "editors_support.h"
#include "fetch/forum_table.h"
#include "fetch/sign_table.h"
#include "ui/dialog_support.h"
#include "ui/filter_dialog.h"
#include "xbase/table.h"

namespace postkeep::editors {
namespace {

using test::control;
using test::press;
using test::Desk;

void setBoxes(QWidget& w, const std::vector<std::pair<const char*, std::string>>& values) {
  for (const auto& [name, value] : values) control<FieldBox>(w, name)->setText(QString::fromStdString(value));
}

// Selects a row of the record list as the user would.
void selectRow(QWidget& w, int row) {
  auto* list = control<QTableView>(w, "Browse_1");
  list->setCurrentIndex(list->model()->index(row, 0));
  ui::test::settle();
}

std::vector<std::string> bodies() {
  std::vector<std::string> out;
  for (const ui::test::Row& row : ui::test::allRecords()) out.push_back(row.post.body);
  return out;
}

TEST(SignEditor, ANewPairCountsFromTheNextCleaningRunOn) {
  Desk desk;
  std::vector<ui::test::Post> posts = ui::test::samplePosts(6);
  for (ui::test::Post& p : posts) p.body = "A [kestrel] hovers over " + p.body;
  ui::test::appendPosts(posts);

  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& w) {
    press(w, "Button_New");
    setBoxes(w, {{"Text_HTMLSIGN", "[kestrel]"}, {"Text_CHANGETO", "Falco tinnunculus"}});
    press(w, "Button_Save");
    // The table is the editor's: a cleaning run meanwhile cannot load it.
    ui::test::BoxWatcher boxes;
    desk.window().cleanBodies();
    ui::test::settle();
    bool reported = false;
    for (const ui::test::Box& b : boxes.boxes)
      reported |= b.text == QStringLiteral("Error open DBF") &&
                  b.title.toStdString() == desk.folder().folder() + "HTMLSIGN.DBF";
    EXPECT_TRUE(reported) << boxes.texts().join(" | ").toStdString();
  }));
  // The next cleaning run loads the list with the new pair.
  desk.window().cleanBodies();
  ui::test::settle();
  for (const std::string& body : bodies()) {
    EXPECT_NE(body.find("A Falco tinnunculus hovers over"), std::string::npos) << body;
    EXPECT_EQ(body.find("[kestrel]"), std::string::npos) << body;
  }
}

TEST(SignEditor, SavingDoesNotReloadTheSignListInMemory) {
  Desk desk;
  fetch::DOFILLHTMLSIGN();
  const std::vector<core::SignPair> loaded = core::settings().AHTMLSIGN;
  ASSERT_EQ(loaded.size(), 115u);
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& w) {
    press(w, "Button_New");
    setBoxes(w, {{"Text_HTMLSIGN", "[kestrel]"}, {"Text_CHANGETO", "Falco"}});
    press(w, "Button_Save");
  }));
  EXPECT_EQ(core::settings().AHTMLSIGN, loaded);
  fetch::DOFILLHTMLSIGN();
  ASSERT_EQ(core::settings().AHTMLSIGN.size(), 116u);
}

TEST(SignEditor, AMarkedPairIsLeftOutWhenTheListIsLoadedAgain) {
  Desk desk;
  const int ampersand = 111;  // pair 112: "&amp;" becomes "&"
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& w) {
    selectRow(w, ampersand);
    EXPECT_EQ(control<FieldBox>(w, "Text_HTMLSIGN")->text(), QStringLiteral("&amp;"));
    press(w, "Button_Del");
    EXPECT_EQ(test::rowColours(control<QTableView>(w, "Browse_1"), ampersand, 1).background, QColor(255, 0, 0));
  }));
  fetch::DOFILLHTMLSIGN();
  const auto& signs = core::settings().AHTMLSIGN;
  EXPECT_EQ(signs.size(), 114u);
  EXPECT_TRUE(std::none_of(signs.begin(), signs.end(),
                           [](const core::SignPair& p) { return p.first.rfind("&amp; ", 0) == 0; }));
}

TEST(SignEditor, BytesThatAreNoUtf8SurviveASaveOfTheOtherField) {
  Desk desk;
  // Tables made by older versions hold pair 93 with the DOS code page's "ä".
  const int german = 92;
  const std::string sign = std::string("Alles ausw\x84hlen");
  {
    auto table = xbase::Table::open(std::filesystem::current_path() / "HTMLSIGN.DBF", xbase::OpenMode::Exclusive);
    table->goTo(german + 1);
    table->setString("HTMLSIGN", sign);
    table->commit();
  }
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget& w) {
    selectRow(w, german);
    setBoxes(w, {{"Text_CHANGETO", "select all"}});
    press(w, "Button_Save");
  }));
  const std::vector<test::TableRow> rows = test::tableRows("HTMLSIGN.DBF", {"HTMLSIGN", "CHANGETO"});
  EXPECT_EQ(rows[german].values, (std::vector<std::string>{sign, "select all"}));
}

TEST(AuthorEditor, AnIgnoredAuthorsPostsAreHiddenByTheAuthorFilter) {
  Desk desk;
  ui::test::appendPosts(ui::test::samplePosts(36));
  const std::string forum = core::settings().CWORKPHPBB;
  EXPECT_TRUE(desk.edit("Menu_AUTOR", "EDIT_USER", [&](QWidget& w) {
    press(w, "Button_New");
    setBoxes(w, {{"Text_PHPFORUM", forum}, {"Text_USERNAME", "eve"}});
    press(w, "Button_Save");
    // New keeps the forum: only the name changes for the next author.
    press(w, "Button_New");
    setBoxes(w, {{"Text_USERNAME", "Robert"}});
    press(w, "Button_Save");
    press(w, "Button_New");
    setBoxes(w, {{"Text_USERNAME", "ann"}});
    press(w, "Button_Save");
    press(w, "Button_Del");  // marked: no longer ignored
    press(w, "Button_New");
    setBoxes(w, {{"Text_PHPFORUM", "Another Forum"}, {"Text_USERNAME", "Bob"}});
    press(w, "Button_Save");
  }));
  // F9 in the filter dialog fills the author list from the table and ticks
  // "&Not User"; Go sets the filter.
  QString authors;
  ui::test::whenShown(QStringLiteral("FilterFor"), [&](QWidget* dialog) {
    ui::test::keyTo(dialog, Qt::Key_F9);
    authors = dialog->findChild<QLineEdit*>(QStringLiteral("Text_Author"))->text();
    EXPECT_TRUE(dialog->findChild<QCheckBox*>(QStringLiteral("NotUser"))->isChecked());
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Button_NewFilter")), Qt::LeftButton);
  });
  ui::FilterDialog::DOSETFILTERTO(desk.window(), 2);
  ui::test::dropPendingSteps();
  EXPECT_EQ(authors, QStringLiteral("eve|Robert|"));
  EXPECT_TRUE(core::settings().LNOTUSER);
  // Hidden: every author whose name occurs in the list, so "ob" (inside
  // "Robert") too; "ann" is marked and "Bob" belongs to another forum.
  std::set<std::string> shown;
  xbase::Table* posts = fetch::forumTable();
  for (posts->goTop(); !posts->eof(); posts->skip()) shown.insert(posts->getString("AUTHOR"));
  EXPECT_EQ(shown, (std::set<std::string>{"Bob", "ann", "bobby"}));
}

}  // namespace
}  // namespace postkeep::editors
