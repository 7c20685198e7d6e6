// A sample forum on the loopback address with short time-outs, for the tests
// that fetch.
#pragma once

#include <gtest/gtest.h>

#include "core/app_config.h"
#include "tools/http_curl.h"
#include "tools/sample_forum.h"

namespace postkeep::tools {

class SampleForumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = core::appConfig();
    core::appConfig().ConnectTimeout = 3;
    core::appConfig().RequestTimeout = 3;
    forum_.start();
  }
  void TearDown() override {
    forum_.stop();
    core::appConfig() = saved_;
  }

  std::string url(int topic, int start = 0) const {
    std::string u = forum_.topicUrl() + "?f=2&t=" + std::to_string(topic);
    if (start > 0) u += "&start=" + std::to_string(start);
    return u;
  }

  SampleForum forum_;
  core::AppConfig saved_;
};

}  // namespace postkeep::tools
