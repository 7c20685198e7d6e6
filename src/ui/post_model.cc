#include "ui/post_model.h"

#include "xbase/table.h"

namespace postkeep::ui {

PostModel::PostModel(QObject* parent) : QAbstractTableModel(parent) {}
PostModel::~PostModel() = default;

void PostModel::setTable(xbase::Table* table) {
  beginResetModel();
  table_ = table;
  endResetModel();
}

void PostModel::reload() {
  beginResetModel();
  endResetModel();
}

int PostModel::rowOf(uint32_t) { return -1; }

uint32_t PostModel::recnoAt(int) { return 0; }

std::optional<PostRecord> PostModel::post(int) { return std::nullopt; }

int PostModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 0; }

int PostModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant PostModel::data(const QModelIndex&, int) const { return {}; }

QVariant PostModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kHeaders[] = {"Author", "Topic", "Date", "Time"};
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
    return QString::fromLatin1(kHeaders[section]);
  return {};
}

}  // namespace postkeep::ui
