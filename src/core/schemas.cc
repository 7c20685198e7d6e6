#include "core/schemas.h"

#include <cctype>
#include <filesystem>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/net.h"
#include "core/ui.h"
#include "xbase/error.h"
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

// Moves a file aside; false (with a log entry) when that fails.
bool moveFile(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) ONDUMMY({timeOfDay(), "rename", from.string(), to.string(), ec.message()});
  return !ec;
}

void removeFile(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Appends the rows of `from` to the open table in the selected area.
bool appendRows(const fs::path& from) {
  try {
    xbase::workAreas().current()->appendFrom(from);
    return true;
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "append from", from.string(), e.what()});
    ui().msgBox(std::string("Error append from ") + from.filename().string(), from.string(), MsgIcon::Stop);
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

}  // namespace

std::string withSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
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

void showErrorOpenDbf(const std::string& title) { ui().msgBox("Error open DBF", title, MsgIcon::Stop); }

void CREATESETUP(const std::string& dbf) {
  try {
    xbase::Table::create(dbf, forumFields());
  } catch (const xbase::Error& e) {
    ONDUMMY({timeOfDay(), "CREATESETUP", dbf, e.what()});
    if (e.code() != xbase::Error::Code::Busy) return;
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
    ui().msgBox("Error create CDX", cdx, MsgIcon::Stop);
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
  const fs::path dir = folder;
  const std::string dbf = (dir / file).string();
  const std::vector<FieldDef> fields = openAndReadFields(kAreaForum, dbf, "FORUM");
  if (fields.empty() || !postTableNeedsUpgrade(fields)) return;

  // The memo file: the table's name upper-cased, ".DBF" replaced by ".FPT".
  std::string memoName = upper(file);
  if (memoName.size() >= 4 && memoName.compare(memoName.size() - 4, 4, ".DBF") == 0)
    memoName.replace(memoName.size() - 4, 4, ".FPT");
  const fs::path oldDbf = dir / (std::string(kOldPostTable) + ".DBF");
  const fs::path oldFpt = dir / (std::string(kOldPostTable) + ".FPT");
  const fs::path cdx = dir / (fs::path(file).stem().string() + ".CDX");

  // The bag describes the old structure; it is made anew below.
  removeFile(cdx);
  if (!moveFile(dbf, oldDbf)) {
    showErrorOpenDbf(dbf);
    return;
  }
  std::error_code ec;
  if (fs::exists(dir / memoName, ec)) moveFile(dir / memoName, oldFpt);
  CREATESETUP(dbf);
  xbase::workAreas().select(kAreaForum);
  if (!NET_USE(dbf, true, "FORUM")) {
    showErrorOpenDbf(dbf);  // the old rows stay in the OLDDBFFF files
    return;
  }
  bool copied = false;
  {
    AllRowsVisible all;
    copied = appendRows(oldDbf);
    if (copied) restoreTopicNumbersFromLinks(*xbase::workAreas().current());
  }
  xbase::workAreas().closeArea(kAreaForum);
  if (!copied) return;  // keep the old rows
  removeFile(oldDbf);
  removeFile(oldFpt);
  CREATEINDEX(dbf, cdx.string());
}

void CREATEFORUMDBF(const std::string& dbf) {
  xbase::Table* table = createAndOpen(dbf, forumDirFields(), kAreaForumDir);
  if (!table) return;
  bool imported = false;
  std::error_code ec;
  if (fs::exists(kForumDirImport, ec)) {
    imported = appendRows(kForumDirImport);
    if (imported) {
      for (uint32_t r = 1; r <= table->recCount(); ++r) {
        table->goTo(r);
        table->setString("THREADSIGN", kDefaultSign);
        table->commit();
      }
    }
  } else {
    fs::path parent = fs::path(dbf).parent_path();
    const std::string folder = withSeparator(fs::absolute(parent.empty() ? fs::current_path() : parent).string());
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
  closeAndSelectForum(kAreaForumDir);
  if (imported) removeFile(kForumDirImport);
}

void CHECKFORUMDIR(const std::string& folder, const std::string& file) {
  const fs::path dir = folder;
  const std::string dbf = (dir / file).string();
  size_t fields = openAndReadFields(kAreaForumDir, dbf, "FORUMDIR").size();
  if (fields != 0 && fields != forumDirFields().size()) {
    const fs::path old = dir / kOldForumDir;
    if (moveFile(dbf, old)) {
      CREATEFORUMDBF(dbf);
      xbase::workAreas().select(kAreaForumDir);
      if (NET_USE(dbf, true)) {
        bool copied = appendRows(old);
        xbase::workAreas().closeArea(kAreaForumDir);
        if (copied) removeFile(old);
      } else {
        showErrorOpenDbf(dbf);
      }
    } else {
      showErrorOpenDbf(dbf);
    }
  }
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
