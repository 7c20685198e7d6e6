// The window tests of the translation window, the code viewer and the IP
// information box: the main window on a program folder of its own, the
// libcurl binding, the viewers in place of the "not available yet" entries,
// and the three outside services as loopback fakes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../tools/service_support.h"
#include "core/app_config.h"
#include "core/settings.h"
#include "fetch/http_request.h"
#include "fetch/page_source.h"
#include "tools/http_curl.h"
#include "ui/hooks.h"
#include "ui/viewers.h"
#include "ui_support.h"

namespace postkeep::ui::test {

using tools::test::FakeReply;
using tools::test::FakeService;
using tools::test::ReceivedRequest;

// A reply of the translation service: the segments as [translation, source].
std::string translationReply(const std::vector<std::pair<std::string, std::string>>& segments);

// The top-level window of that name, nullptr when none.
QWidget* topLevel(const char* name);

// Clicks the box's text where `text` first stands in it.
void clickText(QTextEdit* box, const QString& text);

// Posts with and without code, the newest last: "no code", "code", "no code
// either", each with its own body.
std::vector<Post> viewerPosts();

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = std::make_unique<OpenWindow>(folder_.start());
    saved_ = core::appConfig();
    savedSettings_ = core::settings();
    core::appConfig().TranslateBase = translator_.url("/");
    core::appConfig().IpInfoHost = info_.url("/");
    core::appConfig().PublicIpHost = publicIp_.url("/");
    core::appConfig().ConnectTimeout = 5;
    core::appConfig().RequestTimeout = 5;
    tools::installCurlHttp();
    registerViewers();
  }
  void TearDown() override {
    for (const char* name : {"TranslateMemo", "SHOWMEMO"})
      if (QWidget* w = topLevel(name)) w->close();
    settle();
    window_.reset();
    fetch::setHttpFactory(nullptr);
    fetch::setPageSourceFactory(nullptr);
    core::appConfig() = saved_;
    core::settings() = savedSettings_;
  }

  OpenWindow& w() { return *window_; }
  // Appends the posts and shows the newest.
  void addPosts(const std::vector<Post>& posts) {
    appendPosts(posts);
    w()->DOBROWSEREFRESH();
  }
  // Selects the grid's row (0 the oldest post).
  void selectRow(int row);

  ProgramFolder folder_;
  std::unique_ptr<OpenWindow> window_;
  FakeService translator_, info_, publicIp_;
  core::AppConfig saved_;
  core::Settings savedSettings_;
};

}  // namespace postkeep::ui::test
