/*
 * Starts the desktop program: it reads the command line, runs the single-copy check and the shared
 * start-up, then runs the Qt event loop. The event loop runs over a Session that installs the main
 * window as the core's UI, download view, geometry source and table-wait hook. A Screen object
 * answers message boxes before and after the session, because core::ui() is switched back to it
 * once the loop ends. Work areas are closed and the run finished whether start-up proceeds,
 * declines or throws EndProgram.
 */
#include "ui/gui_program.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QScreen>
#include <QSocketNotifier>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/config_ini.h"
#include "core/instance.h"
#include "core/net.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/startup.h"
#include "fetch/download_view.h"
#include "ui/icons.h"
#include "ui/main_window.h"
#include "ui/screen.h"
#include "ui/window_view.h"
#include "xbase/work_areas.h"

namespace fs = std::filesystem;

namespace postkeep::ui {
namespace {

struct Arguments {
  std::string home;
  std::vector<std::string> switches;
  bool usage = false;
};

Arguments readArguments(const QStringList& all) {
  Arguments a;
  // Index 0 is the program name; "--home" takes the next argument, and every other argument is
  // passed to startUp as a switch.
  for (qsizetype i = 1; i < all.size(); ++i) {
    const QString& arg = all[i];
    if (arg == QLatin1String("--home")) {
      // "--home" as the last argument sets usage, which makes runGui show the usage box and return
      // 2.
      if (i + 1 >= all.size()) {
        a.usage = true;
        break;
      }
      a.home = all[++i].toStdString();
    } else {
      a.switches.push_back(arg.toStdString());
    }
  }
  return a;
}

// The wait between two attempts to open or lock a table held elsewhere: the
// windows stay painted meanwhile (input waits until the attempts are over).
void paintingWait() {
  QElapsedTimer waited;
  waited.start();
  // Each wait lasts about 100 ms, in slices of at most 10 ms of event processing and a 5 ms sleep,
  // so repaints run while user input is held back.
  while (waited.elapsed() < 100) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
}

}  // namespace

Session::Session(const core::StartResult& started) {
  MainWindowSetup setup;
  setup.ini = started.ini;
  setup.toolbarDivisor = core::settings().toolbarDivisor;
  setup.toolbarOffset = core::settings().toolbarOffset;
  window_ = std::make_unique<MainWindow>(setup);
  // The view refers to the window, so it is created after the window and destroyed before it.
  view_ = std::make_unique<WindowDownloadView>(*window_);
  core::setNetWait(paintingWait);
  core::setUi(window_.get());
  fetch::setDownloadView(view_.get());
  MainWindow* window = window_.get();
  // The provider captures a raw pointer, which is why the destructor unregisters it before the
  // window goes.
  core::setWindowGeometryProvider(core::kMainWindow, [window]() -> std::optional<core::WindowGeometry> {
    return window->geometryForIni();
  });
}

Session::~Session() {
  fetch::setDownloadView(nullptr);
  core::setWindowGeometryProvider(core::kMainWindow, nullptr);
  core::setNetWait(nullptr);
  // The UI is reset only when it still points at this window, leaving any other installed UI
  // alone.
  if (&core::ui() == window_.get()) core::setUi(nullptr);
  view_.reset();
  window_.reset();
}

void Session::open() {
  MainWindow& window = *window_;
  if (QScreen* screen = window.screen()) {
    QRect frame = window.frameGeometry();
    // The whole frame, not just the client area, is centred on the screen's available area.
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
  }
  window.show();
  window.DOINIT();
}

int runGui(int& argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromLatin1(core::kProductName));
  QApplication::setApplicationVersion(QString::fromLatin1(core::kVersionText));
  QApplication::setWindowIcon(icon(QStringLiteral("KESTREL")));
  // Closing the last window does not end app.exec(); the loop stops only on an explicit exit, such
  // as QCoreApplication::exit in DOCHANGEFORUM.
  QApplication::setQuitOnLastWindowClosed(false);

  Screen boxes;
  core::setUi(&boxes);
  const Arguments args = readArguments(QApplication::arguments());
  if (args.usage) {
    boxes.msgBox("usage: postkeep [--home DIR] [/D] [/T]", "Postkeep", core::MsgIcon::Stop);
    return 2;
  }

  // The second-copy test comes before anything else.
  if (!core::MAININIT()) return 0;

  // Without --home the current folder is used; the folder becomes the working directory, so
  // relative ini and table paths resolve there.
  const fs::path home = args.home.empty() ? fs::current_path() : fs::path(args.home);
  std::error_code ec;
  if (!fs::is_directory(home, ec)) {
    boxes.msgBox("The program folder " + home.string() + " does not exist.", "Postkeep", core::MsgIcon::Stop);
    return 1;
  }
  fs::current_path(home, ec);
  const std::string folder = core::withSeparator(fs::current_path().string());

  int code = 0;
  try {
    const core::StartResult started = core::startUp(args.switches, folder);
    if (!started.proceed) {
      code = 1;
    } else {
      Session session(started);
      MainWindow& window = session.window();
      std::unique_ptr<QSocketNotifier> raiseRequests;
      // Raise requests from a second copy arrive on the instance's descriptor, and the notifier
      // calls serve() whenever that descriptor is readable.
      if (core::SingleInstance* self = core::instance(); self && self->fd() >= 0) {
        self->setRaiseHandler([&window] { window.raiseFromOtherCopy(); });
        raiseRequests = std::make_unique<QSocketNotifier>(self->fd(), QSocketNotifier::Read);
        QObject::connect(raiseRequests.get(), &QSocketNotifier::activated, [self] { self->serve(); });
      }

      session.open();
      code = app.exec();
      // The Screen is installed again before the session destroys the window, so message boxes
      // during finishRun still have a UI.
      core::setUi(&boxes);
    }
  } catch (const core::EndProgram& end) {
    code = end.exitCode;
  }
  // This runs after the session's scope ends, so the window is gone before the tables close.
  xbase::workAreas().closeAll();
  core::finishRun();
  core::setUi(nullptr);
  return code;
}

}  // namespace postkeep::ui
