#include "core/schemas.h"

#include <cctype>
#include <filesystem>
#include <functional>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/net.h"
#include "core/ui.h"
#include "xbase/error.h"
#include "xbase/os_file.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace postkeep::core {
namespace {

using xbase::FieldDef;

constexpr const char* kOldPostTable = "OLDDBFFF";
constexpr const char* kOldForumDir = "OLDDBFFD.DBF";
constexpr const char* kDefaultSign = "?&t=";

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Creates a table; a failure other than a held file is left to the opening
// that follows, which reports it.
void createTable(const std::string& dbf, const std::vector<FieldDef>& fields) {
  try {
    xbase::Table::create(dbf, fields);
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "create", dbf, e.what()});
  }
}

// Creates a configuration table and opens it exclusively in `area`. nullptr
// after "Error open DBF" (work area 1 is then selected again).
xbase::Table* createAndOpen(const std::string& dbf, const std::vector<FieldDef>& fields, int area) {
  createTable(dbf, fields);
  xbase::workAreas().select(area);
  if (!NET_USE(dbf, true)) {
    showErrorOpenDbf(dbf);
    xbase::workAreas().select(kAreaForum);
    return nullptr;
  }
  return xbase::workAreas().current();
}

void closeAndSelectForum(int area) {
  xbase::workAreas().closeArea(area);
  xbase::workAreas().select(kAreaForum);
}

bool present(const fs::path& path) { return xbase::fileExists(path); }

// Moves a file; false (with a log entry and the reason in `why`) when that fails.
bool moveFile(const fs::path& from, const fs::path& to, std::string* why = nullptr) {
  try {
    xbase::renameFile(from, to);
    return true;
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "rename", from.string(), to.string(), e.what()});
    if (why) *why = e.reason();
    return false;
  }
}

// Removes a file; false (with a log entry) when that fails.
bool removeFile(const fs::path& path) {
  try {
    xbase::removeFile(path);
    return true;
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "remove", path.string(), e.what()});
    return false;
  }
}

// Appends the rows of `from` to the open table in the selected area (only
// those it lacks with `only_missing`); "Error append from" and the reason
// when that fails.
bool appendRows(const fs::path& from, bool only_missing = false) {
  try {
    xbase::workAreas().current()->appendFrom(from, only_missing);
    return true;
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "append from", from.string(), e.what()});
    ui().msgBox(std::string("Error append from ") + from.filename().string() + "\r\n" + e.reason(), from.string(),
                MsgIcon::Stop);
    return false;
  }
}

// The fields of a table, opened and closed again; none after "Error open DBF".
std::vector<FieldDef> openAndReadFields(int area, const std::string& dbf, const std::string& alias) {
  xbase::workAreas().select(area);
  if (!NET_USE(dbf, false, alias)) {
    showErrorOpenDbf(dbf);
    return {};
  }
  std::vector<FieldDef> fields = xbase::workAreas().current()->fields();
  xbase::workAreas().closeArea(area);
  return fields;
}

// Marked rows are rows too: an upgrade copies them (marked) with the rest.
class AllRowsVisible {
 public:
  AllRowsVisible() : hide_(xbase::hideDeleted()) { xbase::setHideDeleted(false); }
  ~AllRowsVisible() { xbase::setHideDeleted(hide_); }
  AllRowsVisible(const AllRowsVisible&) = delete;
  AllRowsVisible& operator=(const AllRowsVisible&) = delete;

 private:
  bool hide_;
};

// Rows of a table whose TOPICNO was too narrow for their topic number kept
// "******", which the upgrade cannot copy: the number is taken again from the
// row's LINK (forum URL, "?t=", the number) when that was not cut short.
void restoreTopicNumbersFromLinks(xbase::Table& table) {
  const int link = table.fieldIndex("LINK");
  if (link < 0 || table.fieldIndex("TOPICNO") < 0) return;
  const size_t width = table.fields()[static_cast<size_t>(link)].length;
  for (uint32_t r = 1; r <= table.recCount(); ++r) {
    table.goTo(r);
    if (table.getRaw("TOPICNO").find_first_not_of(' ') != std::string::npos) continue;
    const std::string text = table.getString("LINK");
    const size_t mark = text.rfind("?t=");
    if (text.size() >= width || mark == std::string::npos || mark + 3 == text.size()) continue;
    const std::string digits = text.substr(mark + 3);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    table.setString("TOPICNO", digits);
    table.commit();
  }
}

