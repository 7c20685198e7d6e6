// Helpers of the core tests: a scratch folder that is the working directory
// while it lives, and a screen that records its message boxes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/ui.h"

namespace postkeep::core::test {

class ScratchDir {
 public:
  ScratchDir();  // creates a fresh folder and makes it the working directory
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::string folder() const { return path_.string() + "/"; }  // with separator

 private:
  std::filesystem::path path_;
  std::filesystem::path saved_;
};

struct Message {
  std::string text, title;
  friend bool operator==(const Message&, const Message&) = default;
};

// Records every message box; installed as ui() while it lives.
class RecordingUi : public Ui {
 public:
  RecordingUi() { setUi(this); }
  ~RecordingUi() override { setUi(nullptr); }
  void msgBox(std::string_view text, std::string_view title, MsgIcon) override {
    messages.push_back({std::string(text), std::string(title)});
  }
  void msgBoxTimed(std::string_view text, std::string_view title, MsgIcon icon, int) override {
    msgBox(text, title, icon);
  }
  bool msgYesNo(std::string_view, std::string_view) override { return false; }
  void statusLine(std::string_view text, std::string_view) override { status.emplace_back(text); }
  void pumpEvents() override { ++pumps; }
  void setCursor(std::string_view) override {}

  std::vector<Message> messages;
  std::vector<std::string> status;
  int pumps = 0;
};

// Another process that holds a table exclusively while this object lives.
class HeldByOtherProcess {
 public:
  explicit HeldByOtherProcess(const std::filesystem::path& dbf);
  ~HeldByOtherProcess();
  bool holding() const { return holding_; }

 private:
  int pid_ = -1;
  int release_fd_ = -1;
  bool holding_ = false;
};

// Tests over a fresh program folder: the settings start from it, marked
// rows are hidden and work area 1 is selected; every area is closed after
// the test. The screen records what is shown.
class ProgramFolderTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  ScratchDir dir;
  RecordingUi screen;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
// File names in a folder, sorted.
std::vector<std::string> listFolder(const std::filesystem::path& folder);

}  // namespace postkeep::core::test
