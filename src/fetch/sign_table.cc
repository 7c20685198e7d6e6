/*
 * Loads the sign replacement pairs from HTMLSIGN.DBF into the settings list AHTMLSIGN, reading
 * through work area 3. A failed open, including one that throws, shows the absolute path in an
 * error box, or the bare name when no absolute path can be formed.
 */
#include "fetch/sign_table.h"

#include <filesystem>

#include "core/net.h"
#include "core/settings.h"
#include "core/ui.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {

void DOFILLHTMLSIGN() {
  auto& signs = core::settings().AHTMLSIGN;
  // The list is emptied first, so a table that does not open leaves it empty.
  signs.clear();
  auto& areas = xbase::workAreas();
  areas.select(3);
  const std::string file = "HTMLSIGN.DBF";
  bool opened = false;
  try {
    opened = core::NET_USE(file, false);
  } catch (const std::exception&) {
    opened = false;
  }
  if (opened && areas.current() != nullptr) {
    try {
      xbase::Table& table = *areas.current();
      // An empty order name reads the records in physical order.
      table.setOrder("");
      for (table.goTop(); !table.eof(); table.skip()) signs.emplace_back(table.getRaw("HTMLSIGN"), table.getRaw("CHANGETO"));
    } catch (const std::exception&) {
      // A table without the two fields gives what was read so far.
    }
    areas.closeArea();
  } else {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(file, ec);
    core::ui().msgBox("Error open DBF", ec ? file : full.string(), core::MsgIcon::Info);
  }
  areas.select(1);
}

}  // namespace postkeep::fetch