// The temporary name under which a table is built before it takes its own.
fs::path buildName(const fs::path& dbf) {
  return dbf.parent_path() / (dbf.stem().string() + ".NEW" + dbf.extension().string());
}
fs::path memoOf(const fs::path& dbf) { return fs::path(dbf).replace_extension(".FPT"); }

// The files of a structure upgrade: the table and its memo file (none for
// the forum list), the names the old ones have while the upgrade runs, and
// the name the new table is filled under (OLDDBFFF and NEWDBFFF).
struct UpgradeFiles {
  fs::path dbf, memo, old_dbf, old_memo, new_dbf;
  bool hasMemo() const { return !memo.empty(); }
  // Old files, or a filled new table not yet renamed in: an upgrade broken
  // off, which is finished before the table is used.
  bool underway() const { return present(old_dbf) || (present(new_dbf) && !present(dbf)); }
};

UpgradeFiles postTableUpgrade(const fs::path& dir, const std::string& file) {
  // The memo file: the table's name upper-cased, ".DBF" replaced by ".FPT".
  std::string memo = upper(file);
  if (memo.size() >= 4 && memo.compare(memo.size() - 4, 4, ".DBF") == 0) memo.replace(memo.size() - 4, 4, ".FPT");
  const std::string old = kOldPostTable;
  return {dir / file, dir / memo, dir / (old + ".DBF"), dir / (old + ".FPT"), dir / "NEWDBFFF.DBF"};
}
UpgradeFiles forumListUpgrade(const fs::path& dir, const std::string& file) {
  return {dir / file, {}, dir / kOldForumDir, {}, dir / "NEWDBFFD.DBF"};
}

// "Error upgrade DBF", the reason, and where the rows are: an upgrade that
// cannot be finished now, which the next start takes up again.
void refuseUpgrade(const UpgradeFiles& f, const std::string& reason) {
  const bool old = present(f.old_dbf);
  std::string kept = (old ? f.old_dbf : f.new_dbf).filename().string();
  const fs::path memo = old ? f.old_memo : memoOf(f.new_dbf);
  if (f.hasMemo() && present(memo)) kept += " and " + memo.filename().string();
  ui().msgBox("Error upgrade DBF\r\n" + reason + "\r\nThe rows of the old table stay in " + kept +
                  "; the next start takes them over.",
              f.dbf.string(), MsgIcon::Stop);
}

// Finishes a structure upgrade that is underway. With the old files there
// and no table in place, the new table is filled anew under its NEW name
// (`fill(path, false)`); once complete, the old files go and it is renamed
// in: a NEW table without old files is complete. A table in place beside
// old files was filled in place by an older version of the program and
// gets the old rows it lacks (`fill(path, true)`). Every step can be taken
// again after a kill. False after refuseUpgrade().
bool finishUpgrade(const UpgradeFiles& f, const std::function<bool(const fs::path&, bool)>& fill) {
  const fs::path new_memo = memoOf(f.new_dbf);
  if (present(f.old_dbf)) {
    if (!present(f.dbf) && f.hasMemo() && present(f.memo)) {
      // Killed between moving the table and its memo file aside.
      bool moved = present(f.old_memo) ? removeFile(f.memo) : moveFile(f.memo, f.old_memo);
      if (!moved) {
        refuseUpgrade(f, "cannot move " + f.memo.filename().string());
        return false;
      }
    }
    if (present(f.dbf)) {
      if (!fill(f.dbf, true)) {
        refuseUpgrade(f, "the old rows could not be taken over");
        return false;
      }
    } else {
      removeFile(f.new_dbf);
      if (f.hasMemo()) removeFile(new_memo);
      if (!fill(f.new_dbf, false)) {
        refuseUpgrade(f, "the new table could not be filled");
        return false;
      }
    }
    // The table first: a memo file left without it holds nothing reachable.
    if (!removeFile(f.old_dbf)) {
      refuseUpgrade(f, "cannot remove " + f.old_dbf.filename().string());
      return false;
    }
  }
  if (f.hasMemo()) removeFile(f.old_memo);
  if (!present(f.dbf) && present(f.new_dbf)) {
    std::string why;
    if ((f.hasMemo() && present(new_memo) && !moveFile(new_memo, f.memo, &why)) || !moveFile(f.new_dbf, f.dbf, &why)) {
      refuseUpgrade(f, why);
      return false;
    }
  }
  return true;
}

}  // namespace

