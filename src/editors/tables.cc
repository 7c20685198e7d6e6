/*
 * Opens an editor's table exclusively in its own work area without moving the program off its
 * selected area, closes areas with failures only logged, and after a refused write reports it and
 * reopens the table.
 */
#include "editors/tables.h"

#include <exception>

#include "core/debug_log.h"
#include "core/net.h"
#include "core/ui.h"
#include "xbase/work_areas.h"

namespace postkeep::editors {

bool openExclusive(int area, const char* file) {
  auto& areas = xbase::workAreas();
  const int selected = areas.selected();
  areas.select(area);
  const bool opened = core::NET_USE(file, true);
  areas.select(selected);
  return opened;
}

void closeArea(int area, const char* window) {
  try {
    xbase::workAreas().closeArea(area);
  } catch (const std::exception& e) {
    // A std::exception from closing is caught and logged, so the caller goes on to reopen or
    // finish.
    core::ONDUMMY({core::timeOfDay(), window, "close", e.what()});
  }
}

bool refusedWrite(int area, const char* file, const char* window, const std::string& reason) {
  core::ONDUMMY({core::timeOfDay(), window, "write refused", reason});
  core::ui().msgBox("Error write DBF\n" + reason, file, core::MsgIcon::Stop);
  closeArea(area, window);
  if (openExclusive(area, file)) return true;
  core::ui().msgBox("Error open DBF", file, core::MsgIcon::Info);
  return false;
}

}  // namespace postkeep::editors
