// The small dialogs opened from the main window: the range download
// "DlRange", the code refresh "DlRenewCode" and the filter dialog
// "FilterFor". Each is designed for a window of 324 x 190 (frame included),
// opens scaled by the main window's zoom factors, centred on "FORUM", stays
// on top, cannot be resized, minimised or maximised, and runs a nested event
// loop: run() returns when it has closed, while the other windows stay
// usable. Controls are named widgets placed on the dialog at their design
// rows and columns, in the colours BGFONT (background) and FGFONT (text)
// where the design says so.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace postkeep::ui {

class MainWindow;

// The room a 324 x 190 window leaves for its controls inside its frame.
inline constexpr int kDialogDesignWidth = 316;
inline constexpr int kDialogDesignHeight = 160;

// SNAPTOCTRL: when the top-level window `window` has the control, puts the
// mouse pointer on the control's centre and gives it the focus.
void SNAPTOCTRL(const QString& window, const QString& control);

// The name of the current forum as the forum list writes it: the first entry
// of AWORKPHPBB that begins with CWORKPHPBB (CWORKPHPBB itself when none
// does), without trailing blanks.
QString currentForumName();

// Whether the post table's file was removed while the table is open (another
// program deleted it): what is written to it then is lost when it closes.
bool postTableRemoved(MainWindow& main);
// Says so and opens the forum again, which gives it a new, empty post table.
void replaceRemovedPostTable(MainWindow& main);

class SmallDialog : public QDialog {
  Q_OBJECT

 public:
  SmallDialog(MainWindow& main, const QString& name, const QString& title);

  // Records the controls' design layout, sizes the window by the zoom
  // factors, lays the controls out and centres the window on "FORUM". Called
  // once the controls exist.
  void place();
  // Shows the window, puts the pointer on `snapTo` (SNAPTOCTRL; empty: none)
  // and returns when the window has closed.
  void run(const QString& snapTo = {});

 signals:
  void closed();

 protected:
  // Escape, and the title bar's close button while busy() holds; the default
  // closes the window.
  virtual void escape();
  // Whether work of the window is under way (the close button then acts as
  // Escape does instead of closing the window under it).
  virtual bool busy() const { return false; }
  // The main window is closing, which ends the program: work under way is
  // to stop at once. The default closes the dialog.
  virtual void mainWindowClosing();

  // Controls at their design place, named (objectName and accessible name).
  QLabel* label(const char* name, const QString& text, int row, int col, int width, int height, int points,
                bool designColours = true);
  QLineEdit* textBox(const char* name, const QString& text, int row, int col, int width, int height,
                     bool numeric);
  // A button with the picture `bitmap` right or left of its caption.
  QPushButton* button(const char* name, const QString& caption, const char* bitmap, bool pictureRight, int row,
                      int col, int width, int height);
  QProgressBar* progressBar(int row, int col, int width, int height);
  // Gives a named control the design's colours BGFONT and FGFONT.
  static void paintDesignColours(QWidget* control);

  MainWindow& main() { return main_; }

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override;

 private:
  MainWindow& main_;
  bool placed_ = false;
};

}  // namespace postkeep::ui
