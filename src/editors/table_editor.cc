/*
 * Implements the generic table editor used by the forum and sign editors. openTableEditor opens
 * the design's table exclusively, builds a TableEditor from the EditorDesign and runs it in its
 * own event loop. RecordListModel reads every record into rows for the list. Selecting a row moves
 * the table to that record and fills the boxes through the design's store entry. New, Save and
 * Delete go through the design's global functions back into append, replace and toggleDeleted;
 * guarded wraps each of them, so a failure ends in writeFailed. After each change, refresh
 * re-reads the list and reselects the table's current record.
 */
#include "editors/table_editor.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <cmath>
#include <memory>

#include "core/debug_log.h"
#include "core/net.h"
#include "core/schemas.h"
#include "core/ui.h"
#include "editors/tables.h"
#include "ui/icons.h"
#include "ui/layout_scaling.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {
namespace {

xbase::Table* tableIn(int area) { return xbase::workAreas().at(area); }

}  // namespace

// A deleted record is drawn white on red in the list; any other record uses the program colours.
core::Rgb BGEDITCOLOR(bool deleted) { return deleted ? core::Rgb{255, 0, 0} : core::settings().BGFONT; }

core::Rgb BFEDITCOLOR(bool deleted) { return deleted ? core::Rgb{255, 255, 255} : core::settings().FGFONT; }

// --- the record list ---------------------------------------------------------

RecordListModel::RecordListModel(const EditorDesign& design, QObject* parent)
    : QAbstractTableModel(parent), design_(design) {}

// Reads every record, deleted ones included, by moving the table's cursor; the current record is
// restored at the end, so callers see no move.
void RecordListModel::refresh() {
  beginResetModel();
  rows_.clear();
  if (xbase::Table* t = tableIn(design_.area)) {
    const uint32_t current = t->recNo();
    try {
      // A table with no records yields no rows.
      for (uint32_t r = 1; r <= t->recCount(); ++r) {
        t->goTo(r);
        Row row{r, t->deleted(), {}};
        for (const EditorColumn& column : design_.columns) row.cells.push_back(qs(t->getString(column.field)));
        rows_.push_back(std::move(row));
      }
    } catch (...) {
      // On a failure the position is still restored and the reset is closed, so the view is never
      // left inside a reset; the error is then passed on.
      t->goTo(current);
      endResetModel();
      throw;
    }
    t->goTo(current);  // past the last record: end of file, as before
  }
  endResetModel();
}

uint32_t RecordListModel::recnoAt(int row) const {
  // 0 stands for no record, since record numbers start at 1; rows out of range, -1 included, give
  // it.
  return row >= 0 && static_cast<size_t>(row) < rows_.size() ? rows_[static_cast<size_t>(row)].recno : 0;
}

int RecordListModel::rowOf(uint32_t recno) const {
  // A linear search; -1 when the record is not in the list.
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].recno == recno) return static_cast<int>(i);
  return -1;
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RecordListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(design_.columns.size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= rows_.size()) return {};
  const Row& row = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    // The cells were read at refresh, so nothing is read from the table while painting.
    case Qt::DisplayRole: return row.cells[static_cast<size_t>(index.column())];
    case Qt::BackgroundRole: {
      // An unset colour gives no value, and the view then uses its default for the role.
      const QColor c = ui::colour(BGEDITCOLOR(row.deleted));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    case Qt::ForegroundRole: {
      const QColor c = ui::colour(BFEDITCOLOR(row.deleted));
      return c.isValid() ? QVariant(c) : QVariant();
    }
    default: return {};
  }
}

QVariant RecordListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only horizontal display headers carry text.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      static_cast<size_t>(section) >= design_.columns.size())
    return {};
  return QString::fromLatin1(design_.columns[static_cast<size_t>(section)].header);
}

// --- the window ----------------------------------------------------------------

TableEditor::TableEditor(const EditorDesign& design) : design_(design) {
  // build must come first, because refresh needs the model and the list that build makes.
  build();
  refresh();
}

TableEditor::~TableEditor() = default;

xbase::Table* TableEditor::table() const { return tableIn(design_.area); }

// Looks the box up by object name; nullptr when no box of that name exists.
FieldBox* TableEditor::box(const char* name) const { return findChild<FieldBox*>(QString::fromLatin1(name)); }

