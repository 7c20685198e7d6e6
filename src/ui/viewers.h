// The translation window, the code viewer and the IP information box, put
// in place of the main window's "not available yet" entries.
#pragma once

namespace postkeep::ui {

// Sets the hooks translate, translateFollow, showCode and ipInfo.
void registerViewers();

}  // namespace postkeep::ui
