/*
 * Connects the main window's database hooks to the three table editors and the colour setup; the
 * MainWindow passed in is not used, and the toolbar divisor is handed on unchanged.
 */
#include "editors/register.h"

#include "editors/author_editor.h"
#include "editors/colour_setup.h"
#include "editors/forum_editor.h"
#include "editors/sign_editor.h"
#include "ui/hooks.h"

namespace postkeep::editors {

void registerEditors() {
  ui::Hooks& h = ui::hooks();
  h.editForums = [](ui::MainWindow&, int toolbarDivisor) { EDIT_PHPBB(toolbarDivisor); };
  h.editSigns = [](ui::MainWindow&, int toolbarDivisor) { EDIT_HTMLSIGN(toolbarDivisor); };
  h.editAuthors = [](ui::MainWindow&, int toolbarDivisor) { EDIT_USER(toolbarDivisor); };
  h.colours = [](ui::MainWindow&) { SETUP_COLOR(); };
}

}  // namespace postkeep::editors
