// The IP information box against loopback fakes of the information service
// and the public-address service.
#include <QAction>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableView>
#include <QTimer>

#include "tools/ip_info.h"
#include "viewer_support.h"

namespace postkeep::ui {
namespace {

// Records and closes the boxes that open, with what the information box
// must be: on top, with the program's picture.
struct ShownBoxes {
  struct Shown {
    QString title, text;
    bool onTop = false, picture = false;
  };
  ShownBoxes() {
    QObject::connect(&poll, &QTimer::timeout, [this] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || box->property("answered").toBool()) continue;
        box->setProperty("answered", true);
        shown.push_back({box->windowTitle(), box->text(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                         !box->iconPixmap().isNull()});
        box->done(QMessageBox::Ok);
      }
    });
    poll.start(5);
  }
  QTimer poll;
  std::vector<Shown> shown;
};

class IpInfoBoxTest : public test::ViewerTest {
 protected:
  void ask() { w().find<QAction>("Menu_IPINFO")->trigger(); }
};

TEST_F(IpInfoBoxTest, BoxShowsTheServiceAnswerAndBothAddresses) {
  info_.answer(
      {200, "\x1b[92m{\n  \"ip\": \"203.0.113.7\",\n  \"city\": \"Z\xC3\xBCrich\"\n}\x1b[39m\n", "text/plain"});
  struct Case {
    const char* name;
    test::FakeReply publicReply;
    bool publicDown;
    QString publicShown;
  } cases[] = {
      {"IPv4", {200, " 203.0.113.7\n", "text/plain"}, false, "203.0.113.7"},
      {"IPv6 cut to 16 characters", {200, "2001:db8:85a3:8d3:1319:8a2e:370:7348\n", "text/plain"}, false,
       "2001:db8:85a3:8d"},
      {"no answer", {}, true, "NIL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publicIp_.answer(c.publicReply);
    if (c.publicDown) publicIp_.stop();
    ShownBoxes boxes;
    ask();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("About POSTKEEP"));
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("\n  \"ip\": \"203.0.113.7\",\n  \"city\": \"Zürich\"\n\n") +
                                       QStringLiteral("\nLocal  IP: ") + QString::fromStdString(tools::IPPRIVADA()) +
                                       QStringLiteral("\nPublic IP: ") + c.publicShown + QStringLiteral("\n"));
    EXPECT_TRUE(boxes.shown[0].onTop);
    EXPECT_TRUE(boxes.shown[0].picture);
  }
  const std::vector<test::ReceivedRequest> asked = info_.requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].method, "GET");
  EXPECT_EQ(asked[0].target, "/");
}

// An information service that does not answer: the windows keep working
// meanwhile, asking again adds nothing, and the time-out is named in the box.
TEST_F(IpInfoBoxTest, StalledServiceLeavesTheWindowsUsable) {
  addPosts(test::viewerPosts());
  core::appConfig().RequestTimeout = 1;
  info_.answer(tools::test::stalledReply());
  publicIp_.answer({200, "203.0.113.7", "text/plain"});
  bool checked = false;
  QTimer::singleShot(300, [&] {
    EXPECT_EQ(info_.requests().size(), 1u);
    ask();  // ignored while the first question is open
    selectRow(0);
    EXPECT_EQ(w().find<QLineEdit>("Text_TREADNO")->text(), QStringLiteral("1"));
    checked = true;
  });
  ShownBoxes boxes;
  ask();
  EXPECT_TRUE(checked);
  EXPECT_EQ(info_.requests().size(), 1u);
  ASSERT_EQ(boxes.shown.size(), 1u);
  const QString start = QString::fromStdString("No answer from " + info_.url("/") + ": Timeout was reached");
  EXPECT_TRUE(boxes.shown[0].text.startsWith(start)) << boxes.shown[0].text.toStdString();
  EXPECT_TRUE(boxes.shown[0].text.endsWith(QStringLiteral("\nPublic IP: 203.0.113.7\n")));
}

}  // namespace
}  // namespace postkeep::ui
