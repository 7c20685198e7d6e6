/*
 * Describes the forum list editor as an EditorDesign and hands it to the generic TableEditor. The
 * design gives the table, work area 99, the text boxes bound to fields, the list columns and the
 * global entry points. GETLOCALFOLDER runs the folder picker for the path box and writes its
 * result only into that box.
 */
#include "editors/forum_editor.h"

#include <QFileDialog>
#include <filesystem>
#include <optional>

#include "core/schemas.h"
#include "core/ui.h"
#include "editors/table_editor.h"

namespace postkeep::editors {
namespace {

constexpr const char* kWindow = "EDIT_PHPBB";
constexpr const char* kPickerTitle = "local Forum Database Folder";

// A function-local static: one start folder for the whole run, shared by every opening of the
// editor.
std::string& startFolder() {
  static std::string folder;
  return folder;
}

const EditorDesign& design() {
  using Kind = EditorControl::Kind;
  // Built on first use; every opening of the editor gets this same object.
  static const EditorDesign d{
      kWindow,
      "FORUMDIR",
      core::kForumDirDbf,
      99,
      {
          {Kind::Label, "Label_001", 10, 10, 80, "ForumName"},
          {Kind::Text, "Text_FORUMNAME", 10, 90, 150, "FORUMNAME"},
          {Kind::Text, "Text_SIGN", 10, 270, 70, "THREADSIGN"},
          {Kind::FolderButton, "Button_PATH", 40, 10, 70, nullptr},
          {Kind::Text, "Text_LOCALPATH", 40, 90, 250, "LOCALPATH"},
          {Kind::Label, "Label_003", 70, 10, 80, "Forum URL"},
          {Kind::Text, "Text_FORUMURL", 70, 90, 250, "FORUMURL"},
      },
      {{"Name", "FORUMNAME", 100}, {"Path", "LOCALPATH", 200}, {"URL", "FORUMURL", 200}},
      "Text_FORUMNAME",
      DOPHPINIT,
      FORUMDIR_STORE,
      FORUMDIR_APPEND,
      FORUMDIR_REPLACE,
      FORUMDIR_DELETE,
      GETLOCALFOLDER,
  };
  return d;
}

}  // namespace

void EDIT_PHPBB(int) { openTableEditor(design()); }

void DOPHPINIT(const QString& window, int width, int height) { startTableEditor(window, width, height); }

void FORUMDIR_STORE() { onTableEditor(kWindow, &TableEditor::store); }

void FORUMDIR_APPEND() { onTableEditor(kWindow, &TableEditor::append); }

void FORUMDIR_REPLACE() { onTableEditor(kWindow, &TableEditor::replace); }

void FORUMDIR_DELETE() { onTableEditor(kWindow, &TableEditor::toggleDeleted); }

void GETLOCALFOLDER() {
  TableEditor* editor = openEditor(kWindow);
  if (!editor) return;
  // CWORKPATH is read only the first time, so later changes to it do not move the picker's start.
  if (startFolder().empty()) startFolder() = core::settings().CWORKPATH;
  // Trailing blanks are dropped from this copy only; the remembered folder keeps them.
  std::string start = startFolder();
  while (!start.empty() && start.back() == ' ') start.pop_back();

  QFileDialog dialog(editor, QString::fromLatin1(kPickerTitle), qs(start));
  dialog.setObjectName(QStringLiteral("FolderPicker"));
  // Window modal: only the editor is blocked, and the other windows stay usable.
  dialog.setWindowModality(Qt::WindowModal);
  dialog.setFileMode(QFileDialog::Directory);
  // Our own dialog everywhere: a typed folder that does not exist keeps it
  // open with a warning.
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // A cancelled picker, or one with no selection, changes nothing.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;

  // A path is never cut: a long one inside the program folder is stored
  // relative to it, one that still does not fit is refused.
  const std::string folder = core::withSeparator(dialog.selectedFiles().first().toStdString());
  // storedLocalPath gets the chosen folder and the program's current folder, both ending in a
  // separator; it gives no value when the path fits neither as it is nor relative.
  const std::optional<std::string> stored =
      core::storedLocalPath(folder, core::withSeparator(std::filesystem::current_path().string()));
  if (!stored) {
    core::ui().msgBox(core::localPathTooLong(folder), kPickerTitle, core::MsgIcon::Exclamation);
    return;
  }
  // Only the box changes; the record is written by a later Save through FORUMDIR_REPLACE.
  editor->box("Text_LOCALPATH")->setText(qs(*stored));
}

const std::string& pickerStartFolder() { return startFolder(); }

void resetPickerStartFolder() { startFolder().clear(); }

}  // namespace postkeep::editors
