/*
 * Edits the keyword, the author list and the not-user switch kept in settings, and applies them to
 * the main window's post table. DOSETFILTERTO selects the forum work area, then either refocuses a
 * visible dialog tracked by openDialog or builds one on its stack and returns after run(). On Go,
 * DOSETNEWFILTER stores the three values. It then either seeks the topic number the keyword begins
 * with in DUPECHECK order, or repaints the main window's filter labels and calls CHANGEFILTER. F9
 * fills the author list from the not-user table rows whose forum name starts with the dialog
 * title.
 */
#include "ui/filter_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <cmath>

#include "core/net.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/forum_table.h"
#include "fetch/text_functions.h"
#include "ui/convert.h"
#include "ui/main_window.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::ui {
namespace {

QPointer<FilterDialog>& openDialog() {
  static QPointer<FilterDialog> dialog;
  return dialog;
}

// A label of the main window in these colours with this text.
void paintLabel(MainWindow& main, const char* name, const QString& text, const core::Rgb& background,
                const core::Rgb& foreground) {
  auto* label = main.findChild<QLabel*>(QString::fromLatin1(name));
  if (!label) return;
  QPalette p = label->palette();
  if (const QColor c = colour(background); c.isValid()) p.setColor(QPalette::Window, c);
  if (const QColor c = colour(foreground); c.isValid()) p.setColor(QPalette::WindowText, c);
  label->setPalette(p);
  label->setText(text);
}

// Seeks the topic's earliest post in the DUPECHECK order (topic, date,
// time). The key writes a topic above 99999 as "*****", as it does every
// such topic: their records are walked to the topic's own.
bool seekTopic(xbase::Table& table, int64_t topic) {
  if (!table.seek(fetch::STRZERO(topic, 5))) return false;
  // For a topic up to 99999 the first record after a successful seek already matches; only the
  // shared overflow key needs further steps.
  for (; !table.eof(); table.skip()) {
    // TOPICNO is read as a number and rounded, so a stored 123.0 compares equal to 123.
    const int64_t stored = std::llround(table.getNumber("TOPICNO"));
    if (stored == topic) return true;
    if (stored <= 99999) return false;  // past the records of the key
  }
  return false;
}

constexpr core::Rgb kGreen{0, 255, 0};
constexpr core::Rgb kRed{255, 0, 0};
constexpr core::Rgb kBlack{0, 0, 0};

}  // namespace

// Blanks are skipped, then digits are accumulated until the first non-digit, so "  42abc" gives
// 42. Clamping to 10^15 at each step keeps number*10 far from int64 overflow however many digits
// follow. An all-blank or empty keyword makes find_first_not_of return npos, which ends the loop
// at once with 0.
int64_t leadingTopicNumber(std::string_view keyword) {
  constexpr int64_t kMost = 1000000000000000;
  size_t i = keyword.find_first_not_of(' ');
  int64_t number = 0;
  for (; i < keyword.size() && keyword[i] >= '0' && keyword[i] <= '9'; ++i)
    number = std::min(number * 10 + (keyword[i] - '0'), kMost);
  return number;
}

FilterDialog::FilterDialog(MainWindow& main) : SmallDialog(main, QStringLiteral("FilterFor"), currentForumName()) {
  const core::Settings& s = core::settings();
  label("Label_1", QStringLiteral("Keyword"), 20, 10, 148, 24, 11);
  label("Label_2", QStringLiteral("Author"), 20, 160, 100, 24, 11);
  keyword_ = textBox("Text_Keyword", qs(s.CWORKKEYWORD), 50, 10, 148, 24, false);
  author_ = textBox("Text_Author", qs(s.CWORKAUTHOR), 50, 160, 148, 24, false);
  notUser_ = new QCheckBox(QStringLiteral("&Not User"), this);
  notUser_->setObjectName(QStringLiteral("NotUser"));
  notUser_->setAccessibleName(QStringLiteral("NotUser"));
  notUser_->setFont(QFont(QStringLiteral("Arial"), 11));
  notUser_->setGeometry(160, 80, 120, 28);
  notUser_->setChecked(s.LNOTUSER);
  notUser_->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  notUser_->setAutoFillBackground(true);
  notUser_->setPalette(QPalette());
  auto* go = button("Button_NewFilter", QStringLiteral("&Go"), "MYGO", true, 110, 10, 300, 46);
  go->setDefault(true);
  connect(go, &QPushButton::clicked, this, &FilterDialog::DOSETNEWFILTER);

  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(help, &QShortcut::activated, this,
          [] { core::ui().msgBox("F9 fill not User from DBF", "", core::MsgIcon::Info); });
  auto* fill = new QShortcut(QKeySequence(Qt::Key_F9), this);
  connect(fill, &QShortcut::activated, this, [this] { FILLNOTUSER(windowTitle()); });
  place();
  // Registering the dialog lets DOSETFILTERTO refocus it while it is shown.
  openDialog() = this;
}

FilterDialog::~FilterDialog() = default;

FilterDialog* FilterDialog::current() { return openDialog(); }