std::string withSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::optional<std::string> storedLocalPath(const std::string& folder, const std::string& program_folder) {
  const size_t width = forumDirFields()[1].length;
  const std::string whole = withSeparator(folder);
  if (whole.size() <= width) return whole;
  const fs::path home = fs::path(withSeparator(program_folder)).lexically_normal();
  const fs::path rel = fs::path(whole).lexically_normal().lexically_relative(home);
  if (rel.empty() || *rel.begin() == "..") return std::nullopt;
  const std::string stored = rel == "." ? std::string("./") : withSeparator(rel.string());
  if (stored.size() > width) return std::nullopt;
  return stored;
}

std::string localPathFolder(const std::string& stored, const std::string& program_folder) {
  if (stored.empty() || fs::path(stored).is_absolute()) return stored;
  return withSeparator((fs::path(withSeparator(program_folder)) / stored).lexically_normal().string());
}

std::string localPathTooLong(const std::string& folder) {
  return "The folder " + folder + " does not fit the " + std::to_string(forumDirFields()[1].length) +
         " characters of LOCALPATH and is not inside the program folder.\r\nChoose a shorter folder.";
}

const std::vector<FieldDef>& forumFields() {
  // TOPICNO holds any phpBB topic id (an unsigned 32-bit number).
  static const std::vector<FieldDef> fields = {
      {"TOPICNO", 'N', 10, 0}, {"FORUM", 'N', 2, 0},  {"NOOFMSG", 'N', 5, 0},  {"TDATE", 'D', 8, 0},
      {"TTIME", 'C', 8, 0},   {"AUTHOR", 'C', 40, 0}, {"LIKE", 'N', 1, 0},     {"INFO1", 'C', 15, 0},
      {"INFO2", 'C', 15, 0},  {"TOPIC", 'C', 65, 0},  {"LINK", 'C', 70, 0},    {"CODLINES", 'N', 4, 0},
      {"CODE", 'M', 10, 0},   {"BODY", 'M', 10, 0},
  };
  return fields;
}

const std::vector<FieldDef>& forumDirFields() {
  static const std::vector<FieldDef> fields = {
      {"FORUMNAME", 'C', 40, 0}, {"LOCALPATH", 'C', 80, 0}, {"FORUMURL", 'C', 250, 0}, {"THREADSIGN", 'C', 10, 0}};
  return fields;
}

const std::vector<FieldDef>& htmlSignFields() {
  static const std::vector<FieldDef> fields = {{"HTMLSIGN", 'C', 80, 0}, {"CHANGETO", 'C', 40, 0}};
  return fields;
}

const std::vector<FieldDef>& notUserFields() {
  static const std::vector<FieldDef> fields = {{"PHPFORUM", 'C', 40, 0}, {"USERNAME", 'C', 40, 0}};
  return fields;
}

const std::vector<FieldDef>& colorFields() {
  static const std::vector<FieldDef> fields = {{"BACKGROUND", 'N', 9, 0}, {"FOREGRAUND", 'N', 9, 0}};
  return fields;
}

const std::vector<TagDef>& forumTags() {
  static const std::vector<TagDef> tags = {
      {"FORUM", "FORUM", false},
      {"AUTHOR", "AUTHOR", false},
      {"TOPIC", "TOPIC", true},
      {"DUPECHECK", "STRZERO(TOPICNO,5)+DTOS(TDATE)+TTIME", false},
      {"MSGDATE", "DTOS(TDATE)+TTIME", false},
  };
  return tags;
}

std::vector<xbase::TagInfo> withForumTags(const std::vector<xbase::TagInfo>& present) {
  std::vector<xbase::TagInfo> out;
  for (const TagDef& tag : forumTags()) out.push_back(xbase::TagInfo{tag.name, tag.expression, tag.unique, 0});
  for (const xbase::TagInfo& tag : present) {
    bool standard = false;
    for (const TagDef& known : forumTags()) standard = standard || upper(tag.name) == known.name;
    if (!standard) out.push_back(tag);
  }
  return out;
}

std::vector<xbase::TagInfo> knownTags(const std::string& dbf) {
  if (upper(fs::path(dbf).filename().string()) != kForumDbf) return {};
  return withForumTags({});
}

void showErrorOpenDbf(const std::string& title, const std::string& reason) {
  const std::string& why = reason.empty() ? netLastReason() : reason;
  ui().msgBox(why.empty() ? std::string("Error open DBF") : "Error open DBF\r\n" + why, title, MsgIcon::Stop);
}

bool upgradePending(const std::string& folder) { return postTableUpgrade(folder, kForumDbf).underway(); }

