/*
 * Runs translations for the memo window without blocking the caller. translate stores the newest
 * request, cancels any call in flight through slot_ and schedules runRequests once from the event
 * loop. runRequests takes the requests one at a time and puts each result in the box; a cancelled
 * result is dropped and a failed one is shown as a message box. running_ and scheduled_ keep at
 * most one loop alive, and closeEvent clears the request and cancels the call so that the loop
 * stops.
 */
#include "ui/translate_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "core/settings.h"
#include "tools/translate.h"
#include "ui/link_box.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

// The window's name, caption, edit box and copy action, and the IniValues fields that hold its
// position and size.
constexpr MemoWindowKind kTranslateMemo{.name = core::kTranslateWindow,
                                        .caption = "Translate Body",
                                        .box = "RichEdit_Translate",
                                        .copy = "TRANSLATE",
                                        .row = &core::IniValues::TranslateRow,
                                        .col = &core::IniValues::TranslateCol,
                                        .width = &core::IniValues::TranslateWidth,
                                        .height = &core::IniValues::TranslateHeight};

// An empty body when there is no current post.
std::string currentBody(const MainWindow& main) {
  const std::optional<PostRecord> post = main.currentPost();
  return post ? post->body : std::string();
}

}  // namespace

TranslateWindow::TranslateWindow(MainWindow& main, const core::IniValues& atStart)
    : MemoWindow(main, kTranslateMemo, atStart) {
  addHotKey(QKeySequence(Qt::CTRL | Qt::Key_V), "HotKey_CtrlV", [this] { FROMCLIPBOARD(); });
}

TranslateWindow::~TranslateWindow() = default;

TranslateWindow* TranslateWindow::current() {
  return qobject_cast<TranslateWindow*>(openWindow(kTranslateMemo.name));
}

void TranslateWindow::TRANSLATEMEMOFORM(MainWindow& main, const core::IniValues& atStart) {
  // A second open translates the current post again instead of making another window.
  if (TranslateWindow* open = current()) {
    open->translate(currentBody(main), core::settings().CTRANSLATECP);
    open->bringToFront();
    return;
  }
  auto* window = new TranslateWindow(main, atStart);
  window->open();
  // The first translation runs after open has returned and the event loop has taken over, so
  // TRANSLATEMEMOFORM returns at once.
  QTimer::singleShot(0, window, &TranslateWindow::ONINITTRANSLATE);
}

void TranslateWindow::ONINITTRANSLATE() { translate(currentBody(main_), core::settings().CTRANSLATECP); }

void TranslateWindow::FROMCLIPBOARD() {
  const QString text = QGuiApplication::clipboard()->text();
  // An empty clipboard, or one that holds no text, starts nothing.
  if (!text.isEmpty()) translate(text.toStdString(), core::settings().CTRANSLATECP);
}

void TranslateWindow::translate(std::string_view text, std::string_view language) {
  // No request is taken once the close has begun.
  if (closing()) return;
  pending_ = Request{std::string(text), std::string(language)};
  // The call under way, if any, ends now; runRequests then takes this one.
  slot_.cancel();
  // A loop that is running or already scheduled picks up pending_ itself, and scheduling again
  // would start a second loop.
  if (running_ || scheduled_) return;
  // Asked from the event loop, never from inside the caller (the grid's row
  // change, a menu): the caller returns at once.
  scheduled_ = true;
  QTimer::singleShot(0, this, &TranslateWindow::runRequests);
}

void TranslateWindow::runRequests() {
  // Cleared first, so a translate made during the wait sees only running_ and leaves the request
  // to this loop.
  scheduled_ = false;
  // A loop already under way, with this call arriving during its wait, sees pending_ itself.
  if (running_) return;
  running_ = true;
  QPointer<TranslateWindow> self(this);
  while (pending_ && !closing()) {
    // Taken out before the call, so a request made during the wait becomes a new pending_ for the
    // next round.
    const Request request = std::move(*pending_);
    pending_.reset();
    // Window events run while the reply is awaited: this window may be
    // closed, or a newer request made, meanwhile.
    const tools::TranslateResult result = tools::TRANSLATEBYGOOGLE(request.text, request.language, slot_.start());
    // The window was destroyed during the call, so the function returns without touching running_
    // or any other member.
    if (!self) return;
    // A newer request or a close cancelled this call; the loop takes the next pending_ or ends.
    if (result.end == tools::CallEnd::Cancelled) continue;
    if (result.end == tools::CallEnd::Failed) {
      // The message box runs modally, so the window can be gone after it as well.
      main_.msgBox(result.box.text, result.box.title, result.box.icon);
      if (!self) return;
      continue;
    }
    // Example: with two row changes during one call, the second cancels the first call, which
    // returns Cancelled, and only the second text's translation is shown.
    box()->setPlainText(QString::fromStdString(result.text));
  }
  running_ = false;
}

void TranslateWindow::closeEvent(QCloseEvent* event) {
  // Both are cleared before the base close so that runRequests ends: pending_ is empty and the
  // awaited call ends as cancelled.
  pending_.reset();
  slot_.cancel();
  MemoWindow::closeEvent(event);
}

}  // namespace postkeep::ui