void TableEditor::build() {
  // Editor windows stay on top of other windows.
  setUpWindow(this, design_.window, design_.title, true);
  const core::Settings& s = core::settings();

  xbase::Table* t = table();
  for (const EditorControl& c : design_.controls) {
    switch (c.kind) {
      case EditorControl::Kind::Label: {
        auto* label = named(new QLabel(QString::fromLatin1(c.content), this), c.name);
        paintColours(label, s.BGFONT, s.FGFONT);
        label->setGeometry(c.col, c.row, c.width, 24);
        break;
      }
      case EditorControl::Kind::Text: {
        // The box's byte limit is the field's length in the table, so a field 40 wide allows 40
        // bytes of UTF-8; the design's width is only the width on screen.
        const int width = t->fields()[static_cast<size_t>(t->fieldIndex(c.content))].length;
        auto* box = named(new FieldBox(width, this), c.name);
        paintColours(box, s.BGFONT, s.FGFONT);
        box->setGeometry(c.col, c.row, c.width, 24);
        // boxes_ pairs each box with its field, in design order, for store and replace.
        boxes_.push_back({box, c.content});
        break;
      }
      case EditorControl::Kind::FolderButton: {
        auto* button = named(new QPushButton(this), c.name);
        button->setIcon(ui::icon(QStringLiteral("MYFOLDER")));
        button->setIconSize(QSize(20, 20));
        button->setToolTip(QStringLiteral("local Forum Database Folder"));
        button->setGeometry(c.col, c.row, c.width, 24);
        // Only FolderButton controls call the design's picker.
        connect(button, &QPushButton::clicked, this, [this] { design_.pickFolder(); });
        break;
      }
    }
  }

  list_ = named(new QTableView(this), "Browse_1");
  model_ = new RecordListModel(design_, this);
  list_->setModel(model_);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setShowGrid(true);
  list_->setWordWrap(false);
  list_->setTabKeyNavigation(false);
  list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_->verticalHeader()->hide();
  list_->verticalHeader()->setDefaultSectionSize(22);
  list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  list_->horizontalHeader()->setHighlightSections(false);
  list_->horizontalHeader()->setSectionsClickable(false);
  // Columns fit the rows on screen, as the post grid's do.
  list_->horizontalHeader()->setResizeContentsPrecision(0);
  QVariantList widths;
  for (int column = 0; const EditorColumn& c : design_.columns) {
    widths << c.width;
    list_->setColumnWidth(column++, c.width);
  }
  list_->setProperty("designColumnWidths", widths);
  paintColours(list_, s.BGFONT, s.FGFONT);
  list_->setGeometry(360, 10, 340, 156);
  // A row the user picks moves the table; rows set by refresh are ignored through syncing_.
  connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { rowChanged(current.row()); });

  struct Button {
    const char* name;
    const char* bitmap;
    const char* caption;
    int col, width;
    // The buttons call the design's global functions, which find the window again by name before
    // they act.
    void (*action)();
  };
  for (const Button& b : {Button{"Button_New", "MYNEW", "&new", 10, 80, design_.append},
                          Button{"Button_Save", "MYSAVE", "&save", 120, 110, design_.replace},
                          Button{"Button_Del", "MYDEL", "&delete", 260, 80, design_.remove}}) {
    auto* button =
        named(new PictureButton(QString::fromLatin1(b.bitmap), QString::fromLatin1(b.caption), this), b.name);
    button->setGeometry(b.col, 103, b.width, 63);
    connect(button, &PictureButton::clicked, this, [action = b.action] { action(); });
  }
}

void TableEditor::showEvent(QShowEvent* event) {
  // The first show starts the editor through the design's init entry, which finds it by object
  // name and calls startUp.
  if (!started_) design_.init(objectName(), kEditorWidth, kEditorHeight);
  LoopWindow::showEvent(event);
}

void TableEditor::resizeEvent(QResizeEvent* event) {
  LoopWindow::resizeEvent(event);
  if (started_) ui::LAYOUTADJUST(this, kEditorWidth, kEditorHeight);
}

// The window is 0.9 of the design size times the zoom: at a zoom of 1.0, a design width of 700
// gives 630. started_ is set first, so the resize caused by setFixedSize already rescales the
// controls.
void TableEditor::startUp(int designWidth, int designHeight) {
  const ui::ZoomFactors zoom = ui::GETZOOMFACTOR();
  ui::GETLAYOUT(this);
  started_ = true;
  setFixedSize(static_cast<int>(std::lround(designWidth * zoom.horizontal * 0.9)),
               static_cast<int>(std::lround(designHeight * zoom.vertical * 0.9)));
  ui::LAYOUTADJUST(this, designWidth, designHeight);
  centreOnScreen(this);
  // The boxes are filled from the table's current record before the list takes the focus.
  design_.store();
  list_->setFocus(Qt::OtherFocusReason);
}

void TableEditor::store() {
  xbase::Table* t = table();
  if (!t) return;
  // At the end of the table the record buffer is blank: every box empties.
  for (const BoundBox& b : boxes_) b.box->showValue(t->getString(b.field));
}

template <class Change>
void TableEditor::guarded(Change change) {
  xbase::Table* t = table();
  if (!t) return;
  // The record that was current before the change, for writeFailed to go back to.
  const uint32_t before = t->recNo();
  try {
    // Only std::exception is caught; the change itself decides whether anything is written.
    change(*t);
  } catch (const std::exception& e) {
    writeFailed(before, e.what());
  }
}