bool forumListUpgradePending(const std::string& folder) {
  return forumListUpgrade(folder, kForumDirDbf).underway();
}

std::string CREATESETUP(const std::string& dbf) {
  try {
    xbase::Table::create(dbf, forumFields());
    return {};
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "CREATESETUP", dbf, e.what()});
    if (e.code() != xbase::Error::Code::Busy) return e.reason();
    ui().msgBox(std::string("Error : ") + e.what() + "\r\nOperation : DBCREATE\r\n\r\n" +
                    "POSTKEEP.exe seems to be still active\r\nstart Taskmanager and terminate POSTKEEP.exe",
                "Error create DBF", MsgIcon::Stop);
    throw EndProgram(1);
  }
}

void CREATEINDEX(const std::string& dbf, const std::string& cdx) {
  if (!NET_USE(dbf, true, "FORUM")) {
    showErrorOpenDbf(dbf);
    return;
  }
  xbase::Table* table = xbase::workAreas().current();
  try {
    table->closeIndex();
    table->rebuildIndex(withForumTags({}));
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "CREATEINDEX", cdx, e.what()});
    ui().msgBox("Error create CDX\r\n" + e.reason(), cdx, MsgIcon::Stop);
  }
  xbase::workAreas().closeArea();
}

bool postTableNeedsUpgrade(const std::vector<FieldDef>& fields) {
  if (fields.size() != forumFields().size()) return true;
  for (const FieldDef& f : fields)
    if (f.name == "TOPICNO") return f.type == 'N' && f.length < forumFields().front().length;
  return false;
}

void CHECKDBF(const std::string& folder, const std::string& file) {
  const UpgradeFiles files = postTableUpgrade(folder, file);
  const std::string dbf = files.dbf.string();
  const fs::path cdx = files.dbf.parent_path() / (files.dbf.stem().string() + ".CDX");

  if (!files.underway()) {
    const std::vector<FieldDef> fields = openAndReadFields(kAreaForum, dbf, "FORUM");
    if (fields.empty() || !postTableNeedsUpgrade(fields)) return;
    // The bag describes the old structure; it is made anew below.
    removeFile(cdx);
    if (!moveFile(files.dbf, files.old_dbf)) {
      showErrorOpenDbf(dbf);
      return;
    }
    if (present(files.memo)) moveFile(files.memo, files.old_memo);
  }
  auto fill = [&](const fs::path& target, bool existing) {
    if (!existing) CREATESETUP(target.string());
    xbase::workAreas().select(kAreaForum);
    if (!NET_USE(target.string(), true, "FORUM")) return false;
    bool copied = false;
    {
      AllRowsVisible all;
      copied = appendRows(files.old_dbf, existing);
      try {
        if (copied) restoreTopicNumbersFromLinks(*xbase::workAreas().current());
      } catch (const xbase::Error& e) {
        ONDUMMY({timeOfDay(), "restore TOPICNO", target.string(), e.what()});
        copied = false;
      }
    }
    xbase::workAreas().closeArea(kAreaForum);
    return copied;
  };
  if (!finishUpgrade(files, fill)) return;
  removeFile(cdx);
  CREATEINDEX(dbf, cdx.string());
}

namespace {

// The forum list built under `target`: the import file's rows (with the
// default thread sign) or the four default rows, then the rows of `old`
// when given. False after the message saying why.
bool buildForumList(const fs::path& target, bool& imported, const fs::path& old = {}) {
  imported = false;
  xbase::Table* table = createAndOpen(target.string(), forumDirFields(), kAreaForumDir);
  if (!table) return false;
  bool filled = true;
  try {
    if (present(kForumDirImport)) {
      filled = appendRows(kForumDirImport);
      for (uint32_t r = 1; filled && r <= table->recCount(); ++r) {
        table->goTo(r);
        table->setString("THREADSIGN", kDefaultSign);
        table->commit();
      }
      imported = filled;
    } else {
      const fs::path parent = fs::path(target).parent_path();
      const std::string program_folder =
          withSeparator(fs::absolute(parent.empty() ? fs::current_path() : parent).string());
      // The list's own folder always fits, relative to itself when long.
      const std::string folder = storedLocalPath(program_folder, program_folder).value_or("./");
      const AppConfig& config = appConfig();
      const std::pair<const char*, std::string> rows[] = {
          {"HMG Forum", config.ForumUrl1},
          {"FiveWin", config.ForumUrl2},
          {"Xbase++", config.ForumUrl3},
          {"Express++", config.ForumUrl4},
      };
      for (const auto& [name, url] : rows) {
        if (!NET_APPEND()) continue;
        table->setString("FORUMNAME", name);
        table->setString("LOCALPATH", folder);
        table->setString("FORUMURL", url);
        table->setString("THREADSIGN", kDefaultSign);
        table->commit();
      }
    }
    if (filled && !old.empty()) filled = appendRows(old);
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "forum list", target.string(), e.what()});
    ui().msgBox("Error write DBF\r\n" + e.reason(), target.string(), MsgIcon::Stop);
    filled = false;
  }
  try {
    closeAndSelectForum(kAreaForumDir);
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "forum list", target.string(), e.what()});
    xbase::workAreas().select(kAreaForum);
    filled = false;
  }
  return filled;
}

}  // namespace

