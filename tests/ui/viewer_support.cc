/*
 * Helpers for the viewer window tests: a reply body in the shape the translation service sends, a
 * lookup of a top-level Qt window by object name, a click on a piece of text in a text box, three
 * sample posts, and the selection of a grid row. clickText and selectRow both call settle() after
 * they act, so that Qt has handled the resulting events before the test checks anything.
 */
#include "viewer_support.h"

#include <QTableView>
#include <nlohmann/json.hpp>

namespace postkeep::ui::test {

std::string translationReply(const std::vector<std::pair<std::string, std::string>>& segments) {
  nlohmann::json list = nlohmann::json::array();
  // Each segment becomes [translation, source, null, null, 10], and the reply wraps the list as
  // [segments, null, "en"].
  for (const auto& [translation, source] : segments) list.push_back({translation, source, nullptr, nullptr, 10});
  return nlohmann::json::array({list, nullptr, "en"}).dump();
}

QWidget* topLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

void clickText(QTextEdit* box, const QString& text) {
  QTextCursor at(box->document());
  at.setPosition(static_cast<int>(box->toPlainText().indexOf(text)));
  // The click lands on the centre of the cursor rectangle where the text starts; cursorRect is
  // given in viewport coordinates, so the click goes to the viewport.
  QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->cursorRect(at).center());
  settle();
}

std::vector<Post> viewerPosts() {
  Post plain, code, plainToo;
  plain.topicNo = 1;
  plain.body = "First post, no code.";
  code.topicNo = 2;
  code.date = "20240102";
  code.body = "Try this:";
  code.code = "FUNCTION Main()\r\n   ? \"see https://example.org/doc\"\r\nRETURN NIL";
  plainToo.topicNo = 3;
  plainToo.date = "20240103";
  plainToo.body = "Thanks, it works.";
  return {plain, code, plainToo};
}

void ViewerTest::selectRow(int row) {
  auto* grid = w().find<QTableView>("Browse_Main");
  grid->setCurrentIndex(grid->model()->index(row, 0));
  settle();
}

}  // namespace postkeep::ui::test
