/*
 * Makes addresses in rich-text boxes clickable. markLinks finds web addresses, other scheme
 * addresses and mail addresses in the document's plain text with one pattern. It formats each
 * match as an anchor "#n" and returns the texts in the same order. LinkBox reruns it on every text
 * change and maps a clicked anchor's number back to its text.
 */
#include "ui/link_box.h"

#include <QRegularExpression>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QUrl>

namespace postkeep::ui {
namespace {

// Web addresses, the other schemes a rich-text box marks as links, and mail
// addresses.
const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.\-]{1,15}://|\bwww\.|\bmailto:)[^\s<>"]+)"
                     R"(|[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"));
  return pattern;
}

}  // namespace

std::vector<std::string> markLinks(QTextEdit* box) {
  std::vector<std::string> links;
  // The document's own text: one character per line break, as its positions count.
  const QString plain = box->document()->toPlainText();
  QTextCursor cursor(box->document());
  QRegularExpressionMatchIterator it = linkPattern().globalMatch(plain);
  while (it.hasNext()) {
    QRegularExpressionMatch m = it.next();
    QString link = m.captured();
    while (!link.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(link.back())) link.chop(1);
    if (link.isEmpty()) continue;
    QTextCharFormat format;
    format.setAnchor(true);
    // The number is taken before the push, so anchor "#n" is always index n of the returned
    // vector.
    format.setAnchorHref(QStringLiteral("#%1").arg(links.size()));
    format.setForeground(box->palette().color(QPalette::Link));
    format.setFontUnderline(true);
    // The match's start in the plain text is a document position, and the end uses the trimmed
    // length, so the cut punctuation keeps its own format.
    cursor.setPosition(static_cast<int>(m.capturedStart()));
    cursor.setPosition(static_cast<int>(m.capturedStart() + link.size()), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    links.push_back(link.toStdString());
  }
  return links;
}

LinkBox::LinkBox(QWidget* parent) : QTextBrowser(parent) {
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  setContextMenuPolicy(Qt::NoContextMenu);
  setTabChangesFocus(true);
  setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
  connect(this, &QTextEdit::textChanged, this, &LinkBox::markAgain);
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    bool ok = false;
    const int n = url.fragment().toInt(&ok);
    // Anchors that are not numbers or lie outside links_ are ignored.
    if (ok && n >= 0 && static_cast<size_t>(n) < links_.size())
      emit linkClicked(QString::fromStdString(links_[static_cast<size_t>(n)]));
  });
}

void LinkBox::markAgain() {
  // Marking changes the text's formats, which reports a change again.
  if (marking_) return;
  marking_ = true;
  links_ = markLinks(this);
  marking_ = false;
}

}  // namespace postkeep::ui
