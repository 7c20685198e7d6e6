// The program configuration as the commands read it: postkeep.ini in the
// program folder, then the POSTKEEP_<KEY> variables.
#include "core/app_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace postkeep::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class AppConfigFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("postkeep-config-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(dir_);
    saved_ = appConfig();
  }
  void TearDown() override {
    for (const char* name : {"POSTKEEP_JOBS", "POSTKEEP_REQUESTTIMEOUT"}) ::unsetenv(name);
    appConfig() = saved_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Loads the configuration from an ini file of these lines; returns what
  // went to standard error.
  std::string load(const std::string& lines) {
    std::ofstream(dir_ / "postkeep.ini") << "[Settings]\n" << lines;
    std::ostringstream err;
    std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
    loadAppConfig(dir_.string());
    std::cerr.rdbuf(old);
    return err.str();
  }

  fs::path dir_;
  AppConfig saved_;
};

// Time-outs below 1 would mean none at all, Jobs outside 1 to 64 nothing
// sensible: such values keep the value the setting had, with a warning.
TEST_F(AppConfigFile, NumbersOutsideTheirRangeAreRefusedWithAWarning) {
  const AppConfig builtIn = defaultAppConfig();
  struct Case {
    std::string line;
    int AppConfig::*field;
    int expected;
  } cases[] = {
      {"RequestTimeout=0", &AppConfig::RequestTimeout, builtIn.RequestTimeout},
      {"RequestTimeout=-1", &AppConfig::RequestTimeout, builtIn.RequestTimeout},
      {"ConnectTimeout=0", &AppConfig::ConnectTimeout, builtIn.ConnectTimeout},
      {"Jobs=0", &AppConfig::Jobs, builtIn.Jobs},
      {"Jobs=65", &AppConfig::Jobs, builtIn.Jobs},
      {"MaxTopicPages=0", &AppConfig::MaxTopicPages, builtIn.MaxTopicPages},
      {"RequestTimeout=ten", &AppConfig::RequestTimeout, builtIn.RequestTimeout},
      {"RequestTimeout=99999999999999999999", &AppConfig::RequestTimeout, builtIn.RequestTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string warning = load(c.line + "\n");
    EXPECT_EQ(appConfig().*c.field, c.expected);
    EXPECT_THAT(warning, HasSubstr("postkeep.ini: " + c.line + " is not a whole number from 1 to "));
  }
  // Values in range are taken without a word.
  EXPECT_EQ(load("RequestTimeout=1\nConnectTimeout=7\nJobs=64\nMaxTopicPages=3\n"), "");
  EXPECT_EQ(appConfig().RequestTimeout, 1);
  EXPECT_EQ(appConfig().ConnectTimeout, 7);
  EXPECT_EQ(appConfig().Jobs, 64);
  EXPECT_EQ(appConfig().MaxTopicPages, 3);
}

TEST_F(AppConfigFile, AnEnvironmentValueOutOfRangeKeepsTheFilesValue) {
  ::setenv("POSTKEEP_JOBS", "0", 1);
  ::setenv("POSTKEEP_REQUESTTIMEOUT", "45", 1);
  const std::string warning = load("Jobs=8\nRequestTimeout=30\n");
  EXPECT_EQ(appConfig().Jobs, 8);
  EXPECT_EQ(appConfig().RequestTimeout, 45);
  EXPECT_THAT(warning, HasSubstr("POSTKEEP_JOBS: Jobs=0 is not a whole number from 1 to 64; 8 is kept"));
}

}  // namespace
}  // namespace postkeep::core
