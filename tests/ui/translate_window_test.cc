// The translation window "TranslateMemo" against a loopback fake of the
// translation service.
#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTextBlock>
#include <QTextBrowser>
#include <chrono>

#include "tools/translate.h"
#include "ui/memo_window.h"
#include "ui/translate_window.h"
#include "viewer_support.h"

namespace postkeep::ui {
namespace {

using Clock = std::chrono::steady_clock;
using test::BoxWatcher;
using test::Post;
using test::topLevel;
using test::translationReply;

// A service that answers every text with "<<" + text + ">>" in one segment,
// so that the box tells which text was translated.
test::FakeService::Handler markingService() {
  return [](const test::ReceivedRequest& request) {
    const std::string text = tools::test::formDecode(std::string_view(request.body).substr(2));
    return test::FakeReply{200, translationReply({{"<<" + text + ">>", text}})};
  };
}

class TranslateWindowTest : public test::ViewerTest {
 protected:
  QTextBrowser* box() {
    QWidget* window = topLevel("TranslateMemo");
    return window ? window->findChild<QTextBrowser*>(QStringLiteral("RichEdit_Translate")) : nullptr;
  }
  // Opens the window from the main window's context menu and waits for the
  // first translation.
  void open() {
    w().find<QAction>("Context_TRANSLATE")->trigger();
    ASSERT_NE(box(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return translator_.requests().size() >= 1 && !box()->toPlainText().isEmpty(); }));
  }
  // Types a key into the translation window.
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* window = topLevel("TranslateMemo");
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, key, modifiers);
  }
  // Waits until the service has had `count` requests and their answers are
  // in (or the box about them has been shown).
  void waitForRequests(size_t count) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return translator_.requests().size() >= count; }));
    test::settle();
    EXPECT_EQ(translator_.requests().size(), count);
  }
};

// The current post travels as the service wants it (UTF-8, URL-encoded, the
// ampersand as %26) in the body of the request; the box shows the joined
// segments without trailing blanks, with the address a link and the whole
// text ready for the clipboard.
TEST_F(TranslateWindowTest, RoundTripWithNonAsciiTextAndAnAmpersand) {
  Post post;
  post.body = "Grüße & Küsse, Anna\r\nsiehe https://example.org/a?b=1&c=2";
  addPosts({post});
  core::settings().CTRANSLATECP = "EN";
  translator_.answer({200, translationReply({{"Greetings & kisses, Anna\n", "Grüße & Küsse, Anna\r\n"},
                                             {"see https://example.org/a?b=1&c=2   ", "siehe ..."}})});
  open();

  QWidget* window = topLevel("TranslateMemo");
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Translate Body"));
  EXPECT_TRUE(box()->isReadOnly());
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("Greetings & kisses, Anna\nsee https://example.org/a?b=1&c=2"));
  const std::vector<test::ReceivedRequest> requests = translator_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/translate_a/single?client=gtx&sl=auto&tl=EN&dt=t");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].body,
            "q=Gr%C3%BC%C3%9Fe+%26+K%C3%BCsse,+Anna%0D%0Asiehe+https%3A//example.org/a%3Fb%3D1%26c%3D2");

  // A click on the address opens it through DOLINK.
  test::UrlRecorder urls;
  test::clickText(box(), QStringLiteral("example.org"));
  ASSERT_EQ(urls.opened.size(), 1);
  EXPECT_EQ(urls.opened[0].toString(), QStringLiteral("https://example.org/a?b=1&c=2"));

  // "&Copy to Clipboard" takes the whole translation, selected or not.
  QTextCursor part(box()->document());
  part.setPosition(0);
  part.setPosition(9, QTextCursor::KeepAnchor);
  box()->setTextCursor(part);
  window->findChild<QAction*>(QStringLiteral("Context_COPY"))->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), box()->toPlainText());
}

