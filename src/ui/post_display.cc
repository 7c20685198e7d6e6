// Showing the current post and the small operations around it.
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLineEdit>
#include <QTableView>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QRegularExpression>
#include <QUrl>
#include <chrono>

#include "core/app_config.h"
#include "core/instance.h"
#include "core/links.h"
#include "core/net.h"
#include "core/quick_filter.h"
#include "core/settings.h"
#include "fetch/body_cleaning.h"
#include "fetch/error_list.h"
#include "fetch/renewal.h"
#include "fetch/text_functions.h"
#include "ui/convert.h"
#include "ui/hooks.h"
#include "ui/layout_scaling.h"
#include "ui/main_window.h"
#include "ui/post_model.h"
#include "ui/widgets.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

// Web addresses, the other schemes a rich-text box marks as links, and mail
// addresses; what a click may open is decided by DOLINK.
const QRegularExpression& linkPattern() {
  static const QRegularExpression pattern(
      QStringLiteral(R"((?:\b[A-Za-z][A-Za-z0-9+.\-]{1,15}://|\bwww\.|\bmailto:)[^\s<>"]+)"
                     R"(|[A-Za-z0-9._%+\-]+@[A-Za-z0-9\-]+(?:\.[A-Za-z0-9\-]+)+)"));
  return pattern;
}

// The number of lines a text occupies split at its line ends and wrapped at
// `width` columns (xBase MLCOUNT).
int64_t layoutLineCount(std::string_view text, size_t width) {
  // Each pass counts one line, drops what that line took, then drops one CR, then either one LF or
  // the single blank the line was wrapped at. A CRLF therefore ends only one line. An empty text
  // gives 0.
  int64_t lines = 0;
  while (!text.empty()) {
    std::string_view line = fetch::firstLayoutLine(text, width);
    ++lines;
    // A line of nothing but broken UTF-8 still moves on.
    const size_t taken = line.empty() && text.front() != '\r' && text.front() != '\n' ? std::min(width, text.size())
                                                                                       : line.size();
    text.remove_prefix(taken);
    if (!text.empty() && text.front() == '\r') text.remove_prefix(1);
    if (!text.empty() && text.front() == '\n') {
      text.remove_prefix(1);
    } else if (!text.empty() && text.front() == ' ') {
      text.remove_prefix(1);  // the blank the line was wrapped at
    }
  }
  return lines;
}

}  // namespace

// There is no post when the grid has no current row, or when the model cannot read the row's
// record.
std::optional<PostRecord> MainWindow::currentPost() const {
  const QModelIndex current = browse_->currentIndex();
  if (!current.isValid()) return std::nullopt;
  return model_->post(current.row());
}

// Moving the table's own record keeps postTable() on the post the grid shows. recnoAt gives 0 for
// a row out of range, and no move is made then, nor when the table is already on that record.
void MainWindow::rowChanged() {
  const QModelIndex current = browse_->currentIndex();
  if (!current.isValid()) return;
  // The table's own record follows the grid, unless a run is writing.
  if (!writingRunning()) {
    if (xbase::Table* table = postTable()) {
      const uint32_t recno = model_->recnoAt(current.row());
      if (recno > 0 && recno != table->recNo()) table->goTo(recno);
    }
  }
  FORUM_STORE();
}

// With no current row, showPost gets nullopt and clears every box.
void MainWindow::FORUM_STORE() { showPost(currentPost()); }

void MainWindow::showPost(const std::optional<PostRecord>& shown) {
  // The empty record shows 0 in the number boxes and nothing in the text boxes.
  const PostRecord post = shown.value_or(PostRecord{});
  textTreadNo_->setText(QString::number(post.topicNo));
  textNoOfMsg_->setText(QString::number(post.noOfMsg));
  textDate_->setText(qs(dateText(post.date)));
  textTime_->setText(qs(post.time));
  textAuthor_->setText(qs(post.author));
  textLike_->setText(QString::number(post.like));
  text1Info_->setText(qs(post.info1));
  text2Info_->setText(qs(post.info2));
  textCodLines_->setText(QString::number(post.codLines));
  textTopic_->setText(qs(post.topic));
  textLink_->setText(qs(post.link));
  // Long values show their beginning.
  for (QLineEdit* box : canvas_->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) box->setCursorPosition(0);
  setBodyText(qs(post.body));

  // A post with code gets green with black text; otherwise the settings' colours are used. A
  // colour left unset keeps the role the label's palette already has.
  const bool hasCode = !post.code.empty();
  QPalette marker = showCode_->palette();
  const core::Settings& s = core::settings();
  const core::Rgb background = hasCode ? core::Rgb{0, 255, 0} : s.BGFONT;
  const core::Rgb text = hasCode ? core::Rgb{0, 0, 0} : s.FGFONT;
  if (!background.unset()) marker.setColor(QPalette::Window, QColor(background.r, background.g, background.b));
  if (!text.unset()) marker.setColor(QPalette::WindowText, QColor(text.r, text.g, text.b));
  showCode_->setPalette(marker);
  showCode_->setText(hasCode ? QStringLiteral("have Code") : QStringLiteral("no Code"));

  // The code window, when it is open, follows the shown post, and it is fully opaque while the
  // post has code.
  if (QWidget* viewer = topLevelWindow(QStringLiteral("SHOWMEMO"))) {
    if (auto* box = viewer->findChild<QTextEdit*>(QStringLiteral("RichEdit_Code"))) box->setPlainText(qs(post.code));
    SETTRANSPARENCY(QStringLiteral("SHOWMEMO"), hasCode ? 100 : s.NTRANSPARENT);
  }
  // setBodyText has put the cursor at the start, so the keyword search finds the first occurrence
  // in the new body.
  if (!s.CWORKKEYWORD.empty()) FINDREPLRTFPROC(s.CWORKKEYWORD);
  if (topLevelWindow(QStringLiteral("TranslateMemo"))) {
    hooks().translateFollow(*this, post.body, s.CTRANSLATECP);
    pumpEvents();
  }
}

