// Helpers of the page parser tests: the real phpBB pages of the shared
// fixtures and a post sink that keeps what the parser hands over.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/ui.h"
#include "fetch/post_store.h"

namespace postkeep::fetch {

// Every page of the fixture folder phpbb-real (file name, bytes), sorted by
// name; empty when the folder is absent.
std::vector<std::pair<std::string, std::string>> fixturePages();
// One page's bytes; empty when absent.
std::string fixturePage(const std::string& name);

// Keeps every stored post; a post counts as stored as in the post table: by
// as many entries of its key, topic and author as its occurrence.
class RecordingSink : public PostSink {
 public:
  bool isStored(const Post& post) override;
  void store(const Post& post) override;

  std::vector<Post> posts;
  std::vector<std::string> keysAsked;
  std::multimap<std::string, std::pair<int64_t, std::string>> stored;  // key -> topic, author
};

// A fresh folder that is the working directory (the program folder) while it
// lives; closes every work area when it goes.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }
  std::string folder() const { return path_.string() + "/"; }

 private:
  std::filesystem::path path_;
  std::filesystem::path saved_;
};

// Creates the post table in the folder and opens it in work area 1 (alias
// FORUM) with DUPECHECK as the active order, as a download does.
void openPostTableForDownload(const std::string& folder);

// Records the status line and message boxes; installed as the screen while
// it lives.
class ScreenRecorder : public core::Ui {
 public:
  ScreenRecorder() { core::setUi(this); }
  ~ScreenRecorder() override { core::setUi(nullptr); }
  void msgBox(std::string_view text, std::string_view title, core::MsgIcon) override {
    boxes.push_back(std::string(text) + "|" + std::string(title));
  }
  void msgBoxTimed(std::string_view text, std::string_view title, core::MsgIcon icon, int) override {
    msgBox(text, title, icon);
  }
  bool msgYesNo(std::string_view, std::string_view) override { return false; }
  void statusLine(std::string_view text, std::string_view) override { status.emplace_back(text); }
  void pumpEvents() override {}
  void setCursor(std::string_view) override {}

  std::vector<std::string> boxes;   // "text|title"
  std::vector<std::string> status;
};

}  // namespace postkeep::fetch
