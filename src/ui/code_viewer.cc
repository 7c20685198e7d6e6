#include "ui/code_viewer.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>

#include "core/settings.h"
#include "ui/link_box.h"
#include "ui/main_window.h"

namespace postkeep::ui {
namespace {

QPointer<CodeViewer>& openViewer() {
  static QPointer<CodeViewer> viewer;
  return viewer;
}

constexpr MemoWindowKind kShowMemo{core::kCodeWindow, "Show Code", "RichEdit_Code", "CODE"};

MemoGeometry codeGeometry(const core::IniValues& ini) {
  return {ini.MemoRow, ini.MemoCol, ini.MemoWidth, ini.MemoHeight, ini.FontSize};
}

}  // namespace

CodeViewer::CodeViewer(MainWindow& main, const core::IniValues& atStart)
    : MemoWindow(main, kShowMemo, codeGeometry(atStart)) {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  bar->setPalette(QApplication::palette());
  QMenu* menu = bar->addMenu(QStringLiteral("&Transparency"));
  menu->setObjectName(QStringLiteral("Menu_Transparency"));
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

CodeViewer* CodeViewer::current() { return openViewer(); }

void CodeViewer::SHOWMEMOFORM(MainWindow& main, const core::IniValues& atStart) {
  if (CodeViewer* open = current()) {
    open->showCurrentCode();
    open->bringToFront();
    return;
  }
  auto* viewer = new CodeViewer(main, atStart);
  openViewer() = viewer;
  viewer->showCurrentCode();
  viewer->open();
  MainWindow::SETTRANSPARENCY(QString::fromLatin1(core::kCodeWindow), 100);
}

void CodeViewer::showCurrentCode() {
  const std::optional<PostRecord> post = main_.currentPost();
  box()->setPlainText(post ? QString::fromStdString(post->code) : QString());
}

void CodeViewer::closeEvent(QCloseEvent* event) {
  if (openViewer() == this) openViewer() = nullptr;
  MemoWindow::closeEvent(event);
}

}  // namespace postkeep::ui
