// The table editor's record list on tables of a few hundred to ten thousand
// records: reading the list anew (which every New, Save and Delete does) and
// a whole Save. The ignored-author table stands for all three editors.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/schemas.h"
#include "core/startup.h"
#include "core/ui.h"
#include "editors/table_editor.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace {

namespace fs = std::filesystem;
using postkeep::editors::EditorControl;
using postkeep::editors::EditorDesign;

// Do-nothing functions handed to the design's function slots below, so the timed work runs no
// extra code through them.
void nothing() {}
void nothingAt(const QString&, int, int) {}

// Built once on the first call and shared by both benchmarks; its 97 is the same number Folder
// selects as the work area before opening NOTUSER.DBF.
const EditorDesign& design() {
  static const EditorDesign d{
      "EDIT_BENCH",
      "NOTUSER",
      postkeep::core::kNotUserDbf,
      97,
      {{EditorControl::Kind::Text, "Text_PHPFORUM", 10, 90, 250, "PHPFORUM"},
       {EditorControl::Kind::Text, "Text_USERNAME", 40, 90, 250, "USERNAME"}},
      {{"Forum", "PHPFORUM", 175}, {"User", "USERNAME", 175}},
      "Text_PHPFORUM",
      nothingAt,
      nothing,
      nothing,
      nothing,
      nothing,
  };
  return d;
}

// A program folder whose ignored-author table has `records` records, open
// in the editor's work area.
class Folder {
 public:
  explicit Folder(int records) {
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; a failure
    // throws before anything else is set up.
    std::string pattern = (fs::temp_directory_path() / "postkeep-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    // Changes the process's working folder; the destructor never changes it back.
    fs::current_path(path_);
    std::ofstream(path_ / "postkeep.ini") << "[Settings]\nCheckHost=\n";
    // The quiet screen is in place before startUp runs and stays set until the destructor clears
    // it.
    postkeep::core::setUi(&quiet_);
    postkeep::core::startUp({}, path_.string() + "/");
    {
      // The block ends the table object's life before a work area opens the same file exclusively
      // below; usernames run from author 0 to author records-1.
      auto table = postkeep::xbase::Table::open(path_ / "NOTUSER.DBF", postkeep::xbase::OpenMode::Exclusive);
      for (int i = 0; i < records; ++i) {
        table->appendBlank();
        table->setString("PHPFORUM", "HMG Forum");
        table->setString("USERNAME", "author " + std::to_string(i));
        table->commit();
      }
    }
    auto& areas = postkeep::xbase::workAreas();
    // The table is opened in area 97 and put on record 1, then area 1 is selected again.
    areas.select(97);
    areas.use(path_ / "NOTUSER.DBF", postkeep::xbase::OpenMode::Exclusive);
    areas.current()->goTo(1);
    areas.select(1);
  }
  ~Folder() {
    // Areas close before the folder is removed, and the screen pointer is cleared before quiet_ is
    // destroyed after this body; the error_code keeps remove_all from throwing out of a
    // destructor.
    postkeep::xbase::workAreas().closeAll();
    postkeep::core::setUi(nullptr);
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

 private:
  fs::path path_;
  postkeep::core::QuietUi quiet_;
};

void BM_ListRefresh(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  postkeep::editors::RecordListModel model(design(), nullptr);
  for (auto _ : state) {
    model.refresh();
    benchmark::DoNotOptimize(model.rowCount());
  }
  // One item per record per refresh: 1000 records over 40 iterations gives 40,000 items.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListRefresh)->Arg(115)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Save(benchmark::State& state) {
  Folder folder(static_cast<int>(state.range(0)));
  postkeep::editors::TableEditor editor(design());
  for (auto _ : state) editor.replace();
}
BENCHMARK(BM_Save)->Arg(115)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication may take Qt's own options out of argc and argv before the benchmark library
  // parses what is left.
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
