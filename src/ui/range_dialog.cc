/*
 * A dialog that asks for a range of topic numbers, checks it and starts a range download for the
 * current forum. showDialog builds the dialog on the stack and runs it. The function-local
 * QPointer lets current() reach the open dialog and turns null once the dialog is destroyed. go
 * checks the two numbers, checks the upper one against the width of TOPICNO, asks before a large
 * range and calls DODOWNLOADNOW. While a run goes on, runStarted, incrementProgress and sayInfo
 * turn the form into a progress display. Escape, or the main window closing, stops the run through
 * the fetch module.
 */
#include "ui/range_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>

#include "core/ui.h"
#include "fetch/page_fetcher.h"
#include "fetch/range_download.h"
#include "ui/main_window.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

QPointer<RangeDialog>& openDialog() {
  static QPointer<RangeDialog> dialog;
  return dialog;
}

// A topic number typed into a numeric box: digits only, 1 or more.
std::optional<int64_t> topicNumber(const QString& text) {
  const QString digits = text.trimmed();
  if (digits.isEmpty() || digits.size() > 18) return std::nullopt;
  for (QChar c : digits)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
  const int64_t number = digits.toLongLong();
  if (number < 1) return std::nullopt;
  return number;
}

// The highest topic number the post table's TOPICNO field holds.
int64_t highestStorable(const xbase::Table& table) {
  const int field = table.fieldIndex("TOPICNO");
  if (field < 0) return 0;
  int64_t most = 1;
  for (size_t i = 0; i < table.fields()[static_cast<size_t>(field)].length && most < 1000000000000000000; ++i)
    most *= 10;
  return most - 1;
}

}  // namespace

RangeDialog::RangeDialog(MainWindow& main, int64_t first, int64_t last, uint32_t bottomRecNo)
    : SmallDialog(main, QStringLiteral("DlRange"), currentForumName()), bottomRecNo_(bottomRecNo) {
  // The captions take the room up to their neighbours: at 80 pixels Arial 11
  // cuts "Range From" and "New ZAP" short here.
  label("Label_1", QStringLiteral("Range From"), 20, 20, 98, 24, 11);
  label("Label_2", QStringLiteral("Range to"), 20, 120, 80, 24, 11);
  from_ = textBox("Text_1", QString::number(first), 50, 20, 80, 24, true);
  to_ = textBox("Text_2", QString::number(last), 50, 120, 80, 24, true);

  // Shown as designed; the run does not read it.
  auto* group = new QWidget(this);
  group->setObjectName(QStringLiteral("RadioGroup_1"));
  group->setAccessibleName(QStringLiteral("RadioGroup_1"));
  group->setFont(QFont(QStringLiteral("Arial"), 11));
  group->setGeometry(220, 10, 94, 3 * 25);
  auto* column = new QVBoxLayout(group);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const char* caption : {"Append", "New like", "New ZAP"}) {
    auto* radio = new QRadioButton(QString::fromLatin1(caption), group);
    radio->setFocusPolicy(Qt::NoFocus);
    paintDesignColours(radio);
    column->addWidget(radio);
  }
  // The first button, "Append", starts checked.
  group->findChild<QRadioButton*>()->setChecked(true);

  info_ = label("Label_INFO", QString(), 94, 20, 270, 46, 20);
  info_->hide();
  go_ = button("Button_Download", QStringLiteral("&Go"), "MYGO", true, 94, 20, 270, 46);
  go_->setDefault(true);
  connect(go_, &QPushButton::clicked, this, &RangeDialog::go);
  bar_ = progressBar(144, 4, 310, 5);
  place();
  // From here current() returns this dialog.
  openDialog() = this;
}

RangeDialog::~RangeDialog() = default;

RangeDialog* RangeDialog::current() { return openDialog(); }

void RangeDialog::showDialog(MainWindow& main, int64_t first, int64_t last, uint32_t bottomRecNo) {
  // The dialog lives only for the call to run, and when it is destroyed the QPointer in openDialog
  // reads null again.
  RangeDialog dialog(main, first, last, bottomRecNo);
  dialog.run(QStringLiteral("Button_Download"));
}

void RangeDialog::go() {
  const std::optional<int64_t> first = topicNumber(from_->text());
  const std::optional<int64_t> last = topicNumber(to_->text());
  core::Ui& screen = core::ui();
  if (!first || !last) {
    screen.msgBox("Range From and Range to take topic numbers of 1 or more", "Download", core::MsgIcon::Info);
    (first ? to_ : from_)->setFocus();
    return;
  }
  if (xbase::Table* table = main().postTable()) {
    // A removed post table is replaced instead of downloading, and the dialog stays open for
    // another Go.
    if (postTableRemoved(main())) {
      replaceRemovedPostTable(main());
      return;
    }
    const int64_t most = highestStorable(*table);
    if (*last > most) {
      screen.msgBox("Range to can be " + std::to_string(most) + " at most: the post table holds no higher topic number",
                    "Download", core::MsgIcon::Info);
      to_->setFocus();
      return;
    }
  }
  // The question is asked only when the range spans at least 100 topics and more than
  // kAskAboveTopics. For 1 to 150, topics is 150, and the question comes only when kAskAboveTopics
  // is below that.
  const int64_t topics = *last - *first + 1;
  if (*last - *first >= 100 && topics > kAskAboveTopics &&
      !screen.msgYesNo("The range holds " + std::to_string(topics) + " topics. Download them all ?", "Download"))
    return;
  // The dialog may already be destroyed when DODOWNLOADNOW returns; self is then null, and to_ is
  // not touched.
  QPointer<RangeDialog> self(this);
  if (!fetch::DODOWNLOADNOW(*first, *last, bottomRecNo_)) {
    if (self) to_->setFocus();
    return;
  }
  if (postTableRemoved(main())) replaceRemovedPostTable(main());
}

void RangeDialog::runStarted() {
  go_->setEnabled(false);
  go_->hide();
  steps_ = 0;
  bar_->reset();
  bar_->show();
  info_->show();
  // The keys go to the dialog (Escape) rather than to a range box.
  setFocus();
}

// steps_ counts every call, even past the bar's maximum. With a maximum of 10, step 12 shows a
// full bar.
void RangeDialog::incrementProgress() {
  ++steps_;
  // Values above the maximum show as a full bar.
  bar_->setValue(std::min(steps_, bar_->maximum()));
}

void RangeDialog::sayInfo(const QString& text) { info_->setText(text); }

// The running range download is broken off from here.
void RangeDialog::escape() { fetch::dlrange::BREAKDOWNLOAD(); }

bool RangeDialog::busy() const { return fetch::rangeRunning(); }

// A running range download is asked to stop through the shared stop flag before the dialog closes.
void RangeDialog::mainWindowClosing() {
  if (fetch::rangeRunning()) fetch::fetchFlags().stopRequest = true;
  close();
}

}  // namespace postkeep::ui
