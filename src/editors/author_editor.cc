/*
 * Describes the ignored-author editor for NOTUSER.DBF and hands it to the shared table editor. The
 * window's callbacks find the open editor by the window name EDIT_USER and run its store, append,
 * replace or toggle-delete on the current row.
 */
#include "editors/author_editor.h"

#include "core/schemas.h"
#include "editors/table_editor.h"

namespace postkeep::editors {
namespace {

constexpr const char* kWindow = "EDIT_USER";

const EditorDesign& design() {
  using Kind = EditorControl::Kind;
  // Built once on first use; the two text boxes and the two grid columns are bound to the PHPFORUM
  // and USERNAME fields.
  static const EditorDesign d{
      kWindow,
      "NOTUSER",
      core::kNotUserDbf,
      97,
      {
          {Kind::Label, "Label_001", 10, 10, 80, "PHP Forum"},
          {Kind::Text, "Text_PHPFORUM", 10, 90, 250, "PHPFORUM"},
          {Kind::Label, "Label_002", 40, 10, 80, "User Name"},
          {Kind::Text, "Text_USERNAME", 40, 90, 250, "USERNAME"},
      },
      {{"Forum", "PHPFORUM", 175}, {"User", "USERNAME", 175}},
      "Text_PHPFORUM",
      DONOTUSERINIT,
      NOTUSER_STORE,
      NOTUSER_APPEND,
      NOTUSER_REPLACE,
      NOTUSER_DELETE,
  };
  return d;
}

}  // namespace

// The argument is ignored.
void EDIT_USER(int) { openTableEditor(design()); }

void DONOTUSERINIT(const QString& window, int width, int height) { startTableEditor(window, width, height); }

void NOTUSER_STORE() { onTableEditor(kWindow, &TableEditor::store); }

void NOTUSER_APPEND() { onTableEditor(kWindow, &TableEditor::append); }

void NOTUSER_REPLACE() { onTableEditor(kWindow, &TableEditor::replace); }

void NOTUSER_DELETE() { onTableEditor(kWindow, &TableEditor::toggleDeleted); }

}  // namespace postkeep::editors