void TableEditor::append() {
  guarded([this](xbase::Table& t) {
    // When NET_APPEND gives false, nothing is added.
    if (!core::NET_APPEND(t.alias())) return;
    t.commit();  // the blank record is in the file from now on, as APPEND BLANK has it
    // refresh reselects the table's current record in the list without reloading the boxes,
    // because syncing_ blocks rowChanged.
    refresh();
    if (FieldBox* first = box(design_.firstText)) first->setFocus(Qt::OtherFocusReason);
  });
}

void TableEditor::replace() {
  guarded([this](xbase::Table& t) {
    // At end of file there is no record to write.
    if (t.eof()) return;
    const uint32_t recno = t.recNo();
    // A record that is not locked is left unwritten, with no message.
    if (!core::NET_LOCK(recno, t.alias())) return;
    // Each box gives its field either the bytes as loaded or its edited text in UTF-8; see
    // FieldBox::value.
    for (const BoundBox& b : boxes_) t.setString(b.field, b.box->value());
    t.unlockRecord(recno);
    t.skip(0);
    refresh();
  });
}

void TableEditor::toggleDeleted() {
  guarded([this](xbase::Table& t) {
    if (t.eof()) return;
    const uint32_t recno = t.recNo();
    if (!core::NET_LOCK(recno, t.alias())) return;
    // Delete toggles: a deleted record is recalled and any other is marked deleted, so records
    // stay in the file either way.
    if (t.deleted())
      t.recall();
    else
      t.deleteRecord();
    t.unlockRecord(recno);
    refresh();
    list_->setFocus(Qt::OtherFocusReason);
  });
}

void TableEditor::writeFailed(uint32_t recno, const std::string& reason) {
  // When refusedWrite gives false, the window closes and its release gives up the area. When it
  // gives true, the window stays, back on the record that was current before the change.
  if (!refusedWrite(design_.area, design_.file, design_.window, reason)) {
    close();
    return;
  }
  try {
    table()->goTo(recno);  // a record that never reached the file: end of file
    refresh();
  } catch (const std::exception& e) {
    // A failure to re-read is only logged.
    core::ONDUMMY({core::timeOfDay(), design_.window, "read", e.what()});
  }
}

void TableEditor::refresh() {
  model_->refresh();
  xbase::Table* t = table();
  const int row = t ? model_->rowOf(t->recNo()) : -1;
  // syncing_ keeps rowChanged from reacting to the selection set here.
  syncing_ = true;
  if (row >= 0) {
    list_->selectionModel()->setCurrentIndex(model_->index(row, 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list_->scrollTo(model_->index(row, 0));
  } else {
    // When the current record has no row in the list, for example at end of file, nothing is
    // selected.
    list_->selectionModel()->clear();
  }
  syncing_ = false;
}

void TableEditor::rowChanged(int row) {
  if (syncing_) return;
  const uint32_t recno = model_->recnoAt(row);
  // 0 means the row is outside the list.
  if (recno == 0) return;
  // A failed move goes to writeFailed just like a failed write; store then fills the boxes from
  // wherever the table now is.
  guarded([recno](xbase::Table& t) { t.goTo(recno); });
  design_.store();
}

void TableEditor::release() {
  // Runs once, on close: gives up the table's work area and makes the forum area current again.
  closeArea(design_.area, design_.window);
  xbase::workAreas().select(core::kAreaForum);
}

void openTableEditor(const EditorDesign& design) {
  // An editor of this design that is already open is only brought forward.
  if (TableEditor* open = openEditor(design.window)) {
    bringToFront(open, open->list());
    return;
  }
  if (!openExclusive(design.area, design.file)) {
    core::ui().msgBox("Error open DBF", design.file, core::MsgIcon::Info);
    return;
  }
  std::unique_ptr<TableEditor> window;
  try {
    xbase::Table* t = tableIn(design.area);
    // The constructor's refresh reads every record inside this try, so a read failure is logged
    // and the area is closed again.
    if (t->recCount() > 0) t->goTo(1);
    window = std::make_unique<TableEditor>(design);
  } catch (const std::exception& e) {
    core::ONDUMMY({core::timeOfDay(), design.window, "open", e.what()});
    closeArea(design.area, design.window);
    core::ui().msgBox("Error open DBF", design.file, core::MsgIcon::Info);
    return;
  }
  // Returns only once the window has closed; the unique_ptr then destroys it.
  window->exec();
}

TableEditor* openEditor(const char* window) {
  return qobject_cast<TableEditor*>(openWindow(QString::fromLatin1(window)));
}

// Does nothing when the named window is not an open TableEditor.
void startTableEditor(const QString& window, int width, int height) {
  if (auto* editor = qobject_cast<TableEditor*>(openWindow(window))) editor->startUp(width, height);
}

// Calls the member through a member pointer on the open editor, and does nothing when none is
// open.
void onTableEditor(const char* window, void (TableEditor::*operation)()) {
  if (TableEditor* editor = openEditor(window)) (editor->*operation)();
}

}  // namespace postkeep::editors
