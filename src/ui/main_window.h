// The main window "FORUM": the post grid of the current forum on the right,
// the selected post's fields, the forum selector, the quick filter and the
// link button on the left, the post's text below; main menu, context menu,
// optional toolbar (/T), a thin progress bar, the status bar and the hot keys.
//
// Controls carry the names of the design (Browse_Main, Combo_PhpBB,
// RadioGroup_1, RichEdit_Body, Text_TOPIC, ...) as objectName and accessible
// name. The window is also the program's screen (core::Ui): message boxes,
// the status line with its event pump, the busy cursor.
//
// Entries whose windows are built elsewhere go through ui::hooks().
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/config_ini.h"
#include "ui/post_record.h"
#include "ui/screen.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableView;
class QTextBrowser;
class QTimer;
class QToolBar;

namespace postkeep::xbase {
class Table;
}

namespace postkeep::ui {

class ClickLabel;
class ForumCombo;
class PostModel;

inline constexpr const char* kPostDbf = "FORUM.DBF";
inline constexpr const char* kPostCdx = "FORUM.CDX";
inline constexpr int kDesignWidth = 800;
inline constexpr int kDesignHeight = 600;
// The rows the controls use at the design size: the body box ends at 540.
inline constexpr int kDesignCanvasHeight = 550;

struct MainWindowSetup {
  core::IniValues ini;    // Config.ini as read at start
  int toolbarDivisor = 0;  // 14 with /T
  int toolbarOffset = 0;   // 26 with /T
};

class MainWindow : public QMainWindow, public Screen {
  Q_OBJECT

