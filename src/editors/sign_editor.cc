/*
 * Describes the HTML sign editor as an EditorDesign over work area 98, with two text boxes and two
 * list columns, and routes its global entry points to the generic TableEditor.
 */
#include "editors/sign_editor.h"

#include "core/schemas.h"
#include "editors/table_editor.h"

namespace postkeep::editors {
namespace {

constexpr const char* kWindow = "EDIT_HTMLSIGN";

const EditorDesign& design() {
  using Kind = EditorControl::Kind;
  // This design has no FolderButton control, so the picker entry left out of its list is never
  // called by the TableEditor.
  static const EditorDesign d{
      kWindow,
      "HTMLSIGN",
      core::kHtmlSignDbf,
      98,
      {
          {Kind::Label, "Label_001", 10, 10, 80, "HTML Sign"},
          {Kind::Text, "Text_HTMLSIGN", 10, 90, 250, "HTMLSIGN"},
          {Kind::Label, "Label_002", 40, 10, 80, "change to"},
          {Kind::Text, "Text_CHANGETO", 40, 90, 250, "CHANGETO"},
      },
      {{"HTML", "HTMLSIGN", 175}, {"change to", "CHANGETO", 175}},
      "Text_HTMLSIGN",
      DOHTMLINIT,
      HTMLSIGN_STORE,
      HTMLSIGN_APPEND,
      HTMLSIGN_REPLACE,
      HTMLSIGN_DELETE,
  };
  return d;
}

}  // namespace

void EDIT_HTMLSIGN(int) { openTableEditor(design()); }

void DOHTMLINIT(const QString& window, int width, int height) { startTableEditor(window, width, height); }

// Like the other entry points here, this does nothing when the editor window is not open.
void HTMLSIGN_STORE() { onTableEditor(kWindow, &TableEditor::store); }

void HTMLSIGN_APPEND() { onTableEditor(kWindow, &TableEditor::append); }

void HTMLSIGN_REPLACE() { onTableEditor(kWindow, &TableEditor::replace); }

void HTMLSIGN_DELETE() { onTableEditor(kWindow, &TableEditor::toggleDeleted); }

}  // namespace postkeep::editors
