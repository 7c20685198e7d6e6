/*
 * Reads and writes Config.ini through ProfileFile, mapping sixteen section and key pairs onto
 * IniValues fields by member pointers in kKeys. Open windows register geometry providers in a map
 * guarded by a mutex, and DOSAVEINI asks them for their current geometry. DOSAVEINI does no
 * writing itself: it deletes the file and calls LOADCONFIG, whose missing-file branch creates and
 * fills it, so a save is a delete followed by a create.
 */
#include "core/config_ini.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "core/profile.h"
#include "core/settings.h"
#include "core/ui.h"

namespace postkeep::core {
namespace {

// One Config.ini entry: its section, its key, and a pointer to the IniValues member holding its
// text, so values.*k.value reaches that member in any IniValues.
struct Key {
  const char* section;
  const char* name;
  std::string IniValues::*value;
};

// The order here is the order keys are written into a new file, grouped by section.
const Key kKeys[16] = {
    {"MAINWINDOW", "Row", &IniValues::Row},
    {"MAINWINDOW", "Col", &IniValues::Col},
    {"MAINWINDOW", "Width", &IniValues::Width},
    {"MAINWINDOW", "Height", &IniValues::Height},
    {"MAINWINDOW", "Forum", &IniValues::Forum},
    {"CODEWINDOW", "MemoRow", &IniValues::MemoRow},
    {"CODEWINDOW", "MemoCol", &IniValues::MemoCol},
    {"CODEWINDOW", "MemoWidth", &IniValues::MemoWidth},
    {"CODEWINDOW", "MemoHeight", &IniValues::MemoHeight},
    {"CODEWINDOW", "FontSize", &IniValues::FontSize},
    {"TRANSLATEWINDOW", "TranslateRow", &IniValues::TranslateRow},
    {"TRANSLATEWINDOW", "TranslateCol", &IniValues::TranslateCol},
    {"TRANSLATEWINDOW", "TranslateWidth", &IniValues::TranslateWidth},
    {"TRANSLATEWINDOW", "TranslateHeight", &IniValues::TranslateHeight},
    {"TRANSLATEWINDOW", "TranslateCP", &IniValues::TranslateCP},
    {"TRANSPARENCY", "Transparency", &IniValues::Transparency},
};

void reportError(const char* what, int err) {
  ui().msgBox(std::string("Config.ini cannot be ") + what + "\r\nOS error : " + std::to_string(err), kConfigIni,
              MsgIcon::Stop);
}

struct Providers {
  std::mutex mutex;
  std::map<std::string, GeometryProvider> byWindow;
};

Providers& providers() {
  static Providers p;
  return p;
}

void takeGeometry(const char* window, std::string& row, std::string& col, std::string& width, std::string& height) {
  std::optional<WindowGeometry> g = windowGeometry(window);
  // No registered window, or a provider answering nullopt, leaves the passed values unchanged.
  if (!g) return;
  row = std::to_string(g->row);
  col = std::to_string(g->col);
  width = std::to_string(g->width);
  height = std::to_string(g->height);
}

}  // namespace

void LOADCONFIG(IniValues& values) {
  std::error_code ec;
  ProfileFile file;
  if (!std::filesystem::exists(kConfigIni, ec)) {
    // A new file: empty UTF-16 text with its byte-order mark, then one key
    // after the other, each written through to the disk as the profile API does.
    file.encoding = ProfileFile::Encoding::Utf16Le;
    // The first save writes the empty file before any key is set. Each later save rewrites the
    // whole file after one more key, so a failure stops at the first key not stored and err holds
    // that save's error.
    int err = file.save(kConfigIni);
    for (const Key& k : kKeys) {
      if (err) break;
      file.set(k.section, k.name, values.*k.value);
      err = file.save(kConfigIni);
    }
    if (err) reportError("written", err);
    return;
  }
  if (int err = file.load(kConfigIni)) {
    reportError("read", err);
    // With the lines cleared, every get below finds no key, so all sixteen values come back as
    // empty text.
    file.lines.clear();
  }
  for (const Key& k : kKeys) values.*k.value = file.get(k.section, k.name);
}

void setWindowGeometryProvider(const std::string& window, GeometryProvider provider) {
  Providers& p = providers();
  std::lock_guard lock(p.mutex);
  if (provider)
    p.byWindow[window] = std::move(provider);
  else
    p.byWindow.erase(window);
}

std::optional<WindowGeometry> windowGeometry(const std::string& window) {
  GeometryProvider provider;
  {
    Providers& p = providers();
    std::lock_guard lock(p.mutex);
    auto it = p.byWindow.find(window);
    if (it == p.byWindow.end()) return std::nullopt;
    provider = it->second;
  }
  // The provider is copied out and called after the lock is released. A provider that calls
  // setWindowGeometryProvider or windowGeometry therefore does not deadlock on the non-recursive
  // mutex, and the copy stays valid if the window unregisters meanwhile.
  return provider();
}

IniValues DOSAVEINI(const IniValues& atStart) {
  // The result is ignored: if the file still exists, LOADCONFIG takes its read branch and v is
  // overwritten with what the file holds.
  std::remove(kConfigIni);
  IniValues v = atStart;
  takeGeometry(kMainWindow, v.Row, v.Col, v.Width, v.Height);
  v.Transparency = std::to_string(settings().NTRANSPARENT);
  takeGeometry(kCodeWindow, v.MemoRow, v.MemoCol, v.MemoWidth, v.MemoHeight);
  takeGeometry(kTranslateWindow, v.TranslateRow, v.TranslateCol, v.TranslateWidth, v.TranslateHeight);
  v.Forum = settings().CWORKPHPBB;
  v.TranslateCP = settings().CTRANSLATECP;
  LOADCONFIG(v);
  return v;
}

}  // namespace postkeep::core
