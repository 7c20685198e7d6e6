#include "core/forums.h"

#include <cctype>
#include <filesystem>

#include "core/debug_log.h"
#include "core/net.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "xbase/error.h"
#include "xbase/work_areas.h"

namespace fs = std::filesystem;

namespace postkeep::core {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::optional<std::vector<ForumRow>> forumRows(const std::string& program_folder) {
  auto& areas = xbase::workAreas();
  areas.select(kAreaForumDir);
  const std::string dbf = withSeparator(program_folder) + kForumDirDbf;
  if (!NET_USE(dbf, true)) {
    showErrorOpenDbf(kForumDirDbf);
    areas.select(kAreaForum);
    return std::nullopt;
  }
  std::vector<ForumRow> rows;
  xbase::Table* t = areas.current();
  for (t->goTop(); !t->eof(); t->skip()) {
    ForumRow row;
    row.position = static_cast<int>(rows.size()) + 1;
    row.name = t->getRaw("FORUMNAME");
    row.localPath = localPathFolder(t->getString("LOCALPATH"), program_folder);
    if (!row.localPath.empty()) row.localPath = withSeparator(row.localPath);
    row.url = t->getString("FORUMURL");
    row.sign = t->getString("THREADSIGN");
    rows.push_back(std::move(row));
  }
  areas.closeArea(kAreaForumDir);
  areas.select(kAreaForum);
  return rows;
}

std::optional<ForumRow> chooseForum(const std::vector<ForumRow>& rows, const std::string& name) {
  const std::string key = lower(name);
  std::optional<ForumRow> chosen;
  for (const ForumRow& row : rows)
    if (lower(row.name).compare(0, key.size(), key) == 0) chosen = row;
  return chosen;
}

std::optional<ForumRow> findForum(const std::string& name, const std::string& program_folder) {
  auto rows = forumRows(program_folder);
  if (!rows) return std::nullopt;
  return chooseForum(*rows, name);
}

void applyForum(const ForumRow& row) {
  Settings& s = settings();
  s.CWORKPHPBB = row.name;
  s.CWORKPATH = row.localPath;
  s.CWORKURL = row.url;
  s.CWORKSIGN = row.sign;
}

namespace {

std::string& failure() {
  static std::string reason;
  return reason;
}

// "Error open DBF" with the reason, kept for postTableFailure().
bool openFailed(const std::string& dbf, const std::string& reason) {
  failure() = reason.empty() ? "cannot be opened" : reason;
  showErrorOpenDbf(dbf, reason);
  return false;
}

}  // namespace

const std::string& postTableFailure() { return failure(); }

bool openPostTable(const std::string& folder) {
  auto& areas = xbase::workAreas();
  areas.select(kAreaForum);
  failure().clear();
  const std::string dir = withSeparator(folder);
  const std::string dbf = dir + kForumDbf;
  const std::string cdx = dir + kForumCdx;
  std::error_code ec;
  if (!fs::exists(dbf, ec) && !upgradePending(dir)) {
    // A folder the table cannot be made in says why, not "not found".
    const std::string why = CREATESETUP(dbf);
    if (!why.empty() && !fs::exists(dbf, ec)) return openFailed(dbf, why);
  }
  CHECKDBF(dir, kForumDbf);
  areas.select(kAreaForum);
  // An upgrade that could not be finished (its message names the old files)
  // keeps the table closed: nothing is stored beside rows not taken over.
  if (upgradePending(dir)) {
    failure() = "a structure upgrade is not finished (OLDDBFFF/NEWDBFFF files)";
    return false;
  }
  if (!fs::exists(cdx, ec)) CREATEINDEX(dbf, cdx);
  areas.select(kAreaForum);
  if (!NET_USE(dbf, false, "FORUM")) return openFailed(dbf, netLastReason());
  try {
    xbase::Table* t = areas.current();
    t->setIndex(cdx);
    // A bag that lost some of the five tags (written by another tool, or an
    // older program killed while it built them) gets them back.
    std::vector<xbase::TagInfo> wanted = withForumTags(t->tags());
    if (wanted.size() != t->tags().size()) t->rebuildIndex(wanted);
    t->setOrder("MSGDATE");
    t->goBottom();
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "openPostTable", cdx, e.what()});
    areas.closeArea(kAreaForum);
    return openFailed(dbf, e.reason());
  }
  return true;
}

}  // namespace postkeep::core
