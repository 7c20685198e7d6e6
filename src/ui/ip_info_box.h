// The IP information box (main menu "&About", "&IP Info"): what the
// IP-information service reports about the connection, then the local and
// the public address (tools::IP_INFO), in a box titled "About POSTKEEP".
#pragma once

#include <QString>
#include <string>

namespace postkeep::ui {

class MainWindow;

// IP_INFO: asks the two services and shows the box. Every window stays
// usable while the answers are awaited (the cursor tells that something is
// under way); choosing the entry again meanwhile adds nothing, and closing
// the main window ends the wait. Returns when the box has been closed.
void IP_INFO(MainWindow& main);

// The box's text as the window shows it: the service layer's text with its
// CR LF line ends as plain line breaks.
QString ipInfoText(const std::string& text);

}  // namespace postkeep::ui
