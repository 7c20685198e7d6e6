// The editors' tables in trouble: held by another process when a window
// opens, a file that refuses writes on Save, Delete and New, a full disk,
// a read-only file. Every time: a clear message, the file as it was, and
// the window either not open or still usable.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "core/core_support.h"
#include "core/net.h"
#include "core/settings.h"
#include "editors/controls.h"
#include "editors_support.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

namespace fs = std::filesystem;
using test::control;
using test::press;
using test::Desk;

// One editor window: the menu action that opens it, its window name, its table, and the work area
// that must stay empty when opening fails.
struct WindowCase {
  const char* menu;
  const char* window;
  const char* file;
  int area;
};

// Names a parameter by its window in googletest's messages.
void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.window; }

const WindowCase kWindows[] = {
    {"Menu_PHPBB", "EDIT_PHPBB", "FORUMDIR.DBF", 99},
    {"Menu_HTMLSIGN", "EDIT_HTMLSIGN", "HTMLSIGN.DBF", 98},
    {"Menu_AUTOR", "EDIT_USER", "NOTUSER.DBF", 97},
    {"Menu_COLOR", "COLOR_SETUP", "COLOR.DBF", 5},
};

class HeldTableTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(HeldTableTest, TheWindowDoesNotOpenAfterTheThirtyAttempts) {
  const WindowCase& c = GetParam();
  Desk desk;
  int waits = 0;
  // The wait between attempts becomes a counter, so all kNetAttempts attempts run at once and can
  // be counted.
  core::setNetWait([&waits] { ++waits; });  // the attempts, without their tenths of a second
  const fs::path file = desk.folder().path() / c.file;
  const std::string bytes = ui::test::readFile(file);
  // Another process holds the table while other lives, so every attempt to open it fails.
  core::test::HeldByOtherProcess other(file);
  ASSERT_TRUE(other.holding());

  ui::test::BoxWatcher boxes;
  EXPECT_FALSE(desk.edit(c.menu, c.window, [](QWidget&) {}));
  EXPECT_EQ(core::netLastAttempts(), core::kNetAttempts);
  EXPECT_EQ(waits, core::kNetAttempts);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error open DBF"));
  EXPECT_EQ(boxes.boxes[0].title, QString::fromLatin1(c.file));
  // After the failure the work area stays empty, area 1 is selected again and deleted records are
  // hidden again.
  EXPECT_EQ(xbase::workAreas().at(c.area), nullptr);
  EXPECT_EQ(xbase::workAreas().selected(), 1);
  EXPECT_TRUE(xbase::hideDeleted());
  // The failed opening leaves the file byte for byte as it was.
  EXPECT_EQ(ui::test::readFile(file), bytes);
}

TEST_P(HeldTableTest, AMissingTableIsReportedWithoutAnAttempt) {
  const WindowCase& c = GetParam();
  Desk desk;
  int waits = 0;
  core::setNetWait([&waits] { ++waits; });
  fs::remove(desk.folder().path() / c.file);
  ui::test::BoxWatcher boxes;
  EXPECT_FALSE(desk.edit(c.menu, c.window, [](QWidget&) {}));
  // A table that is not there is reported at once: no waits, a "not found" box, then the usual
  // open error, and no file is created.
  EXPECT_EQ(waits, 0);
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, QString::fromLatin1(c.file) + QStringLiteral(" not found"));
  EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Error open DBF"));
  EXPECT_EQ(boxes.boxes[1].title, QString::fromLatin1(c.file));
  EXPECT_FALSE(fs::exists(desk.folder().path() / c.file));
}

INSTANTIATE_TEST_SUITE_P(Windows, HeldTableTest, ::testing::ValuesIn(kWindows),
                         [](const ::testing::TestParamInfo<WindowCase>& info) {
                           // Test names drop the EDIT_ prefix: EDIT_PHPBB gives PHPBB, while
                           // COLOR_SETUP keeps its whole name.
                           return std::string(info.param.window).substr(info.param.window[0] == 'E' ? 5 : 0);
                         });

// While it lives, no file of this process can be written at or beyond
// `bytes` (the write fails with EFBIG, as on a file that cannot grow).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ is ignored so a write past the limit fails with EFBIG instead of ending the process;
    // the hard limit stays as it was.
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit{bytes, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    // The limit is lifted before the previous handler comes back, so no write can raise the signal
    // under it.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
};

// The length of a table's header: the offset of its first record.
rlim_t headerLength(const std::string& bytes) {
  // Bytes 8 and 9 hold the length low byte first: 0x41 then 0x02 give 0x0241, 577.
  return static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
}

