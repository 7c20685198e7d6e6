// Helpers of the editor tests: the program with its main window and the
// editors plugged in, running a window's script inside its own event loop,
// answering the picker dialogs, and reading the configuration tables.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/ui_support.h"

class QTableView;

namespace postkeep::editors::test {

// A fresh program folder, started, with the main window open at its design
// size (zoom factors 1) and the editors plugged into its menu.
class Desk {
 public:
  explicit Desk(const std::vector<std::string>& switches = {});
  ~Desk();
  ui::MainWindow& window() { return **open_; }
  const ui::test::ProgramFolder& folder() const { return folder_; }
  // Ends the program and starts it again on the same folder.
  void restart();
  // Chooses an entry of the menu "&Database" ("Menu_PHPBB", "Menu_HTMLSIGN",
  // "Menu_AUTOR", "Menu_COLOR").
  void menu(const char* action);
  // Opens the window `name` from the menu entry and runs `script` on it while
  // it is open (see whileOpen); true when it opened.
  bool edit(const char* action, const char* name, const std::function<void(QWidget&)>& script);

 private:
  ui::test::ProgramFolder folder_;
  std::unique_ptr<ui::test::OpenWindow> open_;
};

// Calls `open`, which returns only when the window it shows has closed. Once
// the window `name` is open, `script` runs on it inside the window's event
// loop; the window is closed afterwards if the script left it open. True
// when the window opened.
bool whileOpen(const char* name, const std::function<void()>& open, const std::function<void(QWidget&)>& script);

// The control of that name in a window (fails the test when missing).
template <class T>
T* control(QWidget& window, const char* name) {
  T* found = window.findChild<T*>(QString::fromLatin1(name));
  if (!found) ADD_FAILURE() << "no control " << name << " in " << window.objectName().toStdString();
  return found;
}

// Presses a button of the editor (Button_New, Button_Save, Button_Del).
void press(QWidget& window, const char* button);
// Types keys into the widget that has the focus in this window, letting a
// button pressed by its access key finish its click.
void keys(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The object name of the widget that has the focus.
QString focusName();

// While it lives, answers every dialog of this object name that opens (the
// folder picker "FolderPicker", the colour picker "ColorPicker") by running
// `answer` on it; `answer` accepts or rejects it.
class DialogAnswer : public QObject {
 public:
  DialogAnswer(const char* name, std::function<void(QWidget&)> answer);
  int answered = 0;

 private:
  void poll();
  QString name_;
  std::function<void(QWidget&)> answer_;
  QTimer timer_;
};

// Every record of a program-folder table by record number: the values of
// the fields (trailing blanks removed) and the deletion mark. The table must
// not be held (no editor open on it).
struct TableRow {
  std::vector<std::string> values;
  bool deleted = false;
  friend bool operator==(const TableRow&, const TableRow&) = default;
};
std::vector<TableRow> tableRows(const char* file, const std::vector<const char*>& fields);
// Appends records to a program-folder table (not held).
void appendRows(const char* file, const std::vector<const char*>& fields,
                const std::vector<std::vector<std::string>>& rows);
// Replaces a program-folder table by an empty one of the same fields.
void emptyTable(const char* file);

// The colours a record list draws a row with.
struct RowColours {
  QColor background, text;
};
RowColours rowColours(QTableView* list, int row, int column);

// Runs a command; its standard output.
std::string runCommand(const std::string& command);

}  // namespace postkeep::editors::test