void FilterDialog::DOSETFILTERTO(MainWindow& main, int focus) {
  // Only a visible dialog is refocused; a registered but hidden one falls through, and a new
  // dialog is built.
  if (FilterDialog* open = current(); open && open->isVisible()) {
    open->raise();
    open->activateWindow();
    open->focusField(focus);
    return;
  }
  // The forum work area is made current before the post table is checked.
  xbase::workAreas().select(fetch::kForumArea);
  if (!main.postTable()) {
    core::ui().msgBox("need DBF", "", core::MsgIcon::Info);
    return;
  }
  // The dialog lives in this stack frame and run() holds the call until it closes; the QPointer in
  // openDialog clears when the dialog goes out of scope.
  FilterDialog dialog(main);
  dialog.show();
  dialog.focusField(focus);
  dialog.run();
}

void FilterDialog::focusField(int focus) {
  if (focus == 1) keyword_->setFocus(Qt::OtherFocusReason);
  if (focus == 2) author_->setFocus(Qt::OtherFocusReason);
}

void FilterDialog::DOSETNEWFILTER() {
  if (main().writingRunning()) {
    // A run is using the table's order and filter: the values wait.
    core::SAYBARTEXT("busy: wait until the running work has ended", "TEXT");
    return;
  }
  core::Settings& s = core::settings();
  // The values are stored before anything else, so the next dialog opens with them even when a
  // topic jump follows instead of a filter.
  s.CWORKKEYWORD = keyword_->text().toStdString();
  s.CWORKAUTHOR = author_->text().toStdString();
  s.LNOTUSER = notUser_->isChecked();

  // A keyword starting with digits jumps to a topic instead of filtering: "1234 foo" gives 1234
  // and skips the label update and CHANGEFILTER.
  const int64_t topic = leadingTopicNumber(s.CWORKKEYWORD);
  if (topic > 0) {
    if (xbase::Table* table = main().postTable()) {
      table->setOrder("DUPECHECK");
      if (seekTopic(*table, topic)) {
        // On a hit the keyword is cleared and its label blanked, so the topic number is not kept
        // as a filter word, and the browse refreshes at the found record.
        s.CWORKKEYWORD.clear();
        if (auto* label = main().findChild<QLabel*>(QStringLiteral("SEEK_KEYWORD"))) label->clear();
        main().DOBROWSEREFRESH(false, table->recNo());
      } else {
        // On a miss the stored keyword stays, the table goes back to MSGDATE order, and the browse
        // refreshes without a target record.
        table->setOrder("MSGDATE");
        main().DOBROWSEREFRESH();
      }
    }
  } else {
    showFilterLabels();
    main().CHANGEFILTER();
  }
  // The dialog closes before the main window is activated, so the focus goes back to the browse.
  close();
  main().activateWindow();
  main().DOBROWSESETFOCUS();
}

void FilterDialog::showFilterLabels() {
  const core::Settings& s = core::settings();
  if (!s.CWORKKEYWORD.empty()) {
    // An active keyword shows black on green; an empty one shows the placeholder text in the
    // settings colours.
    paintLabel(main(), "SEEK_KEYWORD", qs(s.CWORKKEYWORD), kGreen, kBlack);
  } else {
    paintLabel(main(), "SEEK_KEYWORD", QStringLiteral("no Kewword"), s.BGFONT, s.FGFONT);
  }
  if (!s.CWORKAUTHOR.empty()) {
    // The author label turns red when the list names excluded authors and green when it names the
    // only ones shown.
    paintLabel(main(), "SEEK_AUTHOR", qs(s.CWORKAUTHOR), s.LNOTUSER ? kRed : kGreen, kBlack);
  } else {
    paintLabel(main(), "SEEK_AUTHOR", QStringLiteral("no Author"), s.BGFONT, s.FGFONT);
  }
}

void FilterDialog::FILLNOTUSER(const QString& title) {
  std::string list;
  xbase::workAreas().select(core::kAreaNotUser);
  // If the not-user table fails to open, the error is shown, yet the author list is still replaced
  // by an empty string and Not User is ticked.
  if (core::NET_USE(core::kNotUserDbf, false)) {
    xbase::Table* table = xbase::workAreas().current();
    // Forum names are compared trimmed and lower-cased, and the predicate keeps those that start
    // with the title, so "Cars" matches "cars forum".
    const std::string wanted = fetch::lowerAscii(fetch::trimBoth(title.toStdString()));
    table->setFilter(
        [wanted](const xbase::RecordView& row) {
          return fetch::lowerAscii(fetch::trimBoth(row.getRaw("PHPFORUM"))).starts_with(wanted);
        },
        "LOWER(ALLTRIM(PHPFORUM)) = \"" + wanted + "\"");
    for (table->goTop(); !table->eof(); table->skip())
      list += std::string(fetch::trimBoth(table->getRaw("USERNAME"))) + "|";
    xbase::workAreas().closeArea(core::kAreaNotUser);
  } else {
    core::showErrorOpenDbf(core::kNotUserDbf);
  }
  // The forum area is made current again, since the main window's post table lives there.
  xbase::workAreas().select(fetch::kForumArea);
  author_->setText(qs(list));
  notUser_->setChecked(true);
}

}  // namespace postkeep::ui
