/*
 * Builds and runs the program's main window. The constructor creates the canvas, controls, menus,
 * toolbar, status bar and hot keys at fixed design coordinates shifted down by
 * setup_.toolbarOffset, and registers the window as the one instance. DOINIT must follow
 * construction: it fills the forum list, records the layout with GETLAYOUT, applies the filter,
 * sizes and places the window from the ini values, and only then sets initialised_. From that
 * point on, every canvas resize reruns LAYOUTADJUST. Menus, toolbar buttons and hot keys call the
 * same members and hooks().
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDate>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTableView>
#include <QTextBrowser>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "core/debug_log.h"
#include "core/instance.h"
#include "core/settings.h"
#include "core/startup.h"
#include "fetch/code_refresh.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/range_download.h"
#include "ui/convert.h"
#include "ui/hooks.h"
#include "ui/icons.h"
#include "ui/layout_scaling.h"
#include "ui/post_model.h"
#include "ui/widgets.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

MainWindow*& theWindow() {
  // Set at the end of the constructor and cleared by the destructor only while it still points at
  // that window; instance() returns null before and after.
  static MainWindow* window = nullptr;
  return window;
}

// Names a control for code, tests and assistive tools alike.
template <class W>
W* named(W* widget, const char* name) {
  // The object name also keys the layout records, which GETLAYOUT stores upper-cased.
  widget->setObjectName(QString::fromLatin1(name));
  widget->setAccessibleName(QString::fromLatin1(name));
  return widget;
}

// The status icon keywords, matched by their beginning.
constexpr const char* kStatusIcons[] = {"ICOGO", "ICOERROR", "ICORELOAD", "ICOREDO", "ICOCLEAN"};

}  // namespace

MainWindow::MainWindow(MainWindowSetup setup, QWidget* parent) : QMainWindow(parent), setup_(std::move(setup)) {
  named(this, kMainWindowName);
  setWindowTitle(qs(core::mainWindowTitle()));
  setWindowIcon(icon(QStringLiteral("KESTREL")));
  // The window is not deleted when it closes; closeEvent ends the program instead.
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* canvas = new Canvas(this);
  canvas->setObjectName(QStringLiteral("FORUM_Client"));
  canvas_ = canvas;
  setCentralWidget(canvas_);
  // With /T the toolbar takes the top rows the design leaves it.
  setCanvasDesignArea(this, QRect(0, setup_.toolbarOffset, kDesignWidth, kDesignCanvasHeight - setup_.toolbarOffset));
  QFont font(QStringLiteral("Arial"), 11);
  canvas_->setFont(font);

  // The controls are parented to canvas_, so the canvas must exist first, and applyColours comes
  // last because it paints the canvas children these calls create.
  buildControls();
  buildMenus();
  buildContextMenu();
  buildToolBar();
  buildStatusBar();
  buildHotKeys();
  applyColours();

  // The client area at the design size; the bars come on top of it.
  canvas_->setMinimumSize(1, 1);
  // canvasResized is connected only after this resize, and it also waits for initialised_, so no
  // layout runs before DOINIT has recorded the design geometry.
  resize(kDesignWidth, kDesignHeight);
  connect(canvas, &Canvas::resized, this, &MainWindow::canvasResized);
  theWindow() = this;
}

MainWindow::~MainWindow() {
  if (theWindow() == this) theWindow() = nullptr;
  if (&core::ui() == this) core::setUi(nullptr);
}

MainWindow* MainWindow::instance() { return theWindow(); }

void MainWindow::buildControls() {
  // Rows below the toolbar are pushed down by the offset. With an offset of 40 the grid is built
  // at row 50, and the design area set in the constructor, whose top is 40, moves it back up by 40
  // when it is laid out.
  const int offset = setup_.toolbarOffset;
  auto place = [](QWidget* w, int row, int col, int width, int height) { w->setGeometry(col, row, width, height); };
  progress_ = named(new QProgressBar(canvas_), "ProgressBar_1");
  progress_->setRange(1, 100);
  progress_->setValue(100);
  progress_->setTextVisible(false);
  progress_->setFont(QFont(QStringLiteral("Arial"), 1));
  // Placed at row 1 without the offset, so with an offset above 1 it lies above the design area's
  // top and keeps its row.
  place(progress_, 1, 0, 790, 3);
  progress_->hide();

  browse_ = named(new QTableView(canvas_), "Browse_Main");
  model_ = new PostModel(this);
  browse_->setModel(model_);
  browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
  browse_->setSelectionMode(QAbstractItemView::SingleSelection);
  browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  browse_->verticalHeader()->hide();
  browse_->verticalHeader()->setDefaultSectionSize(22);
  browse_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  browse_->horizontalHeader()->setSectionsClickable(true);
  browse_->horizontalHeader()->setHighlightSections(false);
  // Columns fit the rows on screen only, never the whole table.
  browse_->horizontalHeader()->setResizeContentsPrecision(0);
  browse_->verticalHeader()->setResizeContentsPrecision(0);
  browse_->setWordWrap(false);
  browse_->setContextMenuPolicy(Qt::NoContextMenu);
  browse_->setTabKeyNavigation(false);
  // fitColumns uses these widths, scaled by the horizontal factor, while the grid has no rows;
  // they match the starting widths set below.
  browse_->setProperty("designColumnWidths", QVariantList{100, 200, 60, 60});
  browse_->setProperty("designRowHeight", 22);
  for (int column = 0; const int width : {100, 200, 60, 60}) browse_->setColumnWidth(column++, width);
  place(browse_, 10 + offset, 370, 404, 284);
  connect(browse_->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int section) { HEADSORT(section + 1); });
  connect(browse_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { rowChanged(); });
  // Rows found above the known ones must not move what the grid shows.
  connect(model_, &PostModel::rowsPrepended, this, [this](int count) {
    QScrollBar* bar = browse_->verticalScrollBar();
    // The grid is laid out again before the bar moves, so that its range already covers the new
    // rows.
    const int value = bar->value();
    browse_->doItemsLayout();
    bar->setValue(value + count);
  });
  connect(model_, &PostModel::scanProgress, this, [this](qint64 read, qint64 total, qint64 found) {
    // While writing work runs, the status line belongs to that work.
    if (writingRunning()) return;
    statusText_->setText(QStringLiteral("reading posts: %L1 of %L2, %L3 shown").arg(read).arg(total).arg(found));
    // Marks the status text as the scan's own, so scanFinished clears only that text and leaves
    // any message statusLine has set since.
    scanShown_ = true;
  });
  connect(model_, &PostModel::scanFinished, this, [this] {
    if (scanShown_) statusText_->clear();
    scanShown_ = false;
  });

  combo_ = named(new ForumCombo(canvas_), "Combo_PhpBB");
  combo_->addItem(QString());
  // 300 / 24 gives 12 visible entries.
  combo_->setMaxVisibleItems(300 / 24);
  place(combo_, 10 + offset, 70, 290, 24);
  connect(combo_, &ForumCombo::listClosed, this, [this] {
    DOCHANGEFORUM();
    DOBROWSESETFOCUS();
  });
  connect(combo_, &ForumCombo::focusLost, this, [this] { DOBROWSESETFOCUS(); });

  radioGroup_ = named(new QWidget(canvas_), "RadioGroup_1");
  // Makes LAYOUTADJUST treat the group as RADIOGROUP and respace its buttons; with buttonWidth 80,
  // its room is 3 × 87 + 80 = 341 design pixels.
  radioGroup_->setProperty("controlType", QStringLiteral("RADIOGROUP"));
  radioGroup_->setProperty("buttonWidth", 80);
  radioGroup_->setAutoFillBackground(true);
  radioButtons_ = new QButtonGroup(radioGroup_);
  int value = 1;
  for (const char* caption : {"&No Filter", "C &or A", "&Code", "&Attachment"}) {
    auto* button = new QRadioButton(QString::fromLatin1(caption), radioGroup_);
    button->setObjectName(QStringLiteral("RadioGroup_1_%1").arg(value));
    button->setAccessibleName(QString(QString::fromLatin1(caption)).remove(QLatin1Char('&')));
    button->setGeometry((value - 1) * 80, 0, 80, 24);
    radioButtons_->addButton(button, value++);
  }
  // Checked before idToggled is connected, so this does not call CHANGEFILTER; DOINIT applies the
  // filter instead.
  radioButtons_->button(1)->setChecked(true);
  // Four buttons 80 wide; the group has the width of the left column.
  place(radioGroup_, 152 + offset, 10, 350, 24);
  connect(radioButtons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    // idToggled fires for the button losing its check as well; only the newly checked one changes
    // the filter, so each switch filters once.
    if (checked) CHANGEFILTER();
  });

  auto* link = named(new QPushButton(QStringLiteral("&Link"), canvas_), "Button_Link");
  link->setToolTip(QStringLiteral("open URL Link"));
  // With a toolbar the button sits two rows lower.
  place(link, 6 + offset + (setup_.toolbarDivisor > 0 ? 2 : 0), 10, 56, 30);
  connect(link, &QPushButton::clicked, this, &MainWindow::openTopicLink);

  // The labels and text boxes of the post's fields, in the design's order.
  // Text boxes take up to `length` characters; the topic and running numbers
  // as many digits as their fields hold (TOPICNO 10, NOOFMSG 5), so that a
  // shown number is never cut.
  enum Kind { Label, Text, Number };
  struct Field {
    Kind kind;
    const char* name;
    const char* text;  // a label's caption
    int row, col, width, length;
    // Receives the created text box; null for labels.
    QLineEdit** box;
  };
  const Field fields[] = {
      {Text, "Text_LINK", "", 40, 10, 350, 250, &textLink_},
      {Label, "Label_TREADNO", "No", 68, 10, 56, 0, nullptr},
      {Number, "Text_TREADNO", "", 68, 70, 60, 10, &textTreadNo_},
      {Label, "Label_FORUM", "Msg No.", 96, 10, 56, 0, nullptr},
      {Number, "Text_NOOFMSG", "", 96, 70, 60, 5, &textNoOfMsg_},
      {Label, "Label_LIKE", "Like", 124, 10, 56, 0, nullptr},
      {Number, "Text_LIKE", "", 124, 70, 60, 1, &textLike_},
      {Label, "SEEK_KEYWORD", "no Kewword", 68, 140, 90, 0, nullptr},
      {Label, "SEEK_AUTHOR", "no Author", 96, 140, 90, 0, nullptr},
      {Label, "SHOW_CODE", "", 124, 140, 90, 0, nullptr},
      {Label, "Label_TDATE", "Date", 68, 240, 40, 0, nullptr},
      {Text, "Text_TDATE", "", 68, 280, 80, 10, &textDate_},
      {Label, "Label_TTIME", "Time", 96, 240, 40, 0, nullptr},
      {Text, "Text_TTIME", "", 96, 280, 80, 8, &textTime_},
      {Label, "Label_LINES", "Lines", 124, 240, 40, 0, nullptr},
      {Number, "Text_CODLINES", "", 124, 280, 80, 4, &textCodLines_},
      {Label, "Label_TOPIC", "Topic", 186, 10, 56, 0, nullptr},
      {Text, "Text_TOPIC", "", 186, 70, 290, 65, &textTopic_},
      {Label, "Label_AUTHOR", "Author", 214, 10, 56, 0, nullptr},
      {Text, "Text_AUTHOR", "", 214, 70, 290, 40, &textAuthor_},
      {Label, "Label_1INFO", "Info1", 242, 10, 56, 0, nullptr},
      {Text, "Text_1INFO", "", 242, 70, 290, 15, &text1Info_},
      {Label, "Label_2INFO", "Info2", 270, 10, 56, 0, nullptr},
      {Text, "Text_2INFO", "", 270, 70, 290, 15, &text2Info_},
  };
  for (const Field& f : fields) {
    if (f.kind == Label) {
      auto* l = named(new ClickLabel(QString::fromLatin1(f.text), canvas_), f.name);
      l->setAutoFillBackground(true);
      place(l, f.row + offset, f.col, f.width, 24);
      continue;
    }
    auto* box = named(new QLineEdit(canvas_), f.name);
    // Caps what may be typed: a date at 10 characters, a time at 8.
    box->setMaxLength(f.length);
    if (f.kind == Number) {
      box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Number boxes start at "0", right-aligned.
      box->setText(QStringLiteral("0"));
    }
    place(box, f.row + offset, f.col, f.width, 24);
    *f.box = box;
  }
  // Looked up by the names in the table above, so a renamed entry must be renamed here as well.
  seekKeyword_ = canvas_->findChild<ClickLabel*>(QStringLiteral("SEEK_KEYWORD"));
  seekKeyword_->setToolTip(QStringLiteral("click call Filter"));
  // The filter dialog opens on page 1 for the keyword and on page 2 for the author.
  connect(seekKeyword_, &ClickLabel::clicked, this, [this] { hooks().filterDialog(*this, 1); });
  seekAuthor_ = canvas_->findChild<ClickLabel*>(QStringLiteral("SEEK_AUTHOR"));
  seekAuthor_->setToolTip(QStringLiteral("click call Filter"));
  connect(seekAuthor_, &ClickLabel::clicked, this, [this] { hooks().filterDialog(*this, 2); });
  showCode_ = canvas_->findChild<ClickLabel*>(QStringLiteral("SHOW_CODE"));
  showCode_->setToolTip(QStringLiteral("click to open Window"));
  connect(showCode_, &ClickLabel::clicked, this, &MainWindow::SHOWMEMOCODE);

  body_ = named(new QTextBrowser(canvas_), "RichEdit_Body");
  // Set up like a LinkBox, but its links live in bodyLinks_ and a click goes to DOLINK, which
  // decides what may open.
  body_->setOpenLinks(false);
  body_->setOpenExternalLinks(false);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  body_->setLineWrapMode(QTextEdit::WidgetWidth);
  body_->setContextMenuPolicy(Qt::NoContextMenu);
  body_->setTabChangesFocus(true);
  body_->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
  place(body_, 300 + offset, 10, 764, 240 - offset);
  connect(body_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    bool ok = false;
    const int n = url.fragment().toInt(&ok);
    // The anchor "#n" indexes bodyLinks_; malformed or out-of-range anchors do nothing.
    if (ok && n >= 0 && static_cast<size_t>(n) < bodyLinks_.size()) DOLINK(bodyLinks_[static_cast<size_t>(n)]);
  });

  // The tab order is Qt's default one, the order of creation, as designed.
}

void MainWindow::fillMenu(QMenu* menu, std::initializer_list<MenuEntry> entries) {
  for (const MenuEntry& e : entries) {
    // An entry with no name, such as MenuEntry{}, becomes a separator.
    if (!e.name) {
      menu->addSeparator();
      continue;
    }
    QAction* a = menu->addAction(icon(QString::fromLatin1(e.bitmap)), QString::fromLatin1(e.text));
    a->setObjectName(QString::fromLatin1(e.name));
    // The action is copied into the connection, so it outlives the temporary entry list.
    connect(a, &QAction::triggered, this, [action = e.action] { action(); });
  }
}

void MainWindow::buildMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  const MenuEntry separator{};
  auto addMenu = [bar](const char* title, const char* name) {
    QMenu* menu = bar->addMenu(QString::fromLatin1(title));
    menu->setObjectName(QString::fromLatin1(name));
    return menu;
  };
  fillMenu(addMenu("&Menu", "Menu_Menu"), {
      {"Menu_SAVEINI", "&Save CONFIG.INI", "MYSAVE", [this] { DOSAVEINI(); }},
      separator,
      {"Menu_EXIT", "E&xit", "MYEXIT", [this] { close(); }},
  });
  fillMenu(addMenu("&Database", "Menu_Database"), {
      {"Menu_PHPBB", "&phpBB", "MYPHPBB", [this] { hooks().editForums(*this, setup_.toolbarDivisor); }},
      separator,
      {"Menu_HTMLSIGN", "&HTML Sign", "MYHTML", [this] { hooks().editSigns(*this, setup_.toolbarDivisor); }},
      separator,
      {"Menu_AUTOR", "&Autor", "MYUSER", [this] { hooks().editAuthors(*this, setup_.toolbarDivisor); }},
      separator,
      {"Menu_COLOR", "&Color", "MYCOLOR", [this] { hooks().colours(*this); }},
      separator,
  });
  fillMenu(addMenu("&About", "Menu_About"), {
      {"Menu_IPINFO", "&IP Info", "MYINFO32", [this] { hooks().ipInfo(*this); }},
      separator,
      {"Menu_MAILTO", "&Mail to author...", "MYEMAIL32", [this] { mailToAuthor(); }},
  });
}

void MainWindow::buildContextMenu() {
  contextMenu_ = new QMenu(this);
  contextMenu_->setObjectName(QStringLiteral("ContextMenu"));
  const MenuEntry separator{};
  // The first entries only when there is no toolbar to offer them.
  if (setup_.toolbarDivisor <= 0) {
    // The captions are padded with spaces so that the key hints line up.
    fillMenu(contextMenu_, {
        {"Context_NEXTFORUM", "&next Forum                   ", "MYPHPBB", [this] { DONEXTFORUM(); }},
        separator,
        {"Context_DOWNLOAD", "&Download                                    (F7)", "MYGO",
         [this] { hooks().rangeDownload(*this); }},
        separator,
        {"Context_RENEW", "&re-new this Thread", "MYRELOAD", [this] { renewThread(); }},
        {"Context_ALLCODE", "re-new ALL C&ODE of Forum", "MYALLCODE", [this] { hooks().renewCode(*this); }},
        separator,
        {"Context_CLEAN", "clean &all from HTML", "MYCLEAN32", [this] { cleanBodies(); }},
        separator,
        {"Context_FILTER", "SET &Filter                             (CTRL+F)", "MYFILTER",
         [this] { hooks().filterDialog(*this, 1); }},
        separator,
    });
  }
  // These entries appear with or without a toolbar.
  fillMenu(contextMenu_, {
      {"Context_COPY", "&Copy Select to Clipboard", "MYCLIP", [this] { RTF2CLIP("BODY"); }},
      separator,
      {"Context_TRANSLATE", "&Translate MEMO", "MYNETWORK", [this] { hooks().translate(*this, setup_.ini); }},
  });
}

void MainWindow::buildToolBar() {
  // Without a positive divisor there is no toolbar, and the context menu offers its commands
  // instead.
  if (setup_.toolbarDivisor <= 0) return;
  toolBar_ = named(new QToolBar(this), "ToolBar_1");
  toolBar_->setMovable(false);
  toolBar_->setFloatable(false);
  toolBar_->setIconSize(QSize(32, 32));
  toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // Each button is the ini Width divided by the divisor: a Width of "1200" with a divisor of 15
  // gives 80 pixels. A width below 1 becomes 1 below.
  const int width = static_cast<int>(core::leadingNumber(setup_.ini.Width)) / setup_.toolbarDivisor;
  struct Button {
    const char* name;
    const char* bitmap;
    const char* tooltip;
    std::function<void()> action;
    bool separator;
  };
  // The MYDUMMY entries have no action and become disabled gaps; a true last field puts a
  // separator after the button.
  const Button buttons[] = {
      {"MYEXIT", "MYEXIT", "Exit", [this] { close(); }, true},
      {"MYDUMMY1", nullptr, nullptr, nullptr, true},
      {"MYPHPBB", "MYPHPBB", "next Forum", [this] { DONEXTFORUM(); }, true},
      {"MYGO", "MYGO", "F7 Download new Message", [this] { hooks().rangeDownload(*this); }, true},
      {"MYRELOAD", "MYRELOAD", "re-new this Thread", [this] { renewThread(); }, false},
      {"MYALLCODE", "MYALLCODE", "re-new ALL CODE of Forum", [this] { hooks().renewCode(*this); }, true},
      {"MYDUMMY2", nullptr, nullptr, nullptr, true},
      {"MYCLEAN32", "MYCLEAN32", "clean all from HTML", [this] { cleanBodies(); }, true},
      {"MYDUMMY3", nullptr, nullptr, nullptr, true},
      {"MYFILTER", "MYFILTER", "CTRL+F SET Filter", [this] { hooks().filterDialog(*this, 1); }, true},
      {"MYDUMMY4", nullptr, nullptr, nullptr, true},
      {"MYCLIPBOARD", "MYCLIP", "Copy Select to Clipboard", [this] { RTF2CLIP("BODY"); }, false},
      {"MYTRANSLATE", "MYNETWORK", "Translate MEMO", [this] { hooks().translate(*this, setup_.ini); }, false},
      {"MYDUMMY5", nullptr, nullptr, nullptr, true},
      {"MYABOUT", "MYEMAIL32", "Mail to author...", [this] { mailToAuthor(); }, false},
  };
  for (const Button& b : buttons) {
    auto* button = named(new QToolButton(toolBar_), b.name);
    button->setAutoRaise(true);
    button->setFixedSize(std::max(1, width), 50);
    button->setIconSize(QSize(32, 32));
    // The buttons never take focus, so a click leaves focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    if (b.bitmap) button->setIcon(icon(QString::fromLatin1(b.bitmap)));
    if (b.tooltip) button->setToolTip(QString::fromLatin1(b.tooltip));
    if (b.action) {
      connect(button, &QToolButton::clicked, this, [action = b.action] { action(); });
    } else {
      button->setEnabled(false);
    }
    toolBar_->addWidget(button);
    if (b.separator) toolBar_->addSeparator();
  }
}

void MainWindow::buildStatusBar() {
  QStatusBar* bar = named(new QStatusBar(this), "StatusBar");
  bar->setFont(QFont(QStringLiteral("Arial"), 11));
  setStatusBar(bar);
  statusText_ = named(new QLabel(QStringLiteral("press F1 for help"), bar), "StatusBar_Text");
  statusText_->setMinimumWidth(1);
  statusIcon_ = named(new ClickLabel(bar), "StatusBar_Icon");
  // A fixed width keeps the text from shifting when the icon is set or cleared.
  statusIcon_->setFixedWidth(24);
  statusIcon_->setAlignment(Qt::AlignCenter);
  statusIcon_->setToolTip(QStringLiteral("Error List"));
  statusDate_ = named(new QLabel(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")), bar), "StatusBar_Date");
  statusDate_->setFixedWidth(100);
  statusDate_->setAlignment(Qt::AlignCenter);
  statusClock_ = named(new QLabel(bar), "StatusBar_Clock");
  statusClock_->setFixedWidth(100);
  statusClock_->setAlignment(Qt::AlignCenter);
  bar->addWidget(statusText_, 1);
  bar->addPermanentWidget(statusIcon_);
  bar->addPermanentWidget(statusDate_);
  bar->addPermanentWidget(statusClock_);
  // Clicking the status icon opens the error list.
  connect(statusIcon_, &ClickLabel::clicked, this, [] { fetch::DOERRORLOG("LISTBOX"); });
  clock_ = new QTimer(this);
  clock_->setObjectName(QStringLiteral("Timer_Clock"));
  auto tick = [this] { statusClock_->setText(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))); };
  // Run once at once so the clock is not blank for the first second, then every 1000 ms.
  tick();
  connect(clock_, &QTimer::timeout, this, tick);
  clock_->start(1000);
}

void MainWindow::buildHotKeys() {
  struct HotKey {
    QKeySequence key;
    const char* name;
    std::function<void()> action;
  };
  const HotKey keys[] = {
      {QKeySequence(Qt::Key_Escape), "HotKey_Escape", [] {}},
      {QKeySequence(Qt::Key_F1), "HotKey_F1", [this] { HELPFILE(); }},
      {QKeySequence(Qt::Key_F5), "HotKey_F5", [this] { SHOWMEMOCODE(); }},
      {QKeySequence(Qt::Key_F7), "HotKey_F7", [this] { hooks().rangeDownload(*this); }},
      {QKeySequence(Qt::Key_F9), "HotKey_F9", [this] { DOOPENCOMBO(); }},
      {QKeySequence(Qt::Key_F11), "HotKey_F11", [this] { TESTLOG(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_U), "HotKey_CtrlU", [this] { DOUSERINFO(); }},
      {QKeySequence(Qt::CTRL | Qt::Key_F), "HotKey_CtrlF", [this] { hooks().filterDialog(*this, 1); }},
  };
  for (const HotKey& k : keys) {
    auto* shortcut = new QShortcut(k.key, this);
    shortcut->setObjectName(QString::fromLatin1(k.name));
    // Active whenever this window is active, whichever child has focus; auto-repeat is off so a
    // held key such as F7 fires once.
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, this, [action = k.action] { action(); });
  }
}

void MainWindow::applyColours() {
  const QColor background = colour(core::settings().BGFONT);
  const QColor text = colour(core::settings().FGFONT);
  auto paint = [&](QWidget* w) {
    QPalette p = w->palette();
    // An invalid colour from the settings leaves the palette's own colours in place.
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
      if (background.isValid()) p.setColor(role, background);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      if (text.isValid()) p.setColor(role, text);
    w->setPalette(p);
  };
  paint(canvas_);
  canvas_->setAutoFillBackground(true);
  for (QWidget* w : canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const QString name = w->objectName();
    // These four controls keep the application palette instead of the configured colours.
    if (name == QLatin1String("Combo_PhpBB") || name == QLatin1String("RadioGroup_1") ||
        name == QLatin1String("Button_Link") || name == QLatin1String("RichEdit_Body")) {
      w->setPalette(QApplication::palette());
      continue;
    }
    paint(w);
  }
}

void MainWindow::canvasResized() {
  // Before DOINIT no layout has been recorded, so resizes are ignored.
  if (initialised_) LAYOUTADJUST(this, kDesignWidth, kDesignHeight);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  // The grid and the body box have NoContextMenu, so a right-click on them also reaches this menu.
  contextMenu_->popup(event->globalPos());
  event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // BEFORERELEASE: nothing to add. Closing the main window ends the program,
  // also while other windows of it are open.
  event->accept();
  // Quitting is queued, so this close finishes first; the program ends even while other windows
  // are open.
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}


void MainWindow::statusLine(std::string_view text, std::string_view iconWord) {
  // "ICONONE" clears the icon; any other word shows the first keyword it begins with, so
  // "ICOERROR2" shows ICOERROR. An unknown word leaves the previous picture.
  if (iconWord.substr(0, 7) == "ICONONE") {
    statusIcon_->clear();
  } else {
    for (const char* keyword : kStatusIcons) {
      if (iconWord.substr(0, std::char_traits<char>::length(keyword)) == keyword) {
        statusIcon_->setPixmap(pixmap(QString::fromLatin1(keyword), 16));
        statusIcon_->setProperty("iconName", QString::fromLatin1(keyword));
        break;
      }
    }
  }
  // Keeps iconName empty whenever no picture is shown.
  if (statusIcon_->pixmap().isNull()) statusIcon_->setProperty("iconName", QString());
  statusText_->setText(qs(text));
  // The text is no longer the scan's, so a later scanFinished leaves it.
  scanShown_ = false;
  // A run that writes reports every post it stores: the rows on screen are
  // read again, so that they show what it changed.
  if (writingRunning()) model_->forgetRowTexts();
}

// Handles pending events so the window keeps responding during long work done in this thread.
void MainWindow::pumpEvents() { QCoreApplication::processEvents(); }

void MainWindow::setCursor(std::string_view kind) { SETNEWCURSOR(std::string(kind)); }

core::WindowGeometry MainWindow::geometryForIni() const {
  const QRect frame = frameGeometry();
  // Position of the frame including its decorations, but the size of the window without them, in
  // the order row, col, width, height.
  return {frame.y(), frame.x(), width(), height()};
}

void MainWindow::DOSAVEINI() { core::DOSAVEINI(setup_.ini); }

void MainWindow::raiseFromOtherCopy() {
  core::ONDUMMY({core::timeOfDay(), "raised by a second copy"});
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
  update();
}

// The forum and both file names come from the ini settings and fixed names.
void MainWindow::DOINIT() { DOINIT(setup_.ini.Forum, kPostDbf, kPostCdx); }

void MainWindow::DOINIT(const std::string& forum, const std::string& dbf, const std::string& cdx) {
  FILLCOMBOFORUM(forum, dbf, cdx);
  // Recorded after the forum list is filled and before the ini size is applied, so the records
  // hold the design geometry.
  GETLAYOUT(this);
  CHANGEFILTER();
  const int width = static_cast<int>(core::leadingNumber(setup_.ini.Width));
  const int height = static_cast<int>(core::leadingNumber(setup_.ini.Height));
  // A missing, zero or negative size keeps the design size.
  if (width > 0 && height > 0) resize(width, height);
  initialised_ = true;
  // Called directly, because only from now on does canvasResized lay the window out.
  LAYOUTADJUST(this, kDesignWidth, kDesignHeight);
  const long row = core::leadingNumber(setup_.ini.Row);
  const long col = core::leadingNumber(setup_.ini.Col);
  // Both 0 centres the window on its screen's free area; otherwise the ini position is used as
  // column and row.
  if (row == 0 && col == 0) {
    if (QScreen* screen = this->screen()) {
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
  } else {
    move(static_cast<int>(col), static_cast<int>(row));
  }
}

bool MainWindow::writingRunning() const {
  // Writing work is this window's own long work, a range download or a code refresh; any one of
  // them counts.
  return ownLongWork_ > 0 || fetch::rangeRunning() || fetch::codeRefreshFlags().running;
}

bool MainWindow::busyRefusal() {
  // On true the caller is expected to give up; the status line has already said why.
  if (!writingRunning()) return false;
  core::SAYBARTEXT("busy: wait until the running work has ended", "TEXT");
  return true;
}

// The post table is the one open in the forum's work area.
xbase::Table* MainWindow::postTable() const { return xbase::workAreas().at(fetch::kForumArea); }

}  // namespace postkeep::ui
