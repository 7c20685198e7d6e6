// Helpers of the window tests: a program folder made by the start-up, posts
// for its post table, the main window opened on it, and a watcher that
// answers the message boxes the window shows.
#pragma once

#include <QObject>
#include <ostream>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/startup.h"
#include "ui/main_window.h"
#include "ui/gui_program.h"
#include "ui/window_view.h"

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace postkeep::ui::test {

// A fresh program folder, the working directory while it lives, with a
// postkeep.ini that skips the connectivity check.
class ProgramFolder {
 public:
  ProgramFolder();
  ~ProgramFolder();
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string folder() const { return path_.string() + "/"; }
  // The start-up (core::startUp) with these switches.
  core::StartResult start(const std::vector<std::string>& switches = {});

 private:
  std::filesystem::path path_;
  std::filesystem::path saved_;
};

struct Post {
  int64_t topicNo = 1;
  int64_t noOfMsg = 1;
  std::string date = "20240101";  // YYYYMMDD
  std::string time = "12:00:00";
  std::string author = "ann";
  std::string topic = "A topic";
  std::string link = "https://forum.example.org/viewtopic.php?f=1&t=1";
  std::string code;
  std::string body = "A body.";
  std::string info1;
  std::string info2;
  int64_t like = 0;
  int64_t codLines = 0;
};

// `count` posts of some topics by a few authors, one in three with code, one
// in five with an attachment, some replies ("Re: ..."), some keywords in
// bodies or code in either case; the same every run.
std::vector<Post> samplePosts(int count);
// Appends the posts to the table open in work area 1.
void appendPosts(const std::vector<Post>& posts);
// Every record of the post table in work area 1, in physical order, read by
// record number (deleted ones included).
struct Row {
  uint32_t recno;
  Post post;
  bool deleted;
};
std::vector<Row> allRecords();
// A post read from the record the table stands on.
Post readPost();

// Rewrites FORUMDIR.DBF in the program folder with these rows; each folder
// is a subfolder of the program folder (created), or the program folder
// itself for an empty name.
struct ForumEntry {
  std::string name;
  std::string folder;
  bool deleted = false;
};
void writeForumList(const std::vector<ForumEntry>& rows);

// One message box the window showed.
struct Box {
  QString title, text;
};

// While it lives, every message box that opens is recorded and answered
// (Yes to questions when `yes`, else No / OK).
class BoxWatcher : public QObject {
  Q_OBJECT

 public:
  BoxWatcher();
  ~BoxWatcher() override;
  std::vector<Box> boxes;
  bool yes = false;
  QStringList texts() const;

 private:
  void poll();
  QTimer timer_;
};

// Records the addresses the window hands to the system, for the schemes
// http, https, ftp and mailto, instead of opening them.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder();
  ~UrlRecorder() override;
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url);
};

// The main window on the program folder as the program opens it (a
// ui::Session: installed as the program's screen and download view, shown,
// DOINIT run), made active. `toolbar` tells that the start-up was given /T.
class OpenWindow {
 public:
  explicit OpenWindow(const core::StartResult& started, bool toolbar = false);
  ~OpenWindow();
  MainWindow& operator*() { return *window; }
  MainWindow* operator->() { return window; }
  // Makes the window active and types the key into it.
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  template <class T>
  T* find(const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
  }

  std::unique_ptr<Session> session;
  MainWindow* window = nullptr;
};

// CR LF line ends as LF, as a text box holds them.
std::string unixLines(std::string_view text);

// ASCII letters in lower case.
std::string lower(std::string text);

// The bytes of a file.
std::string readFile(const std::filesystem::path& path);

// Selects a row of the grid (as a click would).
void selectRow(MainWindow& window, int row);

// Runs pending events (posted events and timers due) a few times.
void settle();

}  // namespace postkeep::ui::test
