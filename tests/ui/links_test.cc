/*
 * Drives the main window's link handling while a UrlRecorder collects the addresses handed to the
 * system's opener and a BoxWatcher collects message boxes. DOLINK, SHELLOPENFILE and the mail
 * entry are checked for the exact address that reaches the opener, for how a bare address gains
 * its scheme, and for a refused target showing the "Cannot launch" error box and opening nothing.
 */
#include <gtest/gtest.h>

#include <QAction>

#include "core/app_config.h"
#include "ui_support.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::ProgramFolder;
using test::UrlRecorder;

// Web, FTP and mail addresses go to the system's handlers; anything else is
// refused with "Cannot launch" and opens nothing.
TEST(Links, OnlyWebAndMailTargetsAreOpened) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  struct Case {
    const char* link;
    const char* opened;  // empty: refused
  };
  const Case cases[] = {
      {"https://example.org/a?b=1&c=2", "https://example.org/a?b=1&c=2"},
      {"ftp://files.example.org/x.zip", "ftp://files.example.org/x.zip"},
      {"www.example.org/page", "http://www.example.org/page"},
      {"ann@example.org", "mailto:ann@example.org"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"/usr/bin/xterm", ""},
      {"ann@example.org/x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    UrlRecorder urls;
    BoxWatcher boxes;
    w->DOLINK(c.link);
    test::settle();
    // An empty expected string marks a refused link, so testing its first character chooses the
    // branch.
    if (*c.opened) {
      ASSERT_EQ(urls.opened.size(), 1);
      EXPECT_EQ(urls.opened[0].toString(), QString::fromLatin1(c.opened));
      EXPECT_TRUE(boxes.boxes.empty());
    } else {
      EXPECT_TRUE(urls.opened.isEmpty());
      ASSERT_EQ(boxes.boxes.size(), 1u);
      EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Cannot launch ") + QString::fromLatin1(c.link));
      EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Error"));
    }
  }
}

TEST(Links, ShellOpenFile) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  UrlRecorder urls;
  BoxWatcher boxes;
  // An empty target returns false without any box, while a refused non-empty target further down
  // returns false and also shows one.
  EXPECT_FALSE(w->SHELLOPENFILE(""));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(w->SHELLOPENFILE("https://forum.example.org/viewtopic.php?t=7&start=0"));
  EXPECT_FALSE(w->SHELLOPENFILE("GetIP.BAT"));
  // The opener and the boxes are read only after pending events have run.
  test::settle();
  ASSERT_EQ(urls.opened.size(), 1);
  EXPECT_EQ(urls.opened[0].toString(), QStringLiteral("https://forum.example.org/viewtopic.php?t=7&start=0"));
  EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("Cannot launch GetIP.BAT")});
}

TEST(Links, MailToTheAuthor) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  UrlRecorder urls;
  w.find<QAction>("Menu_MAILTO")->trigger();
  ASSERT_EQ(urls.opened.size(), 1);
  // FullyEncoded keeps spaces as %20, so the end of the mail address is compared in its encoded
  // form.
  const QString mail = urls.opened[0].toString(QUrl::FullyEncoded);
  EXPECT_TRUE(mail.startsWith(QString::fromStdString("mailto:" + core::appConfig().MailTo + "?subject=Postkeep")))
      << mail.toStdString();
  EXPECT_TRUE(mail.endsWith(QStringLiteral("v0.4.4%20Feedback:&body=Hello%20World"))) << mail.toStdString();
}

}  // namespace
}  // namespace postkeep::ui
