// The desktop window on a large post table: from the process start to the
// window painted with the newest post, the first screen of the quick filter
// "C or A" and of a keyword filter (and their full counts), PageDown from the
// first row to the last, and the memory all of it takes.
//
//   bench_window DIR [--keyword WORD] [--no-scroll] [--start-only]
//
// DIR is a program folder whose post table (FORUM.DBF, .FPT, .CDX) is the
// big one; the configuration tables are made there on the first run. The
// window opens the way the program opens it (ui::Session), on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QEvent>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/schemas.h"
#include "core/settings.h"
#include "core/startup.h"
#include "ui/gui_program.h"
#include "ui/main_window.h"
#include "ui/post_model.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Milliseconds since the kernel started this process (10 ms resolution).
double sinceProcessStart() {
  std::ifstream in("/proc/self/stat");
  std::string line;
  std::getline(in, line);
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  const double startTicks = std::stod(field);
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return (now.tv_sec + now.tv_nsec / 1e9 - startTicks / static_cast<double>(sysconf(_SC_CLK_TCK))) * 1000.0;
}

// CPU time of the process so far (all its threads), in milliseconds: on a
// shared machine the wall clock also counts the other programs' turns.
double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
}

long maxRssMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Notes when the grid's rows are painted.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* viewport) : viewport_(viewport) { viewport->installEventFilter(this); }
  int paints = 0;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == viewport_ && event->type() == QEvent::Paint) ++paints;
    return false;
  }
  // Pumps events until the grid has been painted once more.
  void waitForPaint() {
    const int before = paints;
    viewport_->update();
    while (paints == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

 private:
  QWidget* viewport_;
};

// Rows that fit on the grid's screen.
int screenRows(QTableView* grid) {
  const int row = grid->verticalHeader()->defaultSectionSize();
  return std::max(1, grid->viewport()->height() / std::max(1, row));
}

// Applies a quick filter and reports the first screen and the full count.
void measureFilter(postkeep::ui::MainWindow& window, PaintWatch& watch, const char* what,
                   const std::function<void()>& apply) {
  postkeep::ui::PostModel* model = window.postModel();
  QTableView* grid = window.browse();
  const auto start = Clock::now();
  const double cpuStart = cpuMs();
  apply();
  while (!model->complete() && model->rowCount() < screenRows(grid))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  watch.waitForPaint();
  const double first = ms(Clock::now() - start);
  const double firstCpu = cpuMs() - cpuStart;
  while (!model->complete()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  const double all = ms(Clock::now() - start);
  std::printf("%-24s first screen %7.1f ms (cpu %7.1f)   all %8.1f ms (cpu %8.1f)   %d rows\n", what, first,
              firstCpu, all, cpuMs() - cpuStart, model->rowCount());
}

}  // namespace

int main(int argc, char** argv) {
  const auto mainStart = Clock::now();
  const double processAtMain = sinceProcessStart();
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_window DIR [--keyword WORD] [--no-scroll] [--start-only]\n");
    return 2;
  }
  std::string keyword = "kestrel";
  bool scroll = true;
  bool startOnly = false;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--keyword" && i + 1 < argc) keyword = argv[++i];
    if (a == "--no-scroll") scroll = false;
    if (a == "--start-only") startOnly = true;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::setenv("POSTKEEP_CHECKHOST", "", 1);

  QApplication app(argc, argv);
  std::filesystem::current_path(argv[1]);
  const std::string folder = postkeep::core::withSeparator(std::filesystem::current_path().string());
  postkeep::core::StartResult started = postkeep::core::startUp({}, folder);
  if (!started.proceed || !started.postTableOpen) {
    std::fprintf(stderr, "no post table in %s\n", folder.c_str());
    return 1;
  }
  const uint32_t records = postkeep::xbase::workAreas().at(1)->recCount();
  postkeep::ui::Session session(started);
  postkeep::ui::MainWindow& window = session.window();
  PaintWatch watch(window.browse()->viewport());
  session.open();
  watch.waitForPaint();
  const double painted = ms(Clock::now() - mainStart);
  const std::optional<postkeep::ui::PostRecord> shown = window.currentPost();
  std::printf("post table: %u records, window %dx%d, %d rows on screen\n", records, window.width(),
              window.height(), screenRows(window.browse()));
  std::printf("%-24s %8.1f ms after the process start (%.1f ms of it before main; cpu %.1f ms)\n",
              "newest post painted", processAtMain + painted, processAtMain, cpuMs());
  std::printf("%-24s record %u, %s %s\n", "  shown", shown ? shown->recno : 0,
              shown ? postkeep::ui::dateText(shown->date).c_str() : "-", shown ? shown->time.c_str() : "-");

  if (startOnly) return 0;

  auto radio = [&window](int value) {
    window.findChild<QRadioButton*>(QStringLiteral("RadioGroup_1_%1").arg(value))->click();
  };
  measureFilter(window, watch, "quick filter C or A", [&] { radio(2); });
  measureFilter(window, watch, ("keyword " + keyword).c_str(), [&] {
    postkeep::core::settings().CWORKKEYWORD = keyword;
    radio(1);
    window.CHANGEFILTER();
  });
  postkeep::core::settings().CWORKKEYWORD.clear();
  measureFilter(window, watch, "no filter", [&] { window.CHANGEFILTER(); });

  if (scroll) {
    QTableView* grid = window.browse();
    postkeep::ui::PostModel* model = window.postModel();
    grid->setCurrentIndex(model->index(0, 0));
    grid->setFocus();
    watch.waitForPaint();
    double slowest = 0, slowestCpu = 0, total = 0, totalCpu = 0;
    long steps = 0, over = 0;
    while (grid->currentIndex().row() < model->rowCount() - 1) {
      const auto start = Clock::now();
      const double cpuStart = cpuMs();
      QTest::keyClick(grid, Qt::Key_PageDown);
      watch.waitForPaint();
      const double step = ms(Clock::now() - start);
      slowest = std::max(slowest, step);
      const double stepCpu = cpuMs() - cpuStart;
      slowestCpu = std::max(slowestCpu, stepCpu);
      totalCpu += stepCpu;
      if (step > 50) ++over;
      total += step;
      ++steps;
    }
    const double n = static_cast<double>(std::max(1L, steps));
    std::printf("%-24s %ld steps, slowest %.1f ms (cpu %.1f), mean %.2f ms (cpu %.2f), %ld above 50 ms\n",
                "PageDown first to last", steps, slowest, slowestCpu, total / n, totalCpu / n, over);
    std::printf("%-24s record %u\n", "  last row", model->recnoAt(grid->currentIndex().row()));
  }
  std::printf("%-24s %ld MB\n", "max RSS", maxRssMb());
  return 0;
}
