// A forum home folder with an empty post table, pointed at an in-process
// sample forum, with the libcurl binding installed and a recording screen:
// for the tests of the downloads end to end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../fetch/download_support.h"
#include "core/app_config.h"
#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/download_view.h"
#include "fetch/error_list.h"
#include "fetch/forum_table.h"
#include "fetch/page_fetcher.h"
#include "fetch/parser_state.h"
#include "sample_forum_fixture.h"
#include "tools/http_curl.h"
#include "xbase/work_areas.h"

namespace postkeep::tools {

// A view that keeps what the error list window was given.
class KeepingView : public fetch::DownloadView {
 public:
  void listLog(const std::vector<fetch::ErrorEntry>& entries) override {
    shownErrors.insert(shownErrors.end(), entries.begin(), entries.end());
  }
  void unitDone(int64_t done, int64_t) override {
    if (done == stopAfter) fetch::fetchFlags().stopRequest = true;
  }
  void incrementProgress() override { ++steps; }
  void sayInfo(std::string_view text) override { infos.emplace_back(text); }
  void postTableClosed(std::string_view path) override { closedTables.emplace_back(path); }
  std::vector<fetch::ErrorEntry> shownErrors;
  std::vector<std::string> closedTables;
  int64_t stopAfter = -1;
  int steps = 0;
  std::vector<std::string> infos;
};

class DownloadTest : public SampleForumTest {
 protected:
  void SetUp() override {
    SampleForumTest::SetUp();
    base_ = std::filesystem::temp_directory_path() /
            ("pk_dl_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(base_);
    saved_cwd_ = std::filesystem::current_path();
    installCurlHttp();
    fetch::setDownloadView(&view_);
    openHome("a");
  }

  void TearDown() override {
    xbase::workAreas().closeAll();
    fetch::setDownloadView(nullptr);
    fetch::setHttpFactory(nullptr);
    fetch::setPageSourceFactory(nullptr);
    std::filesystem::current_path(saved_cwd_);
    std::filesystem::remove_all(base_);
    SampleForumTest::TearDown();
  }

  // A fresh forum folder (with its sign table) as the working forum, its
  // post table open in work area 1.
  void openHome(const std::string& name) {
    xbase::workAreas().closeAll();
    std::filesystem::path home = base_ / name;
    std::filesystem::create_directories(home);
    std::filesystem::current_path(home);
    core::resetSettings(home.string());
    xbase::setHideDeleted(true);
    core::CREATESTRIPHTML((home / "HTMLSIGN.DBF").string());
    core::settings().AHTMLSIGN = core::GETHTMLSIGN();
    core::settings().CWORKURL = forum_.topicUrl();
    core::settings().CWORKSIGN = "?&t=";
    fetch::resetStoreState();
    ASSERT_TRUE(core::openPostTable(home.string()));
    fetch::fetchFlags() = {};
    fetch::errorList().clear();
    fetch::skippedPages().clear();
    view_.shownErrors.clear();
    view_.closedTables.clear();
  }

  xbase::Table& table() { return *fetch::forumTable(); }

  // Every record in physical order, every field as stored.
  std::vector<std::string> dump() {
    std::vector<std::string> rows;
    xbase::Table& t = table();
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
      t.goTo(r);
      std::string row;
      for (const auto& f : t.fields()) row += t.getRaw(f.name) + "|";
      rows.push_back(row);
    }
    return rows;
  }

  // Posts the sample board has in the topics first..last.
  int postsIn(int first, int last, const SampleBoard& board = {}) {
    int n = 0;
    for (int t = first; t <= last; ++t) n += samplePostCount(board, t);
    return n;
  }

  fetch::testing::RecordingUi ui_;
  KeepingView view_;
  std::filesystem::path base_;
  std::filesystem::path saved_cwd_;
};

}  // namespace postkeep::tools
