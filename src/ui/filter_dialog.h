// The filter dialog "FilterFor": the keyword, the author list and the switch
// between showing only the listed authors and hiding them ("&Not User"),
// which the post filter of the main window uses; a keyword that begins with
// a number jumps to that topic instead. F9 fills the author list from the
// ignored authors of the current forum, F1 says so, Escape closes the dialog
// and changes nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "ui/dialog_window.h"

class QCheckBox;
class QLineEdit;

namespace postkeep::ui {

// The number a keyword begins with: its leading digits after any leading
// blanks (0 when there are none; very long numbers stop growing at 10^15).
int64_t leadingTopicNumber(std::string_view keyword);

class FilterDialog : public SmallDialog {
  Q_OBJECT

 public:
  explicit FilterDialog(MainWindow& main);
  ~FilterDialog() override;

  // The open dialog, nullptr when none.
  static FilterDialog* current();

  // Builds and shows the dialog with the values last taken over and returns
  // when it has closed. `focus` 1 puts the focus on the keyword, 2 on the
  // author list, any other number nowhere. Without a post table: "need DBF"
  // and no dialog. While the dialog is open a call only focuses it.
  static void DOSETFILTERTO(MainWindow& main, int focus = 1);

  // "&Go": takes the three values over, then jumps to the topic the keyword
  // names or applies the filter; closes the dialog.
  void DOSETNEWFILTER();
  // F9: the author list becomes the ignored authors (each followed by "|")
  // of the forums whose name begins with `title`, and "&Not User" is ticked.
  void FILLNOTUSER(const QString& title);

 private:
  void focusField(int focus);
  // The main window's labels SEEK_KEYWORD and SEEK_AUTHOR after new values.
  void showFilterLabels();

  QLineEdit* keyword_ = nullptr;
  QLineEdit* author_ = nullptr;
  QCheckBox* notUser_ = nullptr;
};

}  // namespace postkeep::ui