// The body as plain text, with the addresses in it marked as links.
void MainWindow::setBodyText(const QString& text) {
  // CRLF is replaced before a lone CR, so "a\r\nb" becomes "a\nb" and not "a\n\nb". Each '\n' then
  // takes one position in the document, so the match offsets in `plain` are also the document's
  // positions.
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  body_->setPlainText(plain);
  // An anchor names its link by its index in bodyLinks_: "#0" for the first link found, "#1" for
  // the next.
  bodyLinks_.clear();
  QTextCursor cursor(body_->document());
  QRegularExpressionMatchIterator it = linkPattern().globalMatch(plain);
  while (it.hasNext()) {
    QRegularExpressionMatch m = it.next();
    QString link = m.captured();
    while (!link.isEmpty() && QStringLiteral(".,;:!?)]}'").contains(link.back())) link.chop(1);
    if (link.isEmpty()) continue;
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(QStringLiteral("#%1").arg(bodyLinks_.size()));
    format.setForeground(body_->palette().color(QPalette::Link));
    format.setFontUnderline(true);
    cursor.setPosition(static_cast<int>(m.capturedStart()));
    cursor.setPosition(static_cast<int>(m.capturedStart() + link.size()), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(format);
    bodyLinks_.push_back(link.toStdString());
  }
  // The view opens at the start of the body.
  body_->moveCursor(QTextCursor::Start);
}

// setTable is used when the model holds another table, and setTable reloads too. Otherwise the
// model only reloads. rowOf may scan the rest of the rows to find `recno`. When there is no record
// number or it is not found, the last row is chosen, which is the bottom record of the order,
// because row 0 is the last entry of newestFirst_. An empty grid gets no current index, and the
// table goes to its bottom.
void MainWindow::DOBROWSEREFRESH(bool fitWidths, uint32_t recno) {
  if (model_->table() != postTable()) {
    model_->setTable(postTable());
  } else {
    model_->reload();
  }
  int row = recno > 0 ? model_->rowOf(recno) : -1;
  if (row < 0) row = model_->rowCount() - 1;
  if (row >= 0) {
    const QModelIndex index = model_->index(row, 0);
    browse_->setCurrentIndex(index);
    browse_->scrollTo(index);
  } else {
    browse_->setCurrentIndex(QModelIndex());
  }
  if (!writingRunning()) {
    if (xbase::Table* table = postTable()) {
      if (row >= 0) {
        table->goTo(model_->recnoAt(row));
      } else {
        table->goBottom();
      }
    }
  }
  FORUM_STORE();
  browse_->viewport()->update();
  DOBROWSESETFOCUS();
  // Columns are scaled by the canvas width relative to kDesignWidth.
  if (fitWidths) fitColumns(browse_, canvas_->width() / static_cast<double>(kDesignWidth));
}

void MainWindow::DOBROWSESETFOCUS(bool flag) {
  if (flag) browse_->setFocus();
}

// Columns 1 to 4 choose the tags AUTHOR, TOPIC, MSGDATE and DUPECHECK: column 3, for example, sets
// MSGDATE. The shown post's record, or the table's own record when no row is current, stays
// selected after the order changes.
void MainWindow::HEADSORT(int column) {
  static const char* const kTags[] = {"AUTHOR", "TOPIC", "MSGDATE", "DUPECHECK"};
  if (column < 1 || column > 4 || busyRefusal()) return;
  xbase::Table* table = postTable();
  if (!table) return;
  const std::optional<PostRecord> post = currentPost();
  const uint32_t remembered = post ? post->recno : table->recNo();
  table->setOrder(kTags[column - 1]);
  DOBROWSEREFRESH(false, remembered);
}

void MainWindow::refuseLink(const std::string& link) {
  msgBox("Cannot launch " + link, "Error", core::MsgIcon::Exclamation);
}

// A refused target and a failed open both report the text as given, not the translated URL.
void MainWindow::DOLINK(const std::string& link) {
  const core::LinkTarget target = core::linkTarget(link);
  if (target.kind == core::LinkKind::Refused || !QDesktopServices::openUrl(QUrl(qs(target.url)))) refuseLink(link);
}

// Returns false for an empty text, a refused target or a failed open; only the refused target
// shows a message.
bool MainWindow::SHELLOPENFILE(const std::string& target) {
  if (target.empty()) return false;
  const core::LinkTarget link = core::linkTarget(target);
  if (link.kind == core::LinkKind::Refused) {
    refuseLink(target);
    return false;
  }
  return QDesktopServices::openUrl(QUrl(qs(link.url)));
}

// The message count is added as the start offset: a post with link L and 25 messages opens L +
// "&start=25". Because the refusal is checked first, it reports the whole URL, and "fail" means
// only that the open failed.
void MainWindow::openTopicLink() {
  const std::optional<PostRecord> post = currentPost();
  if (!post) return;
  const std::string url = post->link + "&start=" + std::to_string(post->noOfMsg);
  if (core::linkTarget(url).kind == core::LinkKind::Refused) {
    refuseLink(url);
    return;
  }
  if (!SHELLOPENFILE(url)) msgBox("fail", "", core::MsgIcon::Info);
}

void MainWindow::mailToAuthor() {
  const std::string subject = std::string(core::kProductName) + "%20" + core::kVersionText + "%20Feedback:";
  const std::string url = "mailto:" + core::appConfig().MailTo + "?subject=" + subject + "&body=Hello%20World";
  QDesktopServices::openUrl(QUrl(qs(url), QUrl::TolerantMode));
}

// "BODY" copies only the body's selection. "CODE" copies the selection, or selects and copies the
// whole box when the selection is blank. "TRANSLATE" always selects and copies the whole box,
// since `taken` is still empty. Any other value, or an empty result, leaves the clipboard as it
// was.
void MainWindow::RTF2CLIP(const std::string& which) {
  QString taken;
  auto selected = [](QTextEdit* box) { return box->textCursor().selection().toPlainText(); };
  if (which == "BODY") {
    taken = selected(body_);
  } else if (which == "CODE" || which == "TRANSLATE") {
    const bool code = which == "CODE";
    QWidget* window = topLevelWindow(code ? QStringLiteral("SHOWMEMO") : QStringLiteral("TranslateMemo"));
    auto* box = window ? window->findChild<QTextEdit*>(code ? QStringLiteral("RichEdit_Code")
                                                            : QStringLiteral("RichEdit_Translate"))
                       : nullptr;
    if (!box) return;
    if (code) taken = selected(box);
    if (taken.trimmed().isEmpty()) {
      box->selectAll();
      taken = selected(box);
    }
  }
  if (!taken.isEmpty()) QGuiApplication::clipboard()->setText(taken);
}

// Searches case-sensitively from the body's cursor and selects the next match, if there is one.
void MainWindow::FINDREPLRTFPROC(const std::string& keyword) {
  if (keyword.empty()) return;
  body_->find(qs(keyword), QTextDocument::FindCaseSensitively);
}

void MainWindow::SETTRANSPARENCY(const QString& window, int percent) {
  QWidget* w = topLevelWindow(window);
  if (!w) return;
  // The integer part of 2.55 x percent, in whole numbers (2.55 has no exact
  // binary form: 100 percent must give 255).
  const int alpha = percent * 255 / 100;
  // For 50 percent, 50 * 255 / 100 = 127, which gives an opacity of 127/255, about 0.498. The
  // clamp keeps percentages outside 0 to 100 within the opacity range.
  w->setWindowOpacity(std::clamp(alpha, 0, 255) / 255.0);
}

// "WAIT" gives every child widget except canvas_ the wait cursor; any other kind takes the cursors
// off again. The busyCursor property records which state is set.
void MainWindow::SETNEWCURSOR(const std::string& kind) {
  const bool wait = kind == "WAIT";
  for (QWidget* w : findChildren<QWidget*>()) {
    if (w == canvas_) continue;
    if (wait) {
      w->setCursor(Qt::WaitCursor);
    } else {
      w->unsetCursor();
    }
  }
  setProperty("busyCursor", wait);
}

// Walks the post table from top to end in its current order and counts posts, code samples, images
// and attachments. Each non-blank CODE has its lines counted at 80 columns and written to CODLINES
// under a record lock. A record that cannot be locked still counts as a sample, but its lines are
// not added. The walk leaves the table at its end, so the grid refresh afterwards sets the table's
// record again.
void MainWindow::DOUSERINFO() {
  xbase::Table* table = postTable();
  if (!table) return;
  const core::Settings& s = core::settings();
  if (core::emptyText(s.CWORKAUTHOR)) {
    msgBox("must set FILTER on Author", "Error Author", core::MsgIcon::Info);
    return;
  }
  if (busyRefusal()) return;
  ++ownLongWork_;
  SETNEWCURSOR("WAIT");
  pumpEvents();
  int64_t posts = 0, samples = 0, lines = 0, images = 0, attachments = 0;
  auto lastPump = std::chrono::steady_clock::now();
  for (table->goTop(); !table->eof(); table->skip()) {
    ++posts;
    const std::string code(fetch::rtrimBlanks(table->view("CODE")));
    if (!code.empty()) {
      ++samples;
      const uint32_t recno = table->recNo();
      if (core::NET_LOCK(recno)) {
        const int64_t count = layoutLineCount(code, 80);
        table->setNumber("CODLINES", static_cast<double>(count));
        table->commit();
        table->unlockRecord(recno);
        lines += count;
      }
    }
    // rfind with position 0 tests whether the field starts with the text.
    if (table->getString("INFO1").rfind("Have Image", 0) == 0) ++images;
    if (table->getString("INFO2").rfind("Have Attachment", 0) == 0) ++attachments;
    // Keep the window painted on a long walk; input waits until the end.
    if (std::chrono::steady_clock::now() - lastPump > std::chrono::milliseconds(100)) {
      statusLine("counting the posts of " + s.CWORKAUTHOR + ": " + std::to_string(posts), "TEXT");
      // The window repaints, but clicks and keys stay queued, so the walk cannot be started twice
      // or its table changed during the loop.
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
      lastPump = std::chrono::steady_clock::now();
    }
  }
  SETNEWCURSOR("ARROW");
  --ownLongWork_;
  DOBROWSEREFRESH();
  std::string text = s.CWORKAUTHOR + "\n\n";
  text += "Post Message : " + std::to_string(posts) + "\n";
  text += "CODE Sample  : " + std::to_string(samples) + "\n";
  text += "CODE Lines   : " + std::to_string(lines) + "\n";
  text += "Attachment   : " + std::to_string(attachments) + "\n";
  text += "Image        : " + std::to_string(images) + "\n";
  msgBox(text, "", core::MsgIcon::Info);
}

void MainWindow::HELPFILE() {
  msgBox("F1 This Help\nF5 Window for CODE\nF7 Download new Message\nF9 Focus Combobox and open\n\nCTRL+F Set FILTER\n",
         "Help", core::MsgIcon::Info);
}

void MainWindow::DOOPENCOMBO() {
  combo_->setFocus();
  combo_->showPopup();
  pumpEvents();
}

void MainWindow::TESTLOG() {
  fetch::DOERRORLOG("GENERATE");
  fetch::DOERRORLOG("LISTBOX");
}

void MainWindow::SHOWMEMOCODE() { hooks().showCode(*this, setup_.ini); }

// DORENEWMSG runs with the table on the shown post's record, and ownLongWork_ is raised while it
// runs.
void MainWindow::renewThread() {
  if (busyRefusal()) return;
  xbase::Table* table = postTable();
  const std::optional<PostRecord> post = currentPost();
  if (!table || !post) return;
  table->goTo(post->recno);
  ++ownLongWork_;
  fetch::DORENEWMSG(true);
  --ownLongWork_;
}

// Detaching makes the model reload with no table, which destroys its two cursors before
// DOCLEANBODY works on the table and index files. attachPostTable then shows the rows again.
void MainWindow::cleanBodies() {
  if (busyRefusal()) return;
  if (!postTable()) return;
  detachPostTable();
  ++ownLongWork_;
  fetch::DOCLEANBODY(kPostDbf, kPostCdx);
  --ownLongWork_;
  attachPostTable();
}

void MainWindow::detachPostTable() { model_->setTable(nullptr); }

// With the model detached there is no current row, so FORUM_STORE clears the post boxes.
void MainWindow::postTableHeldElsewhere(const std::string& path) {
  detachPostTable();
  FORUM_STORE();
  statusLine(path + " is held by another program", "ICOERROR");
  msgBox(path + " is held by another program.\nChoose the forum again (F9) when it is free.", "Error open DBF",
         core::MsgIcon::Exclamation);
}

// The refresh happens only when the model does not already show postTable(), and it keeps the
// table's current record selected. Without a post table it passes 0.
void MainWindow::attachPostTable() {
  if (model_->table() != postTable()) DOBROWSEREFRESH(false, postTable() ? postTable()->recNo() : 0);
}

}  // namespace postkeep::ui