bool refusedWriteReported(const ui::test::BoxWatcher& boxes, const char* file) {
  // The text starts with the message and a newline before its reason, and the title is the table's
  // file name.
  for (const ui::test::Box& b : boxes.boxes)
    if (b.text.startsWith(QStringLiteral("Error write DBF\n")) && b.title == QLatin1String(file)) return true;
  return false;
}

struct RefusedCase {
  const char* what;
  std::function<void(QWidget&)> act;          // the change the file refuses
  std::function<void(test::TableRow&)> done;  // what it does to record 1 once the file takes it
  int added;                                  // records it adds
};

const RefusedCase kRefused[] = {
    {"Save",
     [](QWidget& w) {
       control<FieldBox>(w, "Text_FORUMNAME")->setText(QStringLiteral("Kept in the box"));
       press(w, "Button_Save");
     },
     [](test::TableRow& r) { r.values[0] = "Kept in the box"; }, 0},
    {"Delete", [](QWidget& w) { press(w, "Button_Del"); }, [](test::TableRow& r) { r.deleted = true; }, 0},
    {"New", [](QWidget& w) { press(w, "Button_New"); }, [](test::TableRow&) {}, 1},
};

TEST(RefusedWrite, TheRecordStaysAsItWasAndTheEditorUsable) {
  const std::vector<const char*> fields = {"FORUMNAME", "LOCALPATH"};
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.what);
    Desk desk;
    const fs::path file = desk.folder().path() / "FORUMDIR.DBF";
    const std::vector<test::TableRow> before = test::tableRows("FORUMDIR.DBF", fields);
    const std::string bytes = ui::test::readFile(file);
    EXPECT_TRUE(desk.edit("Menu_PHPBB", "EDIT_PHPBB", [&](QWidget& w) {
      auto* list = control<QTableView>(w, "Browse_1");
      {
        ui::test::BoxWatcher boxes;
        // The limit is the header length, where the first record begins, so every record write
        // fails while it lives; it ends with this block, before the checks and the second attempt.
        FileSizeLimit limit(headerLength(bytes));
        c.act(w);
        EXPECT_TRUE(refusedWriteReported(boxes, "FORUMDIR.DBF")) << boxes.texts().join(" | ").toStdString();
      }
      // The refused change leaves the file byte for byte as it was and the window open with the
      // same rows.
      EXPECT_EQ(ui::test::readFile(file), bytes);
      EXPECT_TRUE(w.isVisible());
      EXPECT_EQ(list->model()->rowCount(), static_cast<int>(before.size()));
      // Record 1 is not drawn red: a refused Delete leaves no mark.
      EXPECT_NE(test::rowColours(list, 0, 0).background, QColor(255, 0, 0));
      // Save never loses what was typed: the box still holds it, and the
      // same button works once the file takes writes again.
      if (std::string(c.what) == "Save") {
        EXPECT_EQ(control<FieldBox>(w, "Text_FORUMNAME")->text(), QStringLiteral("Kept in the box"));
      }
      // Record 1 is selected again so the second attempt, with the file taking writes, acts on the
      // record done expects to change.
      list->setCurrentIndex(list->model()->index(0, 0));
      ui::test::settle();
      c.act(w);
      EXPECT_EQ(list->model()->rowCount(), static_cast<int>(before.size()) + c.added);
    }));
    std::vector<test::TableRow> expected = before;
    c.done(expected[0]);
    // New adds a blank record, read back as two empty fields.
    if (c.added) expected.push_back({{"", ""}, false});
    EXPECT_EQ(test::tableRows("FORUMDIR.DBF", fields), expected);
  }
}

TEST(RefusedWrite, TheColourSetupSaysSoAndStaysOpen) {
  Desk desk;
  const fs::path file = desk.folder().path() / "COLOR.DBF";
  const std::string bytes = ui::test::readFile(file);
  const core::Rgb before = core::settings().FGFONT;
  EXPECT_TRUE(desk.edit("Menu_COLOR", "COLOR_SETUP", [&](QWidget& w) {
    // Once saved, this makes FGFONT 255, 0, 0, as checked after the window closes.
    control<QLineEdit>(w, "Text_FOREGRAUND")->setText(QStringLiteral("255"));
    {
      ui::test::BoxWatcher boxes;
      FileSizeLimit limit(headerLength(bytes));
      control<QPushButton>(w, "BUTTON_OK")->click();
      ui::test::settle();
      EXPECT_TRUE(refusedWriteReported(boxes, "COLOR.DBF")) << boxes.texts().join(" | ").toStdString();
    }
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(ui::test::readFile(file), bytes);
    // The refused OK changes neither the file nor the settings and the window stays; the second
    // OK, without the limit, saves and closes it.
    EXPECT_EQ(core::settings().FGFONT, before);
    control<QPushButton>(w, "BUTTON_OK")->click();
    ui::test::settle();
    EXPECT_FALSE(w.isVisible());
  }));
  EXPECT_EQ(core::settings().FGFONT, (core::Rgb{255, 0, 0}));
}

