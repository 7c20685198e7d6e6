// Plugs the table editors and the colour setup into the main window's menu
// "&Database" (ui::hooks()). Called once at start, before the main window
// opens.
#pragma once

namespace postkeep::editors {

void registerEditors();

}  // namespace postkeep::editors