// While open, the window translates every post the grid moves to; Ctrl+V
// translates the clipboard's text instead until the next post; opening it
// again translates again without a second window; once closed, nothing more
// is sent.
TEST_F(TranslateWindowTest, FollowsTheGridTheClipboardAndASecondOpening) {
  addPosts(test::viewerPosts());
  translator_.setHandler(markingService());
  open();
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<Thanks, it works.>>"));

  selectRow(1);
  waitForRequests(2);
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<Try this:>>"));

  QGuiApplication::clipboard()->setText(QStringLiteral("Hallo Welt & du"));
  key(Qt::Key_V, Qt::ControlModifier);
  waitForRequests(3);
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<Hallo Welt & du>>"));
  QGuiApplication::clipboard()->clear();
  key(Qt::Key_V, Qt::ControlModifier);
  waitForRequests(3);
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<Hallo Welt & du>>"));

  selectRow(0);
  waitForRequests(4);
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<First post, no code.>>"));

  w().find<QAction>("Context_TRANSLATE")->trigger();
  waitForRequests(5);
  int windows = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) windows += widget->objectName() == "TranslateMemo";
  EXPECT_EQ(windows, 1);

  key(Qt::Key_Escape);
  test::settle();
  EXPECT_EQ(topLevel("TranslateMemo"), nullptr);
  selectRow(2);
  waitForRequests(5);
}

// A failure shows its box, with an empty title, and leaves the translation
// in the box; a reply that is no JSON empties the box without a word.
TEST_F(TranslateWindowTest, ServiceFailuresShowTheirBoxAndKeepTheText) {
  addPosts(test::viewerPosts());
  translator_.setHandler(markingService());
  open();
  struct Case {
    const char* name;
    test::FakeReply reply;
    enum { Answers, NoBinding, Down } service;
    QString boxStart, boxEnd;  // empty: no box, the box is emptied
  } cases[] = {
      {"404", {404, "<html>Not Found</html>", "text/html"}, Case::Answers, " Error None descripion (        404 )", ""},
      {"500", {500, "oops", "text/plain"}, Case::Answers, " Error None descripion (        500 )", ""},
      {"web page", {200, "<html><body>Sorry</body></html>", "text/html"}, Case::Answers, "", ""},
      {"no HTTP binding", {}, Case::NoBinding, "Microsoft XML Core Services (MSXML) 6.0 is not installed.", ""},
      {"service down", {}, Case::Down, " Error Couldn't connect to server", "(          7 )"},
  };
  size_t requests = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box()->setPlainText(QStringLiteral("<<kept>>"));
    translator_.answer(c.reply);
    if (c.service == Case::NoBinding) fetch::setHttpFactory(nullptr);
    if (c.service == Case::Down) translator_.stop();
    BoxWatcher boxes;
    QGuiApplication::clipboard()->setText(QStringLiteral("Hallo"));
    key(Qt::Key_V, Qt::ControlModifier);
    if (c.service == Case::Answers) {
      waitForRequests(++requests);
    } else {
      ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }));
    }
    tools::installCurlHttp();
    if (c.boxStart.isEmpty()) {
      EXPECT_TRUE(boxes.boxes.empty());
      EXPECT_EQ(box()->toPlainText(), QString());
      continue;
    }
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].title, QString());
    const QString& text = boxes.boxes[0].text;
    if (c.boxEnd.isEmpty()) {
      EXPECT_EQ(text, c.boxStart);
    } else {
      EXPECT_TRUE(text.startsWith(c.boxStart) && text.endsWith(c.boxEnd)) << text.toStdString();
    }
    EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<kept>>"));
  }
}