// A small tmpfs at `folder`, unmounted at the end; mounted() is false where
// the test may not mount one.
class SmallDisk {
 public:
  SmallDisk(const fs::path& folder, const char* size) : folder_(folder) {
    fs::create_directories(folder);
    // mount needs privileges; where it fails, mounted_ stays false and the test skips.
    mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    // MNT_DETACH detaches the mount even while a file on it is still open.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Writes a file until the disk is full.
  void fill() {
    std::ofstream out(folder_ / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    // Each block is flushed so the write that no longer fits fails inside the loop, not later when
    // out closes.
    while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
    }
  }
  void free() { fs::remove(folder_ / "filler"); }

 private:
  fs::path folder_;
  bool mounted_ = false;
};

TEST(FullDisk, TheNewRecordIsRefusedAndTheEditorGoesOnOnceThereIsRoom) {
  Desk desk;
  SmallDisk disk(desk.folder().path() / "disk", "256k");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  // The forum list lives on the small disk, reached by its usual name.
  const fs::path table = desk.folder().path() / "disk" / "FORUMDIR.DBF";
  fs::copy_file(desk.folder().path() / "FORUMDIR.DBF", table);
  fs::remove(desk.folder().path() / "FORUMDIR.DBF");
  // The table moves onto the small disk and a symbolic link keeps its usual path, so the editor
  // and the helpers open it unchanged.
  fs::create_symlink(table, desk.folder().path() / "FORUMDIR.DBF");
  // Enough records that the next one needs a new page of the disk.
  const std::vector<const char*> fields = {"FORUMNAME"};
  // One record's length in bytes: 381.
  const size_t record = 1 + 40 + 80 + 250 + 10;
  // Appends while the next record would still end in the page holding the last byte now: at 3600
  // bytes, 3980/4096 and 3599/4096 are both 0, so another goes in; at 4000 bytes, 4380/4096 is 1
  // against 0 and the loop stops.
  while ((fs::file_size(table) + record - 1) / 4096 == (fs::file_size(table) - 1) / 4096)
    test::appendRows("FORUMDIR.DBF", fields, {{"Filler"}});
  const std::vector<test::TableRow> before = test::tableRows("FORUMDIR.DBF", fields);
  // The disk is filled only after the table has grown, so just the next record, which needs a new
  // page, finds no room.
  disk.fill();

  EXPECT_TRUE(desk.edit("Menu_PHPBB", "EDIT_PHPBB", [&](QWidget& w) {
    auto* list = control<QTableView>(w, "Browse_1");
    {
      ui::test::BoxWatcher boxes;
      press(w, "Button_New");
      EXPECT_TRUE(refusedWriteReported(boxes, "FORUMDIR.DBF")) << boxes.texts().join(" | ").toStdString();
      EXPECT_TRUE(boxes.texts().join(" ").contains(QStringLiteral("No space left on device")));
    }
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(before.size()));
    EXPECT_TRUE(w.isVisible());
    // Saving a record in place needs no room.
    control<FieldBox>(w, "Text_FORUMNAME")->setText(QStringLiteral("Renamed on a full disk"));
    // Saving in place rewrites bytes on pages the table already has.
    press(w, "Button_Save");
    // With the filler gone, New and Save succeed and the list grows by one.
    disk.free();
    press(w, "Button_New");
    control<FieldBox>(w, "Text_FORUMNAME")->setText(QStringLiteral("Added with room"));
    press(w, "Button_Save");
    EXPECT_EQ(list->model()->rowCount(), static_cast<int>(before.size()) + 1);
  }));
  std::vector<test::TableRow> expected = before;
  expected[0].values[0] = "Renamed on a full disk";
  expected.push_back({{"Added with room"}, false});
  EXPECT_EQ(test::tableRows("FORUMDIR.DBF", fields), expected);
}

TEST(ReadOnlyTable, TheEditorSaysSoAtOnceAndDoesNotOpen) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  Desk desk;
  int waits = 0;
  core::setNetWait([&waits] { ++waits; });
  const fs::path file = desk.folder().path() / "NOTUSER.DBF";
  // Read permission only, so opening fails at once: no attempts are waited for and a single box is
  // shown.
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  ui::test::BoxWatcher boxes;
  EXPECT_FALSE(desk.edit("Menu_AUTOR", "EDIT_USER", [](QWidget&) {}));
  EXPECT_EQ(waits, 0);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error open DBF"));
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("NOTUSER.DBF"));
}

}  // namespace
}  // namespace postkeep::editors
