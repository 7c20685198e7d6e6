/*
 * Builds the code viewer as a MemoWindow described by kShowMemo and adds a transparency menu. Each
 * entry of the menu stores its percentage in NTRANSPARENT and applies it to the window at once.
 * SHOWMEMOFORM looks for a viewer that is already open under the window name and refills it;
 * otherwise it makes a new one, fills it from the main window's current post, opens it and makes
 * it fully opaque.
 */
#include "ui/code_viewer.h"

#include <QApplication>
#include <QMenuBar>

#include "core/settings.h"
#include "ui/link_box.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

// Gives MemoWindow the window's name, caption, box name and copy label, and the IniValues members
// that hold its row, column, width and height.
constexpr MemoWindowKind kShowMemo{.name = core::kCodeWindow,
                                   .caption = "Show Code",
                                   .box = "RichEdit_Code",
                                   .copy = "CODE",
                                   .row = &core::IniValues::MemoRow,
                                   .col = &core::IniValues::MemoCol,
                                   .width = &core::IniValues::MemoWidth,
                                   .height = &core::IniValues::MemoHeight};

}  // namespace

CodeViewer::CodeViewer(MainWindow& main, const core::IniValues& atStart)
    : MemoWindow(main, kShowMemo, atStart) {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  bar->setPalette(QApplication::palette());
  QMenu* menu = bar->addMenu(QStringLiteral("&Transparency"));
  menu->setObjectName(QStringLiteral("Menu_Transparency"));
  // Ten entries: 100, 90, … 10. Each lambda captures its own percent.
  for (int percent = 100; percent >= 10; percent -= 10) {
    // The two-digit entries carry a leading blank, so that the numbers line up.
    QAction* item = menu->addAction(QStringLiteral("%1 %").arg(percent, 3));
    item->setObjectName(QStringLiteral("Transparency_%1").arg(percent));
    connect(item, &QAction::triggered, this, [percent] {
      core::settings().NTRANSPARENT = percent;
      MainWindow::SETTRANSPARENCY(QString::fromLatin1(core::kCodeWindow), percent);
    });
  }
}

CodeViewer::~CodeViewer() = default;

// qobject_cast yields nullptr both when no window of that name is open and when the one found is
// not a CodeViewer.
CodeViewer* CodeViewer::current() { return qobject_cast<CodeViewer*>(openWindow(kShowMemo.name)); }

void CodeViewer::SHOWMEMOFORM(MainWindow& main, const core::IniValues& atStart) {
  if (CodeViewer* open = current()) {
    open->showCurrentCode();
    open->bringToFront();
    return;
  }
  auto* viewer = new CodeViewer(main, atStart);
  viewer->showCurrentCode();
  viewer->open();
  // Only a newly made viewer is reset to 100 %; an open one keeps its transparency.
  MainWindow::SETTRANSPARENCY(QString::fromLatin1(core::kCodeWindow), 100);
}

void CodeViewer::showCurrentCode() {
  // With no current post the box is emptied rather than keeping the previous post's code.
  const std::optional<PostRecord> post = main_.currentPost();
  box()->setPlainText(post ? QString::fromStdString(post->code) : QString());
}

}  // namespace postkeep::ui