// Built under a temporary name and renamed in once complete: a failed
// import (or a kill) leaves no list, so the next start makes it again, the
// import file still there.
void CREATEFORUMDBF(const std::string& dbf) {
  const fs::path fresh = buildName(dbf);
  removeFile(fresh);
  bool imported = false;
  std::string why;
  if (!buildForumList(fresh, imported) || !moveFile(fresh, dbf, &why)) {
    if (!why.empty()) showErrorOpenDbf(dbf, why);
    removeFile(fresh);
    xbase::workAreas().select(kAreaForum);
    return;
  }
  if (imported) removeFile(kForumDirImport);
}

void CHECKFORUMDIR(const std::string& folder, const std::string& file) {
  const UpgradeFiles files = forumListUpgrade(folder, file);
  const std::string dbf = files.dbf.string();
  if (!files.underway()) {
    size_t fields = openAndReadFields(kAreaForumDir, dbf, "FORUMDIR").size();
    if (fields == 0 || fields == forumDirFields().size()) {
      closeAndSelectForum(kAreaForumDir);
      return;
    }
    if (!moveFile(files.dbf, files.old_dbf)) {
      showErrorOpenDbf(dbf);
      closeAndSelectForum(kAreaForumDir);
      return;
    }
  }
  bool imported = false;
  auto fill = [&](const fs::path& target, bool existing) {
    if (!existing) return buildForumList(target, imported, files.old_dbf);
    xbase::workAreas().select(kAreaForumDir);
    if (!NET_USE(target.string(), true, "FORUMDIR")) return false;
    bool copied = appendRows(files.old_dbf, true);
    closeAndSelectForum(kAreaForumDir);
    return copied;
  };
  if (finishUpgrade(files, fill) && imported) removeFile(kForumDirImport);
  closeAndSelectForum(kAreaForumDir);
}

void CREATESTRIPHTML(const std::string& dbf) {
  settings().AHTMLSIGN = GETHTMLSIGN();
  xbase::Table* table = createAndOpen(dbf, htmlSignFields(), kAreaHtmlSign);
  if (!table) return;
  for (const SignPair& pair : settings().AHTMLSIGN) {
    if (!NET_APPEND()) continue;
    table->setString("HTMLSIGN", pair.first);
    table->setString("CHANGETO", pair.second);
    table->commit();
  }
  closeAndSelectForum(kAreaHtmlSign);
}

void CREATENOTUSER(const std::string& dbf) {
  createTable(dbf, notUserFields());
  xbase::workAreas().select(kAreaForum);
}

void CREATECOLOR(const std::string& dbf) {
  xbase::Table* table = createAndOpen(dbf, colorFields(), kAreaColor);
  if (!table) return;
  if (NET_APPEND()) {
    table->setNumber("BACKGROUND", static_cast<double>(SYSCOLOR2NUM(5)));
    table->setNumber("FOREGRAUND", static_cast<double>(SYSCOLOR2NUM(8)));
    table->commit();
  }
  closeAndSelectForum(kAreaColor);
}

Rgb NUMCOLOR2RGB(std::optional<int64_t> n) {
  int64_t value = n.value_or(-1);
  if (value == -1) return Rgb{};
  auto bits = static_cast<uint32_t>(value);  // two's complement, low 32 bits
  return Rgb{static_cast<int>(bits & 0xFF), static_cast<int>((bits >> 8) & 0xFF),
             static_cast<int>((bits >> 16) & 0xFF)};
}

int64_t SYSCOLOR2NUM(int index) {
#ifdef _WIN32
  return static_cast<int64_t>(GetSysColor(index));
#else
  return index == 5 ? 16777215 : 0;
#endif
}

}  // namespace postkeep::core
