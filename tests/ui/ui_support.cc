/*
 * Sets up and serves the window tests: a temporary program folder becomes the working directory,
 * test posts are written to and read back from the forum table, the forum list is rewritten, and
 * the main window is opened as a session. A BoxWatcher polls every 5 ms to record and answer
 * message boxes, and a UrlRecorder catches address opens. Tests build a ProgramFolder before
 * calling start() and pass its result to OpenWindow. settle() runs queued events after each window
 * action so the checks see their effects.
 */
#include "ui_support.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QTest>
#include <cctype>
#include <fstream>
#include <iterator>

#include "core/schemas.h"
#include "xbase/table.h"
#include "core/settings.h"
#include "fetch/download_view.h"
#include "fetch/forum_table.h"
#include "ui/hooks.h"
#include "ui/layout_scaling.h"
#include <QTableView>
#include "xbase/work_areas.h"

namespace postkeep::ui::test {

// mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer; a
// failure throws before the working directory changes.
ProgramFolder::ProgramFolder() : saved_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "postkeep-ui-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
  std::ofstream(path_ / "postkeep.ini") << "[Settings]\nCheckHost=\n";
}

// The tables are closed and the run finished while the folder is still current; the error_code
// overloads keep the destructor from throwing if restoring or removing fails.
ProgramFolder::~ProgramFolder() {
  xbase::workAreas().closeAll();
  core::finishRun();
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
  std::filesystem::remove_all(path_, ec);
}

core::StartResult ProgramFolder::start(const std::vector<std::string>& switches) {
  ::unsetenv("POSTKEEP_CHECKHOST");
  return core::startUp(switches, folder());
}

// For i = 5: topic 101, message 2, day 1+35%28 = 8, month 1+25%12 = 2 (date "20230208"), time
// "15:55:05", author index (1+0)%6 = 1 ("Bob"), topic "Re: Topic 101"; no code, since 5%3 != 0.
std::vector<Post> samplePosts(int count) {
  static const char* const kAuthors[] = {"ann", "Bob", "bobby", "Robert", "eve", "ob"};
  static const char* const kWords[] = {"kestrel", "Harbour", "DBF", "window", "KESTREL", "grid"};
  std::vector<Post> posts;
  for (int i = 0; i < count; ++i) {
    Post p;
    p.topicNo = 100 + i / 4;
    p.noOfMsg = i % 4 + 1;
    const int day = 1 + (i * 7) % 28;
    const int month = 1 + (i * 5) % 12;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "2023%02d%02d", month, day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", (i * 3) % 24, (i * 11) % 60, (i * 13) % 60);
    p.date = date;
    p.time = time;
    // The author changes every three posts and shifts one more place every eighteen.
    p.author = kAuthors[(i / 3 + i / 18) % 6];
    p.topic = (i % 4 ? "Re: Topic " : "Topic ") + std::to_string(p.topicNo);
    p.link = "https://forum.example.org/viewtopic.php?f=2&t=" + std::to_string(p.topicNo);
    p.body = "Post " + std::to_string(i) + " about " + kWords[i % 6] + ".\r\nSecond line, see www.example.org/" +
             std::to_string(i) + " or write to someone@example.org.";
    if (i % 3 == 0) p.code = "FUNCTION Main()\r\n   ? \"" + std::string(kWords[(i + 1) % 6]) + "\"\r\nRETURN NIL";
    if (i % 5 == 0) p.info2 = "Have Attachment";
    if (i % 7 == 0) p.info1 = "Have Image";
    p.like = i % 10;
    posts.push_back(p);
  }
  return posts;
}

void appendPosts(const std::vector<Post>& posts) {
  xbase::Table* t = fetch::forumTable();
  ASSERT_NE(t, nullptr);
  for (const Post& p : posts) {
    // ASSERT_TRUE in a void function returns at once, so a failed append leaves the posts before
    // it committed and skips the rest.
    ASSERT_TRUE(t->appendBlank());
    t->setNumber("TOPICNO", static_cast<double>(p.topicNo));
    t->setNumber("NOOFMSG", static_cast<double>(p.noOfMsg));
    t->setDate("TDATE", xbase::Date::fromDtos(p.date));
    t->setString("TTIME", p.time);
    t->setString("AUTHOR", p.author);
    t->setString("TOPIC", p.topic);
    t->setString("LINK", p.link);
    t->setString("CODE", p.code);
    t->setString("BODY", p.body);
    t->setString("INFO1", p.info1);
    t->setString("INFO2", p.info2);
    t->setNumber("LIKE", static_cast<double>(p.like));
    t->setNumber("CODLINES", static_cast<double>(p.codLines));
    t->commit();
  }
  // Locks are released after all posts are written, and the table is left on the last record.
  t->unlockAll();
  t->goBottom();
}

