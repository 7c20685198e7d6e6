// The grid's model over the post table in work area 1: the columns "Author",
// "Topic", "Date" and "Time" of the visible records (filter and hidden
// deleted rows honoured) in the controlling order, with the row colours of
// BGCOLOR and BFCOLOR.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <optional>

#include "ui/post_record.h"

namespace postkeep::xbase {
class Table;
}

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
  // Reads the rows again after the order, the filter or the records changed.
  void reload();
  // Whether every row is known (the rows are found a slice at a time).
  bool complete() const { return true; }

  // The row of a record, -1 when it is not among the rows.
  int rowOf(uint32_t recno);
  // The record of a row, 0 for a row out of range.
  uint32_t recnoAt(int row);
  // The post of a row.
  std::optional<PostRecord> post(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  xbase::Table* table_ = nullptr;
};

}  // namespace postkeep::ui
