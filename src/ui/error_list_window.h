// The error list window "ListLog": the failed fetches of a run, right of the
// main window; a double-click looks an entry up in the grid, the button
// fetches every listed topic again.
#pragma once

#include <QDialog>
#include <vector>

#include "fetch/error_list.h"

class QListWidget;
class QPushButton;

namespace postkeep::ui {

class MainWindow;

class ErrorListWindow : public QDialog {
  Q_OBJECT

 public:
  ErrorListWindow(MainWindow& main, std::vector<fetch::ErrorEntry> entries);

  // The open window, nullptr when none.
  static ErrorListWindow* current();
  // LISTLOG: shows the entries and returns when the window has been closed;
  // while it is open a second call only focuses its list.
  static void LISTLOG(MainWindow& main, const std::vector<fetch::ErrorEntry>& entries);

  void DOINITLIST();
  void DOGOTOTREAD();
  void REREADTHREAD();
  // REREADTHREAD took the entry at this index off the list.
  void removeItem(std::size_t index);

 private:
  MainWindow& main_;
  std::vector<fetch::ErrorEntry> entries_;
  QListWidget* list_ = nullptr;
  QPushButton* button_ = nullptr;
};

}  // namespace postkeep::ui