 public:
  explicit MainWindow(MainWindowSetup setup, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The main window while it exists (nullptr otherwise).
  static MainWindow* instance();
  const MainWindowSetup& setup() const { return setup_; }

  // --- start ---------------------------------------------------------------
  // The start-up handler, run once when the window first shows: the forum
  // saved in Config.ini, the design layout recorded, the quick filter, the
  // newest post, the saved size (scaled), the saved place (0, 0 centres).
  void DOINIT(const std::string& forum, const std::string& dbf = kPostDbf, const std::string& cdx = kPostCdx);
  // DOINIT with the values of setup().
  void DOINIT();
  // "&Save CONFIG.INI".
  void DOSAVEINI();
  // The window's place and size as Config.ini keeps them.
  core::WindowGeometry geometryForIni() const;
  // Brings the window to the front (a second copy asked for it).
  void raiseFromOtherCopy();

  // --- screen (core::Ui) -----------------------------------------------------
  // The status line: icon by keyword, then the text (SAYBARTEXT pumps).
  void statusLine(std::string_view text, std::string_view icon) override;
  void pumpEvents() override;
  void setCursor(std::string_view kind) override;  // SETNEWCURSOR

  // --- post display ---------------------------------------------------------
  void FORUM_STORE();
  // Goes to the record (0: the last in the current order and filter), shows
  // it, selects it in the grid, refits the columns when asked, focuses the grid.
  void DOBROWSEREFRESH(bool fitWidths = false, uint32_t recno = 0);
  void DOBROWSESETFOCUS(bool flag = true);
  void HEADSORT(int column);
  void DOLINK(const std::string& link);
  bool SHELLOPENFILE(const std::string& target);
  void RTF2CLIP(const std::string& box);
  void FINDREPLRTFPROC(const std::string& keyword);
  static void SETTRANSPARENCY(const QString& window, int percent);
  void SETNEWCURSOR(const std::string& kind);
  void DOUSERINFO();
  void HELPFILE();
  void DOOPENCOMBO();
  void TESTLOG();
  void SHOWMEMOCODE();

  // --- forums and the quick filter -------------------------------------------
  void FILLCOMBOFORUM(const std::string& saved, const std::string& dbf = kPostDbf,
                      const std::string& cdx = kPostCdx);
  void DOCHANGEFORUM(const std::string& dbf = kPostDbf, const std::string& cdx = kPostCdx);
  void DONEXTFORUM(const std::string& dbf = kPostDbf, const std::string& cdx = kPostCdx);
  void CHANGEFILTER();
  // The radio group's value, 1 to 4.
  int quickFilterValue() const;
  void setQuickFilterValue(int value);
  // Puts back a filter of the post table from its description.
  void applyFilterText(std::string_view description);

  // --- entries of the window -------------------------------------------------
  void openTopicLink();  // the link button
  void mailToAuthor();
  void renewThread();    // "&re-new this Thread"
  void cleanBodies();    // "clean &all from HTML"

  // --- for the windows opened from here --------------------------------------
  // The post table in work area 1, nullptr when none is open.
  xbase::Table* postTable() const;
  // The post shown (the grid's selected row); nullopt when none.
  std::optional<PostRecord> currentPost() const;
  PostModel* postModel() const { return model_; }
  QTableView* browse() const { return browse_; }
  QProgressBar* progressBar() const { return progress_; }
  // Whether a download, renewal, code refresh, cleaning or statistics run is
  // writing to the post table; the table's record then stays where that
  // run put it, and entries that would replace the table wait.
  bool writingRunning() const;
  // The grid forgets the post table (before something closes it) and finds
  // it again (after it was opened again).
  void detachPostTable();
  void attachPostTable();
  // The post table could not be opened again after a run that closed it:
  // another program holds it. The grid is emptied and the user told how to
  // try again (choosing the forum again opens it).
  void postTableHeldElsewhere(const std::string& path);
  // Marks a run of a window opened from here as writing (see writingRunning).
  void beginLongWork() { ++ownLongWork_; }
  void endLongWork() { --ownLongWork_; }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void buildMenus();
  void buildContextMenu();
  void buildToolBar();
  void buildStatusBar();
  void buildHotKeys();
  void applyColours();
  void canvasResized();
  void rowChanged();
  void showPost(const std::optional<PostRecord>& post);
  void setBodyText(const QString& body);
  void refuseLink(const std::string& link);
  bool busyRefusal();
  // One entry of a menu; an entry without a name is a separator.
  struct MenuEntry {
    const char* name = nullptr;
    const char* text = nullptr;
    const char* bitmap = nullptr;
    std::function<void()> action;
  };
  void fillMenu(QMenu* menu, std::initializer_list<MenuEntry> entries);

  MainWindowSetup setup_;
  QWidget* canvas_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTableView* browse_ = nullptr;
  PostModel* model_ = nullptr;
  ForumCombo* combo_ = nullptr;
  QWidget* radioGroup_ = nullptr;
  QButtonGroup* radioButtons_ = nullptr;
  QLineEdit* textLink_ = nullptr;
  QLineEdit* textTreadNo_ = nullptr;
  QLineEdit* textNoOfMsg_ = nullptr;
  QLineEdit* textLike_ = nullptr;
  ClickLabel* seekKeyword_ = nullptr;
  ClickLabel* seekAuthor_ = nullptr;
  ClickLabel* showCode_ = nullptr;
  QLineEdit* textDate_ = nullptr;
  QLineEdit* textTime_ = nullptr;
  QLineEdit* textCodLines_ = nullptr;
  QLineEdit* textTopic_ = nullptr;
  QLineEdit* textAuthor_ = nullptr;
  QLineEdit* text1Info_ = nullptr;
  QLineEdit* text2Info_ = nullptr;
  QTextBrowser* body_ = nullptr;
  QMenu* contextMenu_ = nullptr;
  QToolBar* toolBar_ = nullptr;
  QLabel* statusText_ = nullptr;
  ClickLabel* statusIcon_ = nullptr;
  QLabel* statusDate_ = nullptr;
  QLabel* statusClock_ = nullptr;
  QTimer* clock_ = nullptr;
  std::vector<std::string> bodyLinks_;  // link texts of the body, by anchor number
  int ownLongWork_ = 0;                 // runs of this window that write
  int appliedRadio_ = 1;                // the quick filter value in force
  bool scanShown_ = false;              // the status line shows the grid's search
  bool initialised_ = false;
};

}  // namespace postkeep::ui
