// The forum list editor: keyboard-only use, the folder picker, the forum
// list as postkeep-cli lists it afterwards, folders typed by hand, and the
// forum switch of the main window while editors are open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <filesystem>

#include "core/settings.h"
#include "editors/controls.h"
#include "editors/forum_editor.h"
#include "editors_support.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

using test::control;
using test::press;
using test::Desk;
using test::TableRow;

// The column order of the lines the command line prints, as the expected output in
// TheEditedListIsWhatTheCommandLineListsAfterwards shows.
const std::vector<const char*> kFields = {"FORUMNAME", "LOCALPATH", "FORUMURL", "THREADSIGN"};

// Opens the table exclusively, so it is called only outside an editor's script.
std::vector<TableRow> forumList() { return test::tableRows("FORUMDIR.DBF", kFields); }

void editForums(Desk& desk, const std::function<void(QWidget&)>& script) {
  EXPECT_TRUE(desk.edit("Menu_PHPBB", "EDIT_PHPBB", script));
}

// Values go to the boxes by position (name, folder, URL, thread sign); fewer than four leave the
// later boxes as they are, and at most four may be given.
void fill(QWidget& w, const std::vector<std::string>& values) {
  const char* boxes[] = {"Text_FORUMNAME", "Text_LOCALPATH", "Text_FORUMURL", "Text_SIGN"};
  for (size_t i = 0; i < values.size(); ++i) control<FieldBox>(w, boxes[i])->setText(QString::fromStdString(values[i]));
}

// Switches the main window to the forum at this position of its selector.
void switchTo(Desk& desk, int position) {
  auto* combo = desk.window().findChild<QComboBox*>(QStringLiteral("Combo_PhpBB"));
  ASSERT_NE(combo, nullptr);
  // Positions count from 1, the selector's indexes from 0; the switch itself is then run by
  // calling DOCHANGEFORUM.
  combo->setCurrentIndex(position - 1);
  desk.window().DOCHANGEFORUM();
  ui::test::settle();
}

