#include "ui/post_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "core/debug_log.h"
#include "core/settings.h"
#include "ui/convert.h"
#include "xbase/cursor.h"
#include "xbase/error.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

using std::chrono::milliseconds;

// Rows found before the grid first shows: more than any screen holds.
constexpr size_t kFirstRows = 200;
// Time the first rows may take before the window shows what it has.
constexpr milliseconds kFirstBudget{150};
// One slice of the search between two turns of the event loop.
constexpr milliseconds kSliceBudget{8};
// A search that runs longer reports its progress, this often.
constexpr qint64 kQuietMs = 400;
constexpr qint64 kProgressMs = 250;
// Rows found in the background go to the views this often (each time the
// grid is laid out and painted again).
constexpr qint64 kPrependMs = 200;
// Row texts kept; more are read again when they come back on screen.
constexpr size_t kTextCache = 4096;

}  // namespace

PostModel::PostModel(QObject* parent) : QAbstractTableModel(parent) {
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, &PostModel::scanSlice);
}

PostModel::~PostModel() = default;

void PostModel::setTable(xbase::Table* table) {
  table_ = table;
  reload();
}

void PostModel::stopScan() {
  slices_.stop();
  if (progressShown_) emit scanFinished();
  progressShown_ = false;
}

void PostModel::reload() {
  slices_.stop();
  const bool hadProgress = progressShown_;
  progressShown_ = false;
  beginResetModel();
  newestFirst_.clear();
  pending_.clear();
  keys_.clear();
  nextKey_ = 0;
  read_ = 0;
  texts_.clear();
  reader_.reset();
  scanner_.reset();
  filter_ = nullptr;
  complete_ = true;
  if (table_) {
    try {
      reader_ = std::make_unique<xbase::Cursor>(*table_);
      scanner_ = std::make_unique<xbase::Cursor>(*table_);
      scanner_->setOrder(table_->order());
      filter_ = table_->filter();
      scanner_->startKeyWalk(xbase::Cursor::KeyWalk::FromBottom);
      complete_ = false;
      scanClock_.start();
      sincePrepend_.start();
      sinceProgress_.start();
      newestFirst_ = scan(kFirstBudget, kFirstRows);
    } catch (const xbase::Error& e) {
      core::ONDUMMY({core::timeOfDay(), "grid", e.what()});
      newestFirst_.clear();
      complete_ = true;
    }
  }
  endResetModel();
  if (hadProgress && complete_) emit scanFinished();
  if (!complete_) slices_.start();
}

bool PostModel::rowVisible(uint32_t recno) {
  scanner_->goTo(recno);
  if (xbase::hideDeleted() && scanner_->deleted()) return false;
  return !filter_ || filter_(*scanner_);
}

std::vector<uint32_t> PostModel::scan(milliseconds budget, size_t enough) {
  std::vector<uint32_t> found;
  QElapsedTimer clock;
  clock.start();
  const qint64 limit = budget.count();
  while (!complete_ && found.size() < enough) {
    if (nextKey_ == keys_.size()) {
      keys_.clear();
      nextKey_ = 0;
      if (scanner_->nextKeys(keys_, 4096) == 0) {
        complete_ = true;
        break;
      }
    }
    // The clock is read every few rows: a row may read a memo or two.
    for (int n = 0; nextKey_ < keys_.size() && n < 32; ++n, ++nextKey_) {
      ++read_;
      if (rowVisible(keys_[nextKey_])) found.push_back(keys_[nextKey_]);
    }
    if (clock.elapsed() >= limit) break;
  }
  return found;
}

void PostModel::scanSlice() {
  try {
    std::vector<uint32_t> found = scan(kSliceBudget, SIZE_MAX);
    pending_.insert(pending_.end(), found.begin(), found.end());
  } catch (const xbase::Error& e) {
    // The table went away or its index is damaged: show what was found.
    core::ONDUMMY({core::timeOfDay(), "grid", e.what()});
    complete_ = true;
  }
  // The first screen at once; later rows together, every so often.
  if (complete_ || newestFirst_.size() < kFirstRows || sincePrepend_.elapsed() >= kPrependMs) flushPending();
  if (complete_) {
    stopScan();
    return;
  }
  if (scanClock_.elapsed() >= kQuietMs && sinceProgress_.elapsed() >= kProgressMs) {
    progressShown_ = true;
    sinceProgress_.start();
    emit scanProgress(read_, table_ ? table_->recCount() : 0,
                      static_cast<qint64>(newestFirst_.size() + pending_.size()));
  }
}

