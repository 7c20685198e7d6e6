// The table editor: a small window over one configuration table, with a few
// labelled text boxes on the left showing the current record, the record
// list "Browse_1" on the right showing every record (records marked as
// deleted in red with white text), and the three big buttons New, Save and
// Delete below the text boxes. A record changes only when Save is pressed.
//
// The window is described once per table (EditorDesign): its name and title,
// the table's file and work area, the labels and text boxes in their order,
// the list's columns, and the table's named operations the window's events
// call (FORUMDIR_STORE, FORUMDIR_APPEND, ...). The forum list, the sign table
// and the ignored authors are edited this way.
//
// While the window is open its table is held exclusively in its work area
// (99, 98, 97); every operation acts on that area, whatever area the rest of
// the program has selected. The list reads records by their numbers, so it
// shows the marked ones without switching off the program-wide hiding of
// deleted rows: the forum switch, the sign list and the filter dialog keep
// skipping them while an editor is open.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "core/settings.h"
#include "editors/controls.h"

class QTableView;

namespace postkeep::xbase {
class Table;
}

namespace postkeep::editors {

// Nominal window size of every table editor.
inline constexpr int kEditorWidth = 800;
inline constexpr int kEditorHeight = 220;

// The row colour rules of the record list, read each time a row is drawn:
// a record marked as deleted is red with white text, any other takes BGFONT
// and FGFONT.
core::Rgb BGEDITCOLOR(bool deleted);
core::Rgb BFEDITCOLOR(bool deleted);

struct EditorControl {
  enum class Kind { Label, Text, FolderButton };
  Kind kind;
  const char* name;  // "Label_001", "Text_FORUMNAME", "Button_PATH"
  int row, col, width;
  const char* content;  // the caption of a label, the field of a text box
};

struct EditorColumn {
  const char* header;
  const char* field;
  int width;  // nominal
};

struct EditorDesign {
  const char* window;  // "EDIT_PHPBB"
  const char* title;   // "FORUMDIR"
  const char* file;    // "FORUMDIR.DBF", by its bare name in the program folder
  int area;            // 99
  std::vector<EditorControl> controls;  // in the order of creation (the tab order)
  std::vector<EditorColumn> columns;
  const char* firstText;  // the text box New gives the focus to
  // The window's events.
  void (*init)(const QString& window, int width, int height);  // start-up
  void (*store)();    // selection change of the list; start-up
  void (*append)();   // Button_New
  void (*replace)();  // Button_Save
  void (*remove)();   // Button_Del
  void (*pickFolder)() = nullptr;  // Button_PATH
};

// The record list's rows: every record of the table in record order, deleted
// ones included, read again on each refresh.
class RecordListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  RecordListModel(const EditorDesign& design, QObject* parent);
  // Reads the rows again; the table's current record stays where it was.
  void refresh();
  uint32_t recnoAt(int row) const;
  int rowOf(uint32_t recno) const;  // -1 when none

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    uint32_t recno;
    bool deleted;
    std::vector<QString> cells;
  };
  const EditorDesign& design_;
  std::vector<Row> rows_;
};

class TableEditor : public LoopWindow {
  Q_OBJECT

 public:
  // Builds the window over the table already open in the design's area.
  explicit TableEditor(const EditorDesign& design);
  ~TableEditor() override;

  const EditorDesign& design() const { return design_; }
  // The table in the design's work area (nullptr once the window closed).
  xbase::Table* table() const;
  FieldBox* box(const char* name) const;
  QTableView* list() const { return list_; }

  // The pattern's operations, called through the design's named operations.
  void startUp(int designWidth, int designHeight);  // DO...INIT
  void store();                                      // ..._STORE
  void append();                                     // ..._APPEND
  void replace();                                    // ..._REPLACE
  void toggleDeleted();                              // ..._DELETE
  // Re-reads the list and highlights the current record (the record Save
  // and Delete act on), leaving the text boxes as they are.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void release() override;

 private:
  void build();
  void rowChanged(int row);
  // Runs a change of the table. When the table refuses the write (a full
  // disk, a file that cannot be written), says so, opens the table again
  // so that it holds what the file holds, and goes back to the record that
  // was current before; the text boxes keep what they show.
  template <class Change>
  void guarded(Change change);
  void writeFailed(uint32_t recno, const std::string& reason);

  const EditorDesign& design_;
  RecordListModel* model_ = nullptr;
  QTableView* list_ = nullptr;
  struct BoundBox {
    FieldBox* box;
    const char* field;
  };
  std::vector<BoundBox> boxes_;  // in the order of the design
  bool started_ = false;
  bool syncing_ = false;
};

// The opening of a table editor (EDIT_PHPBB, EDIT_HTMLSIGN, EDIT_USER): when
// the window is open already, its list gets the focus and nothing else
// happens. Otherwise the table is opened exclusively in the design's work
// area through NET_USE ("Error open DBF" titled with the file name when that
// fails, and no window), the window is shown and the call returns when it
// has closed; the table is then closed and work area 1 selected.
void openTableEditor(const EditorDesign& design);
// The open editor window of this name, nullptr when none.
TableEditor* openEditor(const char* window);
// The start-up of the editor window of this name (DOPHPINIT, ...).
void startTableEditor(const QString& window, int width, int height);
// Runs an operation of the open editor window of this name, if any.
void onTableEditor(const char* window, void (TableEditor::*operation)());

}  // namespace postkeep::editors
