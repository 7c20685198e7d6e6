#include "fetch/body_cleaning.h"

#include <unordered_map>

#include "core/net.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/download_view.h"
#include "fetch/forum_table.h"
#include "fetch/post_store.h"
#include "fetch/run_clock.h"
#include "fetch/sign_list.h"
#include "fetch/sign_table.h"
#include "fetch/text_functions.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

constexpr std::string_view kMainWindow = "FORUM";

// xBase EMPTY() of a text: nothing but blanks, tabs, CRs and LFs.
bool emptyText(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

std::string cleanStoredCode(std::string_view stored) {
  std::string code(rtrimBlanks(stored));
  std::string line(trimBoth(firstLayoutLine(code, 90)));
  if (contains(line, "<div class=")) {
    replaceAll(code, line, "");
    code = std::string(trimBoth(code));
  }
  STRIPCODETAG(code);
  replaceAll(code, std::string_view("\0", 1), "\r\n");
  return std::string(rtrimBlanks(trimBoth(code)));
}

bool DOCLEANBODY(const std::string& dbf, const std::string& cdx) {
  auto& s = core::settings();
  auto& view = downloadView();
  DOFILLHTMLSIGN();

  xbase::Table* table = forumTable();
  uint32_t remembered = table ? table->recNo() : 0;
  xbase::workAreas().closeArea(kForumArea);
  core::ui().setCursor("WAIT");
  core::ui().pumpEvents();

  const std::string path = s.CWORKPATH + dbf;
  const std::string index = s.CWORKPATH + cdx;
  if (!core::NET_USE(path, true, "FORUM")) {
    core::ui().msgBox("Error open DBF", path, core::MsgIcon::Info);
    // The table was closed above: it is opened again for the user, which
    // works as soon as the other program lets go (else the front end hears
    // of it, and may try again).
    reopenForumTable(dbf, cdx, remembered);
    core::ui().setCursor("ARROW");
    return false;
  }
  table = xbase::workAreas().current();
  table->setIndex(index);
  table->setOrder("DUPECHECK");

  const int64_t total = table->recCount();
  const int64_t step = total / 100;
  view.setProgress(kMainWindow, 0);
  core::SAYBARTEXT("", "ICOCLEAN");

  const SignList& signs = preparedSignList(s.AHTMLSIGN);
  // Each topic's posts come in date and time order in DUPECHECK; those of
  // topics above 99999 share the key "*****" and interleave, so every topic
  // keeps its own count.
  std::unordered_map<int64_t, int> runningNo;
  int64_t count = 0;
  for (table->goTop(); !table->eof(); table->skip()) {
    std::string body = table->getString("BODY");
    if (!emptyText(body)) {
      const int number = ++runningNo[static_cast<int64_t>(table->getNumber("TOPICNO"))];
      EOFBODY(body);
      signs.apply(body);
      table->setString("BODY", rtrimBlanks(body));
      table->setNumber("NOOFMSG", number);
      AttachmentFlags flags = attachmentFlags(body);
      if (flags.image) table->setString("INFO1", "Have Image");
      if (flags.attachment) table->setString("INFO2", "Have Attachment");
    }
    std::string code = table->getString("CODE");
    if (!code.empty()) table->setString("CODE", cleanStoredCode(code));
    table->commit();
    ++count;
    if (step == 0 || count % step == 0) {
      core::ui().pumpEvents();
      view.setProgress(kMainWindow, progressPosition(count, total));
    }
  }

  view.hideProgress(kMainWindow);
  core::SAYBARTEXT("", "ICONONE");
  xbase::workAreas().closeArea(kForumArea);
  if (!reopenForumTable(dbf, cdx, remembered)) core::ui().msgBox("Error open DBF", path, core::MsgIcon::Info);
  core::ui().setCursor("ARROW");
  return true;
}

}  // namespace postkeep::fetch