TEST(ForumEditor, WorksFromTheKeyboardAlone) {
  Desk desk;
  const std::vector<TableRow> before = forumList();
  editForums(desk, [&](QWidget& w) {
    // The tab chain: the list, the buttons, then the boxes in their order.
    QStringList chain{test::focusName()};
    // Nine presses give ten names, the last back on Browse_1, so the chain is checked to close on
    // itself.
    for (int i = 0; i < 9; ++i) {
      test::keys(w, Qt::Key_Tab);
      chain << test::focusName();
    }
    EXPECT_EQ(chain, (QStringList{"Browse_1", "Button_New", "Button_Save", "Button_Del", "Text_FORUMNAME",
                                  "Text_SIGN", "Button_PATH", "Text_LOCALPATH", "Text_FORUMURL", "Browse_1"}));

    // Down moves to the second record, so the list needs at least two forums and the boxes show
    // before[1].
    test::keys(w, Qt::Key_Down);
    EXPECT_EQ(control<FieldBox>(w, "Text_FORUMNAME")->text().toStdString(), before[1].values[0]);
    test::keys(w, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(test::focusName(), "Text_FORUMNAME");
    // Ctrl+A selects what New left in the name box so the typed name replaces it; the other boxes
    // keep the second record's values, which is why the stored row is before[1] with only its name
    // changed.
    test::keys(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Typed Forum"));
    test::keys(w, Qt::Key_S, Qt::AltModifier);
    auto* list = control<QTableView>(w, "Browse_1");
    ASSERT_EQ(list->model()->rowCount(), static_cast<int>(before.size()) + 1);
    // Alt+D marks the new record, the last row at index before.size(), which the list draws red,
    // and hands the focus back to the list.
    test::keys(w, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(test::rowColours(list, static_cast<int>(before.size()), 0).background, QColor(255, 0, 0));
    EXPECT_EQ(test::focusName(), "Browse_1");
    test::keys(w, Qt::Key_Return);  // on the list: nothing
    // Three tabs from the list reach Button_Del, following the chain checked above.
    test::keys(w, Qt::Key_Tab);
    test::keys(w, Qt::Key_Tab);
    test::keys(w, Qt::Key_Tab);
    EXPECT_EQ(test::focusName(), "Button_Del");
    test::keys(w, Qt::Key_Return);  // a focused button takes Enter
    // Delete pressed again on the same record takes the mark away, so the record is stored
    // undeleted.
    EXPECT_NE(test::rowColours(list, static_cast<int>(before.size()), 0).background, QColor(255, 0, 0));
    test::keys(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  });
  const std::vector<TableRow> after = forumList();
  ASSERT_EQ(after.size(), before.size() + 1);
  TableRow typed = before[1];
  typed.values[0] = "Typed Forum";
  EXPECT_EQ(after.back(), typed);
}

struct PickerCase {
  const char* what;
  std::function<std::string(const std::filesystem::path&)> choose;  // the folder chosen; empty: cancel
  std::function<std::string(const std::filesystem::path&)> shown;   // Text_LOCALPATH afterwards
  bool refused = false;                                              // a box says the folder does not fit
};

// Folders whose paths do not fit the 80 bytes of LOCALPATH: one inside the
// program folder, one beside it.
const std::string kLongName(70, 'k');
std::filesystem::path besideHome(const std::filesystem::path& home) {
  // A sibling named after the program folder with a dash and the long name, so it lies outside it
  // and its full path is longer still.
  return home.parent_path() / (home.filename().string() + "-" + kLongName);
}

const PickerCase kPicks[] = {
    {"a folder gets one separator appended", [](const auto& home) { return (home / "forums").string(); },
     [](const auto& home) { return (home / "forums").string() + "/"; }},
    {"the root keeps its own separator", [](const auto&) { return std::string("/"); },
     [](const auto&) { return std::string("/"); }},
    {"cancelling leaves the box as it was", [](const auto&) { return std::string(); },
     [](const auto&) { return std::string("typed by hand"); }},
    {"a long folder inside the program folder is kept relative to it",
     [](const auto& home) { return (home / kLongName).string(); }, [](const auto&) { return kLongName + "/"; }},
    {"a long folder elsewhere is refused, never cut", [](const auto& home) { return besideHome(home).string(); },
     [](const auto&) { return std::string("typed by hand"); }, true},
};

TEST(ForumEditor, TheFolderPickerFillsTheFolderBoxOnly) {
  for (const PickerCase& c : kPicks) {
    SCOPED_TRACE(c.what);
    // A fresh Desk for each case, so the table, the settings and the picker's start folder begin
    // anew.
    Desk desk;
    const std::filesystem::path home = desk.folder().path();
    std::filesystem::create_directories(home / "forums");
    std::filesystem::create_directories(home / kLongName);
    std::filesystem::create_directories(besideHome(home));
    const std::vector<TableRow> before = forumList();
    ui::test::BoxWatcher boxes;
    QString startedIn;
    // Set up before the editor opens: the picker runs its own loop inside the button click, and
    // this object's timer answers it there.
    test::DialogAnswer answer("FolderPicker", [&](QWidget& w) {
      auto* dialog = qobject_cast<QFileDialog*>(&w);
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("local Forum Database Folder"));
      startedIn = dialog->directory().absolutePath();
      const std::string chosen = c.choose(home);
      if (chosen.empty()) {
        dialog->reject();
        return;
      }
      dialog->setDirectory(QString::fromStdString(chosen));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the folder
    });
    editForums(desk, [&](QWidget& w) {
      // Filled first so the cases that cancel or are refused can show the box untouched.
      control<FieldBox>(w, "Text_LOCALPATH")->setText(QStringLiteral("typed by hand"));
      control<QPushButton>(w, "Button_PATH")->click();
      ui::test::settle();
      EXPECT_EQ(answer.answered, 1);
      EXPECT_EQ(control<FieldBox>(w, "Text_LOCALPATH")->text().toStdString(), c.shown(home));
    });
    // The picker starts in the working forum's folder; the table changes
    // only with Save.
    EXPECT_EQ(startedIn.toStdString() + "/", core::settings().CWORKPATH);
    EXPECT_EQ(forumList(), before);
    // Exactly one message box for the refused folder, none for any other case; the texts are
    // printed on failure.
    EXPECT_EQ(boxes.boxes.size(), c.refused ? 1u : 0u) << boxes.texts().join(" | ").toStdString();
    if (c.refused && !boxes.boxes.empty()) {
      EXPECT_TRUE(boxes.boxes.front().text.contains(QStringLiteral("does not fit")))
          << boxes.boxes.front().text.toStdString();
    }
    std::filesystem::remove_all(besideHome(home));
  }
}

TEST(ForumEditor, ThePickerKeepsItsFirstStartFolderAndRefusesAFolderThatIsNotThere) {
  Desk desk;
  const std::string first = core::settings().CWORKPATH;
  std::vector<QString> startedIn;
  bool stayedOpen = false;
  ui::test::BoxWatcher boxes;
  test::DialogAnswer answer("FolderPicker", [&](QWidget& w) {
    auto* dialog = qobject_cast<QFileDialog*>(&w);
    startedIn.push_back(dialog->directory().absolutePath());
    // The first picker is only rejected; the second gets a name that is no folder before it is
    // rejected too, so both clicks return.
    if (startedIn.size() == 2) {
      // A typed name that is no folder: a warning, and the dialog stays.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(name, nullptr);
      name->setText(QStringLiteral("no such folder"));
      static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the folder
      stayedOpen = dialog->isVisible();
    }
    dialog->reject();
  });
  editForums(desk, [&](QWidget& w) {
    control<QPushButton>(w, "Button_PATH")->click();
    ui::test::settle();
    // CWORKPATH moves between the clicks; the second picker starting where the first did shows the
    // start folder is kept from the first use.
    core::settings().CWORKPATH = desk.folder().folder() + "elsewhere/";
    control<QPushButton>(w, "Button_PATH")->click();
    ui::test::settle();
  });
  ASSERT_EQ(startedIn.size(), 2u);
  EXPECT_EQ(startedIn[0].toStdString() + "/", first);
  EXPECT_EQ(startedIn[1], startedIn[0]);
  EXPECT_EQ(pickerStartFolder(), first);
  EXPECT_TRUE(stayedOpen);
  EXPECT_FALSE(boxes.boxes.empty());
}

TEST(ForumEditor, TheEditedListIsWhatTheCommandLineListsAfterwards) {
  Desk desk;
  const std::string home = desk.folder().folder();
  const std::vector<TableRow> before = forumList();
  editForums(desk, [&](QWidget& w) {
    // No New is pressed first, so this overwrites the record the editor opened on, record 1.
    fill(w, {"Kestrel Board", home + "kestrel/", "https://kestrel.example.org/forum/viewtopic.php", "?t="});
    press(w, "Button_Save");
    auto* list = control<QTableView>(w, "Browse_1");
    list->setFocus();
    // Down then Delete marks record 2, which the command line leaves out; New then appends Falcon
    // Forum at the end.
    test::keys(w, Qt::Key_Down);
    press(w, "Button_Del");
    press(w, "Button_New");
    fill(w, {"Falcon Forum", home + "falcon/", "http://127.0.0.1:9/viewtopic.php", "?&t="});
    press(w, "Button_Save");

    // Meanwhile the table is the editor's: the command line cannot read it.
    const std::string held = test::runCommand(std::string(POSTKEEP_CLI_PROGRAM) + " --home " + home + " forums 2>&1");
    EXPECT_NE(held.find("the forum list cannot be read"), std::string::npos) << held;
  });
  const std::string listed = test::runCommand(std::string(POSTKEEP_CLI_PROGRAM) + " --home " + home + " forums");
  auto line = [](const TableRow& r) {
    return r.values[0] + "\t" + r.values[1] + "\t" + r.values[2] + "\t" + r.values[3] + "\n";
  };
  // Record 1 renamed, record 2 left out as deleted, records 3 and 4 as they were, then the
  // appended record, each as tab-separated fields ending in a newline.
  EXPECT_EQ(listed, "Kestrel Board\t" + home + "kestrel/\thttps://kestrel.example.org/forum/viewtopic.php\t?t=\n" +
                        line(before[2]) + line(before[3]) + "Falcon Forum\t" + home +
                        "falcon/\thttp://127.0.0.1:9/viewtopic.php\t?&t=\n");
}

struct TypedFolderCase {
  const char* what;
  std::string folder;  // below the program folder, as typed
  bool exists;
};

TEST(ForumEditor, AFolderTypedByHandIsStoredAsTypedAndTheSwitchCopesWithIt) {
  const TypedFolderCase cases[] = {
      {"an existing folder without its separator", "plain", true},
      {"a folder that does not exist", "missing/", false},
  };
  for (const TypedFolderCase& c : cases) {
    SCOPED_TRACE(c.what);
    Desk desk;
    // folder() ends with a separator, so this names a folder directly below the program folder.
    const std::string typed = desk.folder().folder() + c.folder;
    if (c.exists) std::filesystem::create_directories(typed);
    editForums(desk, [&](QWidget& w) {
      // Only name and folder are set; the editor opens on record 1, so the first row holds the
      // folder afterwards.
      fill(w, {"Typed", typed});
      press(w, "Button_Save");
    });
    EXPECT_EQ(forumList().front().values[1], typed);

    ui::test::BoxWatcher boxes;
    switchTo(desk, 1);
    // The switch appends a separator only to a folder that exists: .../plain becomes .../plain/,
    // while .../missing/ stays as typed.
    const std::string folder = c.exists ? typed + "/" : typed;
    EXPECT_EQ(core::settings().CWORKPATH, folder);
    if (c.exists) {
      EXPECT_TRUE(boxes.boxes.empty()) << boxes.texts().join(" | ").toStdString();
      EXPECT_NE(desk.window().postTable(), nullptr);
      EXPECT_TRUE(std::filesystem::exists(folder + "FORUM.DBF"));
    } else {
      bool reported = false;
      for (const ui::test::Box& b : boxes.boxes)
        reported |= b.text == QStringLiteral("Error open DBF\r\nNo such file or directory") &&
                    b.title.toStdString() == folder + "FORUM.DBF";
      EXPECT_TRUE(reported) << boxes.texts().join(" | ").toStdString();
      EXPECT_EQ(desk.window().postTable(), nullptr);
    }
  }
}

TEST(ForumEditor, AForumSwitchWhileTheEditorIsOpenCannotReadTheListAndTheEditorGoesOn) {
  Desk desk;
  const std::string path = core::settings().CWORKPATH;
  editForums(desk, [&](QWidget& w) {
    {
      ui::test::BoxWatcher boxes;
      // The open editor holds FORUMDIR.DBF, so the switch cannot read the forum list.
      switchTo(desk, 2);
      ASSERT_FALSE(boxes.boxes.empty());
      // The message and, on its next line, why the list could not be opened.
      EXPECT_TRUE(boxes.boxes.front().text.startsWith(QStringLiteral("Error open DBF\r\n")))
          << boxes.boxes.front().text.toStdString();
      EXPECT_EQ(boxes.boxes.front().title, QStringLiteral("FORUMDIR.DBF"));
    }
    // The folder stays as it was; the post table is open again.
    EXPECT_EQ(core::settings().CWORKPATH, path);
    EXPECT_NE(desk.window().postTable(), nullptr);
    // The editor goes on after the failed switch: this save into record 1 reaches the table once
    // the window closes.
    fill(w, {"Still Editing"});
    press(w, "Button_Save");
  });
  EXPECT_EQ(forumList().front().values[0], "Still Editing");
}

TEST(ForumEditor, DeletedForumsStayHiddenFromTheSwitchWhileAnotherEditorIsOpen) {
  Desk desk;
  // Beta's third value marks it deleted, so it is in the table but left out when FILLCOMBOFORUM
  // refills the selector.
  ui::test::writeForumList({{"Alpha", "alpha"}, {"Beta", "beta", true}, {"Gamma", "gamma"}});
  desk.window().FILLCOMBOFORUM("Alpha");
  ui::test::settle();
  EXPECT_TRUE(desk.edit("Menu_HTMLSIGN", "EDIT_HTMLSIGN", [&](QWidget&) {
    // With Beta hidden, position 2 is Gamma, whose folder the switch takes while the signature
    // editor is open.
    switchTo(desk, 2);
    EXPECT_EQ(core::settings().CWORKPATH, desk.folder().folder() + "gamma/");
  }));
}

}  // namespace
}  // namespace postkeep::editors
