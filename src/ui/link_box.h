// Rich-text boxes whose web and mail addresses are links, as the boxes of the
// main window, the code viewer and the translation window show them.
#pragma once

#include <QTextBrowser>
#include <string>
#include <vector>

class QTextEdit;

namespace postkeep::ui {

// Marks the web addresses (and the mail addresses) in the box's text as
// links, with the anchors "#0", "#1", ... in order, and returns their texts
// by anchor number. Which of them a click may open is decided by DOLINK.
std::vector<std::string> markLinks(QTextEdit* box);

// A read-only box of plain text whose addresses are links: the links are
// marked again whenever the text changes, however it was set, and a click
// on one reports the link's text. It has no context menu of its own (the
// window's serves), no horizontal scroll bar, and a caret the keys move.
class LinkBox : public QTextBrowser {
  Q_OBJECT

 public:
  explicit LinkBox(QWidget* parent = nullptr);
  const std::vector<std::string>& links() const { return links_; }

 signals:
  void linkClicked(const QString& link);

 private:
  void markAgain();

  std::vector<std::string> links_;
  bool marking_ = false;
};

}  // namespace postkeep::ui