// A service that does not answer: every window keeps working while the
// reply is awaited (the grid moves, which asks for the new post and ends the
// older call silently), and the time-out gives one box; the text stays.
TEST_F(TranslateWindowTest, StalledServiceLeavesTheWindowsUsableUntilTheTimeOut) {
  addPosts(test::viewerPosts());
  translator_.setHandler(markingService());
  open();
  core::appConfig().RequestTimeout = 1;
  translator_.answer(tools::test::stalledReply());

  bool checked = false;
  QTimer::singleShot(300, [&] {
    // The call is under way: its request is in, no box yet.
    EXPECT_EQ(translator_.requests().size(), 2u);
    auto* status = topLevel("TranslateMemo")->findChild<QLabel*>(QStringLiteral("StatusBar_Text"));
    QTextCursor end(box()->document());
    end.movePosition(QTextCursor::End);
    box()->setTextCursor(end);
    EXPECT_EQ(status->text(), QStringLiteral("Row 1 / Col 21"));
    auto* grid = w().find<QTableView>("Browse_Main");
    grid->setCurrentIndex(grid->model()->index(0, 0));
    EXPECT_EQ(w().find<QLineEdit>("Text_TREADNO")->text(), QStringLiteral("1"));
    checked = true;
  });
  BoxWatcher boxes;
  const auto start = Clock::now();
  QGuiApplication::clipboard()->setText(QStringLiteral("Hallo"));
  key(Qt::Key_V, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes.empty(); }, 20000));
  test::settle();
  EXPECT_TRUE(checked);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1300));  // the second call's whole time-out
  EXPECT_EQ(translator_.requests().size(), 3u);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const QString& text = boxes.boxes[0].text;
  EXPECT_TRUE(text.startsWith(QStringLiteral(" Error Timeout was reached"))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("(         28 )"))) << text.toStdString();
  EXPECT_EQ(box()->toPlainText(), QStringLiteral("<<Thanks, it works.>>"));
}

// Closing the translation window, or the main window (which ends the
// program), ends the call it waits for at once and shows nothing.
TEST_F(TranslateWindowTest, ClosingEndsTheCallUnderWay) {
  addPosts(test::viewerPosts());
  core::appConfig().RequestTimeout = 60;
  translator_.answer(tools::test::stalledReply());
  for (const bool mainWindow : {false, true}) {
    SCOPED_TRACE(mainWindow ? "main window" : "translation window");
    BoxWatcher boxes;
    Clock::time_point closed{};
    QTimer::singleShot(300, [&] {
      closed = Clock::now();
      if (mainWindow) {
        w()->close();
      } else {
        key(Qt::Key_Escape);
      }
    });
    w().find<QAction>("Context_TRANSLATE")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed != Clock::time_point{} && !topLevel("TranslateMemo"); }, 70000));
    EXPECT_LT(Clock::now() - closed, std::chrono::seconds(10));
    EXPECT_TRUE(boxes.boxes.empty());
  }
  EXPECT_EQ(translator_.requests().size(), 2u);
}

// A post of 20 KB comes back whole; the status bar follows the caret.
TEST_F(TranslateWindowTest, LongPostTranslatesWhole) {
  Post post;
  post.body.clear();
  std::string expected;
  for (int line = 1; post.body.size() < 20000; ++line) {
    const std::string text = "Line " + std::to_string(line) + ": kestrel & grid, über alles";
    post.body += text + "\r\n";
    expected += "<<" + text + ">>\n";
  }
  post.body.resize(post.body.size() - 2);
  expected.pop_back();
  addPosts({post});
  translator_.setHandler([](const test::ReceivedRequest& request) {
    const std::string text = tools::test::formDecode(std::string_view(request.body).substr(2));
    std::vector<std::pair<std::string, std::string>> segments;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find("\r\n", at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      segments.push_back({"<<" + line + ">>" + (end == std::string::npos ? "" : "\n"), line});
      if (end == std::string::npos) break;
      at = end + 2;
    }
    return test::FakeReply{200, translationReply(segments)};
  });
  open();
  ASSERT_GE(post.body.size(), 20000u);
  const std::string shown = box()->toPlainText().toStdString();
  EXPECT_TRUE(shown == expected) << shown.size() << " bytes shown, " << expected.size() << " expected";

  auto* status = topLevel("TranslateMemo")->findChild<QLabel*>(QStringLiteral("StatusBar_Text"));
  QTextCursor caret(box()->document()->findBlockByNumber(249));
  caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 7);
  box()->setTextCursor(caret);
  EXPECT_EQ(status->text(), QStringLiteral("Row 250 / Col 7"));
}

}  // namespace
}  // namespace postkeep::ui