Post readPost() {
  xbase::Table* t = fetch::forumTable();
  Post p;
  p.topicNo = static_cast<int64_t>(t->getNumber("TOPICNO"));
  p.noOfMsg = static_cast<int64_t>(t->getNumber("NOOFMSG"));
  p.date = t->getDate("TDATE").dtos();
  p.time = t->getString("TTIME");
  p.author = t->getString("AUTHOR");
  p.topic = t->getString("TOPIC");
  p.link = t->getString("LINK");
  p.code = t->getString("CODE");
  p.body = t->getString("BODY");
  p.info1 = t->getString("INFO1");
  p.info2 = t->getString("INFO2");
  p.like = static_cast<int64_t>(t->getNumber("LIKE"));
  p.codLines = static_cast<int64_t>(t->getNumber("CODLINES"));
  return p;
}

std::vector<Row> allRecords() {
  xbase::Table* t = fetch::forumTable();
  std::vector<Row> rows;
  if (!t) return rows;
  // The record pointer is put back only when it named an existing record, so an empty table, or
  // one with no position, stays where the loop left it.
  const uint32_t saved = t->recNo();
  for (uint32_t r = 1; r <= t->recCount(); ++r) {
    t->goTo(r);
    rows.push_back({r, readPost(), t->deleted()});
  }
  if (saved >= 1 && saved <= t->recCount()) t->goTo(saved);
  return rows;
}

void writeForumList(const std::vector<ForumEntry>& rows) {
  const std::filesystem::path home = std::filesystem::current_path();
  // Any old forum list is removed first, so only these rows are in the new file.
  std::filesystem::remove(home / core::kForumDirDbf);
  xbase::Table::create(home / core::kForumDirDbf, core::forumDirFields());
  auto table = xbase::Table::open(home / core::kForumDirDbf, xbase::OpenMode::Exclusive);
  for (const ForumEntry& row : rows) {
    const std::filesystem::path folder = row.folder.empty() ? home : home / row.folder;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(table->appendBlank());
    table->setString("FORUMNAME", row.name);
    // LOCALPATH always ends with a slash; every row gets the same loopback forum address and
    // thread sign.
    table->setString("LOCALPATH", folder.string() + "/");
    table->setString("FORUMURL", "http://127.0.0.1:9/viewtopic.php");
    table->setString("THREADSIGN", "?&t=");
    // Deleted rows are still written and committed, only marked deleted.
    if (row.deleted) table->deleteRecord();
    table->commit();
  }
  table->close();
}

BoxWatcher::BoxWatcher() {
  connect(&timer_, &QTimer::timeout, this, &BoxWatcher::poll);
  timer_.start(5);
}

BoxWatcher::~BoxWatcher() { timer_.stop(); }

QStringList BoxWatcher::texts() const {
  QStringList out;
  for (const Box& b : boxes) out << b.text;
  return out;
}

// The "answered" property keeps a box still open at the next 5 ms poll from being recorded or
// answered twice.
void BoxWatcher::poll() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
    box->setProperty("answered", true);
    boxes.push_back({box->windowTitle(), box->text()});
    // A box that has a Yes button counts as a question and gets Yes or No; any other box gets OK.
    const bool question = box->standardButtons() & QMessageBox::Yes;
    box->done(question ? (yes ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Ok);
  }
}

UrlRecorder::UrlRecorder() {
  // The handler slot is named "open", and this list also takes the "file" scheme.
  for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
}

UrlRecorder::~UrlRecorder() {
  for (const char* scheme : {"http", "https", "ftp", "mailto", "file"})
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void UrlRecorder::open(const QUrl& url) { opened << url; }

// Layout and hooks are reset before the session is made; the toolbar divisor is expected to be 14
// after /T and 0 otherwise.
OpenWindow::OpenWindow(const core::StartResult& started, bool toolbar) {
  resetLayout();
  resetHooks();
  EXPECT_EQ(core::settings().toolbarDivisor, toolbar ? 14 : 0);
  session = std::make_unique<Session>(started);
  window = &session->window();
  session->open();
  QApplication::setActiveWindow(window);
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  settle();
}

void OpenWindow::key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QApplication::setActiveWindow(window);
  QTest::keyClick(window, key, modifiers);
  settle();
}

// The session is destroyed first, and settle then runs the deferred deletions it posted.
OpenWindow::~OpenWindow() {
  session.reset();
  settle();
}

// Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
std::string unixLines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void selectRow(MainWindow& window, int row) {
  window.browse()->setCurrentIndex(window.browse()->model()->index(row, 0));
  settle();
}

void settle() {
  // Three rounds, since handling events can post new ones; deferred deletions are sent in each
  // round so closed widgets are gone afterwards.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

}  // namespace postkeep::ui::test
