// The grid's model over the post table in work area 1: the columns "Author",
// "Topic", "Date" and "Time" of the visible records (the table's filter and
// the hidden deleted rows honoured) in the table's controlling order, with
// the row colours of BGCOLOR and BFCOLOR.
//
// It never loads the table. The rows are found through a cursor of their
// own, from the newest (bottom) row upwards: the first screen at once, the
// rest in slices of a few milliseconds between the window's events, each
// slice adding its rows above the ones known (rowsPrepended tells views how
// many, so they keep their place). Only the rows on screen are read, through
// a second cursor; neither cursor moves or commits the table's own record.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/post_record.h"
#include "xbase/record_view.h"

namespace postkeep::xbase {
class Cursor;
class Table;
}  // namespace postkeep::xbase

namespace postkeep::ui {

class PostModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit PostModel(QObject* parent = nullptr);
  ~PostModel() override;

  // Shows this table's rows in its current order and filter; nullptr leaves
  // the grid empty.
  void setTable(xbase::Table* table);
  xbase::Table* table() const { return table_; }
  // Finds the rows again after the order, the filter or the records changed.
  void reload();
  // Whether every row is known.
  bool complete() const { return complete_; }

  // The row of a record, -1 when it is not among the rows. Finds the rest of
  // the rows first when the record is not among those known yet.
  int rowOf(uint32_t recno);
  // The record of a row, 0 for a row out of range.
  uint32_t recnoAt(int row) const;
  // The post of a row, read through the model's cursor.
  std::optional<PostRecord> post(int row);
  // Forgets the row texts read so far (the records may have changed).
  void forgetRowTexts();

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 signals:
  // `count` rows were added above the first row.
  void rowsPrepended(int count);
  // A search for the rows that has run for a while goes on.
  void scanProgress(qint64 read, qint64 total, qint64 found);
  // Every row is known now.
  void scanFinished();

 private:
  struct RowText {
    QString author, topic, date, time;
    std::string topicBytes;  // for the colour rules
  };

  void startScan();
  // Finds rows for at most `budget`; returns them in walk order (newest first).
  std::vector<uint32_t> scan(std::chrono::milliseconds budget, size_t enough);
  void scanSlice();
  void prepend(const std::vector<uint32_t>& found);
  void flushPending();
  bool rowVisible(uint32_t recno);
  const RowText* rowText(uint32_t recno) const;
  void stopScan();

  xbase::Table* table_ = nullptr;
  std::unique_ptr<xbase::Cursor> reader_;   // reads the rows on screen
  std::unique_ptr<xbase::Cursor> scanner_;  // walks the order and tests rows
  xbase::RecordFilter filter_;
  std::vector<uint32_t> newestFirst_;  // the rows known, bottom row first
  std::vector<uint32_t> pending_;      // rows found, not yet given to the views
  std::vector<uint32_t> keys_;         // record numbers walked, not yet tested
  size_t nextKey_ = 0;
  bool complete_ = true;
  int64_t read_ = 0;
  QElapsedTimer scanClock_;
  QElapsedTimer sincePrepend_;
  QElapsedTimer sinceProgress_;
  bool progressShown_ = false;
  QTimer slices_;
  mutable std::unordered_map<uint32_t, RowText> texts_;
};

}  // namespace postkeep::ui