void PostModel::flushPending() {
  prepend(pending_);
  pending_.clear();
  sincePrepend_.start();
}

void PostModel::prepend(const std::vector<uint32_t>& found) {
  if (found.empty()) return;
  const int count = static_cast<int>(found.size());
  beginInsertRows(QModelIndex(), 0, count - 1);
  newestFirst_.insert(newestFirst_.end(), found.begin(), found.end());
  endInsertRows();
  emit rowsPrepended(count);
}

int PostModel::rowOf(uint32_t recno) {
  if (recno == 0) return -1;
  flushPending();
  auto at = std::find(newestFirst_.begin(), newestFirst_.end(), recno);
  while (at == newestFirst_.end() && !complete_) {
    const size_t known = newestFirst_.size();
    try {
      prepend(scan(milliseconds(50), SIZE_MAX));
    } catch (const xbase::Error& e) {
      core::ONDUMMY({core::timeOfDay(), "grid", e.what()});
      complete_ = true;
    }
    at = std::find(newestFirst_.begin() + static_cast<std::ptrdiff_t>(known), newestFirst_.end(), recno);
    emit scanProgress(read_, table_ ? table_->recCount() : 0, static_cast<qint64>(newestFirst_.size()));
    progressShown_ = true;
  }
  if (complete_) stopScan();
  if (at == newestFirst_.end()) return -1;
  return static_cast<int>(newestFirst_.end() - at) - 1;
}

uint32_t PostModel::recnoAt(int row) const {
  if (row < 0 || static_cast<size_t>(row) >= newestFirst_.size()) return 0;
  return newestFirst_[newestFirst_.size() - 1 - static_cast<size_t>(row)];
}

std::optional<PostRecord> PostModel::post(int row) {
  const uint32_t recno = recnoAt(row);
  if (recno == 0 || !reader_) return std::nullopt;
  try {
    reader_->goTo(recno);
    return PostRecord::read(*reader_);
  } catch (const xbase::Error& e) {
    core::ONDUMMY({core::timeOfDay(), "grid", e.what()});
    return std::nullopt;
  }
}

void PostModel::forgetRowTexts() {
  texts_.clear();
  if (!newestFirst_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

const PostModel::RowText* PostModel::rowText(uint32_t recno) const {
  auto found = texts_.find(recno);
  if (found != texts_.end()) return &found->second;
  if (!reader_) return nullptr;
  RowText row;
  try {
    reader_->goTo(recno);
    row.author = qs(reader_->getString("AUTHOR"));
    row.topicBytes = reader_->getString("TOPIC");
    row.topic = qs(row.topicBytes);
    row.date = qs(dateText(reader_->getDate("TDATE")));
    row.time = qs(reader_->getString("TTIME"));
  } catch (const xbase::Error&) {
    return nullptr;  // the table is gone; the grid is emptied at once
  }
  if (texts_.size() >= kTextCache) texts_.clear();
  return &texts_.emplace(recno, std::move(row)).first->second;
}

int PostModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(newestFirst_.size());
}

int PostModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PostModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const RowText* row = rowText(recnoAt(index.row()));
  if (!row) return {};
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return row->author;
        case 1: return row->topic;
        case 2: return row->date;
        case 3: return row->time;
      }
      return {};
    case Qt::BackgroundRole:
      // The colour rules are evaluated at every drawing (the colours may change).
      return QBrush(colour(core::BGCOLOR(row->topicBytes)));
    case Qt::ForegroundRole:
      return QBrush(colour(core::BFCOLOR(row->topicBytes)));
    default:
      return {};
  }
}

QVariant PostModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kHeaders[] = {"Author", "Topic", "Date", "Time"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
    return QString::fromLatin1(kHeaders[section]);
  return {};
}

}  // namespace postkeep::ui
