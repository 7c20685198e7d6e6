// postkeep-cli dbf: info, dump, append, check and reindex.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <sstream>

#include "app/cli.h"
#include "xbase/cdx_bag.h"
#include "xbase/table.h"

namespace postkeep::app {
namespace {

namespace fs = std::filesystem;
using xbase::OpenMode;
using xbase::Table;

std::vector<xbase::FieldDef> smallFields() {
  return {{"TOPICNO", 'N', 6, 0}, {"TDATE", 'D', 8, 0}, {"TTIME", 'C', 8, 0},
          {"AUTHOR", 'C', 12, 0}, {"SCORE", 'N', 6, 2}, {"BODY", 'M', 10, 0}};
}

class CliDbf : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    home_ = fs::temp_directory_path() / ("postkeep-dbf-" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(home_);
    xbase::setHideDeleted(true);
    Table::create(home_ / "T.DBF", smallFields());
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    add(*t, 12, "20240102", "10:00:00", "J\xC3\xBCrgen \xFF", 1.5, "line 1\r\n\"quoted\"\t\\");
    add(*t, 7, "", "00:00:00", "bob", 0, "");
    add(*t, 9, "20230101", "09:00:00", "carol", -2.25, "deleted one");
    t->deleteRecord();
    t->createTag("AUTHOR", "AUTHOR", false);
    t->createTag("MSGDATE", "DTOS(TDATE)+TTIME", false);
    t->createTag("TOPIC", "TOPICNO", true);
    t->close();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(home_, ec);
  }

  static void add(Table& t, int topic, const char* date, const char* time, const std::string& author, double score,
                  const std::string& body) {
    ASSERT_TRUE(t.appendBlank());
    t.setNumber("TOPICNO", topic);
    t.setString("TDATE", date);
    t.setString("TTIME", time);
    t.setString("AUTHOR", author);
    t.setNumber("SCORE", score);
    t.setString("BODY", body);
  }

  int run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--home", home_.string(), "dbf"});
    out_.str({});
    err_.str({});
    std::istringstream in(input);
    std::streambuf* saved = std::cin.rdbuf(in.rdbuf());
    int code = runCli(args, out_, err_);
    std::cin.rdbuf(saved);
    return code;
  }

  fs::path home_;
  std::ostringstream out_, err_;
};

TEST_F(CliDbf, InfoListsStructureAndTags) {
  ASSERT_EQ(run({"info", "T.DBF"}), 0) << err_.str();
  std::string text = out_.str();
  for (const char* line : {"type: 0xF5 (FoxPro 2.x with memo)\n", "flags: 0x03 (structural index, memo)\n",
                           "records: 3\n", "fields: 6\n", "  TOPICNO    N 6 0\n", "  SCORE      N 6 2\n",
                           "  BODY       M 10 0\n", "index: T.CDX (3 tags)\n", "  MSGDATE    DTOS(TDATE)+TTIME\n",
                           "  TOPIC      TOPICNO  unique\n"})
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
}

TEST_F(CliDbf, DumpWritesOneLosslessObjectPerRecord) {
  ASSERT_EQ(run({"dump", "T.DBF"}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "{\"_recno\":1,\"_deleted\":false,\"TOPICNO\":12,\"TDATE\":\"20240102\",\"TTIME\":\"10:00:00\","
            "\"AUTHOR\":\"J\xC3\xBCrgen \\udcff\",\"SCORE\":1.50,\"BODY\":\"line 1\\r\\n\\\"quoted\\\"\\t\\\\\"}\n"
            "{\"_recno\":2,\"_deleted\":false,\"TOPICNO\":7,\"TDATE\":\"\",\"TTIME\":\"00:00:00\","
            "\"AUTHOR\":\"bob\",\"SCORE\":0.00,\"BODY\":\"\"}\n");
  ASSERT_EQ(run({"dump", "T.DBF", "--deleted", "--tag", "msgdate"}), 0) << err_.str();
  std::string text = out_.str();
  size_t r2 = text.find("\"_recno\":2"), r3 = text.find("\"_recno\":3"), r1 = text.find("\"_recno\":1");
  ASSERT_NE(r3, std::string::npos);
  EXPECT_LT(r2, r3);  // the empty date first, then 2023, then 2024
  EXPECT_LT(r3, r1);
  EXPECT_NE(text.find("\"_recno\":3,\"_deleted\":true"), std::string::npos);
  EXPECT_NE(text.find("\"SCORE\":-2.25"), std::string::npos);
}

TEST_F(CliDbf, AppendKeepsTagsCurrentAndReadsEscapedBytes) {
  std::string input =
      "{\"TOPICNO\": 42, \"AUTHOR\": \"A\\u00e9\\udc80\\udcfe\", \"TDATE\": \"20250505\", \"TTIME\": \"05:05:05\", "
      "\"BODY\": \"emoji \\ud83d\\ude00\"}\n"
      "\n"
      "{\"_recno\": 99, \"_deleted\": true, \"TOPICNO\": \"43\", \"SCORE\": null, \"BODY\": \"gone\"}\n";
  ASSERT_EQ(run({"append", "T.DBF"}, input), 0) << err_.str();
  EXPECT_EQ(out_.str(), "appended 2 records\n");
  {
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    EXPECT_EQ(t->recCount(), 5u);
    t->setOrder("AUTHOR");
    t->goTop();
    EXPECT_EQ(t->getString("AUTHOR"), "A\xC3\xA9\x80\xFE");
    EXPECT_EQ(t->getRaw("BODY"), "emoji \xF0\x9F\x98\x80");
    t->goTo(5);
    EXPECT_TRUE(t->deleted());
    EXPECT_EQ(t->getRaw("SCORE"), "      ");
    t->setOrder("TOPIC");
    EXPECT_TRUE(t->seek(std::to_string(42)));
  }
  ASSERT_EQ(run({"check", "T.DBF"}), 0) << out_.str();
  // The dump of the new record gives back the same escapes.
  ASSERT_EQ(run({"dump", "T.DBF", "--tag", "AUTHOR"}), 0);
  EXPECT_EQ(out_.str().substr(0, out_.str().find('\n')),
            "{\"_recno\":4,\"_deleted\":false,\"TOPICNO\":42,\"TDATE\":\"20250505\",\"TTIME\":\"05:05:05\","
            "\"AUTHOR\":\"A\xC3\xA9\\udc80\\udcfe\",\"SCORE\":0.00,\"BODY\":\"emoji \xF0\x9F\x98\x80\"}");
}

TEST_F(CliDbf, DumpAndAppendRoundTrip) {
  ASSERT_EQ(run({"dump", "T.DBF", "--deleted"}), 0);
  std::string dumped = out_.str();
  Table::create(home_ / "COPY.DBF", smallFields());
  ASSERT_EQ(run({"append", "COPY.DBF"}, dumped), 0) << err_.str();
  ASSERT_EQ(run({"dump", "COPY.DBF", "--deleted"}), 0);
  EXPECT_EQ(out_.str(), dumped);
}

TEST_F(CliDbf, AppendRejectsBadLinesWithTheirNumber) {
  const std::pair<std::string, std::string> cases[] = {
      {"{\"NOPE\": 1}", "no field NOPE"},
      {"{\"TOPICNO\": \"twelve\"}", "not a number"},
      {"{\"TDATE\": \"20230230\"}", "not a date"},
      {"{\"AUTHOR\": \"\\udc41\"}", "surrogate"},
      {"{\"AUTHOR\": \"\\ud83d\"}", "surrogate"},
      {"{\"AUTHOR\": [1]}", "expected a string"},
      {"{\"AUTHOR\": \"x\"", "expected '}'"},
  };
  for (const auto& [line, message] : cases) {
    EXPECT_EQ(run({"append", "T.DBF"}, "{\"TOPICNO\": 1}\n" + line + "\n"), 1) << line;
    EXPECT_NE(err_.str().find("line 2: "), std::string::npos) << line << ": " << err_.str();
    EXPECT_NE(err_.str().find(message), std::string::npos) << line << ": " << err_.str();
  }
  auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
  EXPECT_EQ(t->recCount(), 3u + std::size(cases));  // only the good first lines
}

TEST_F(CliDbf, CheckFindsDifferencesAndReindexMendsThem) {
  {
    auto t = Table::open(home_ / "T.DBF", OpenMode::Exclusive);
    xbase::RecordLayout layout = xbase::RecordLayout::fromFields(t->fields());
    t->close();
    auto bag = xbase::CdxBag::open(home_ / "T.CDX", layout);
    bag->remove(bag->tagIndex("AUTHOR"), "bob" + std::string(9, ' '), 2);
    bag->close();
  }
  EXPECT_EQ(run({"check", "T.DBF"}), 1);
  EXPECT_NE(out_.str().find("AUTHOR: record 2 key 'bob         ' is missing"), std::string::npos) << out_.str();
  EXPECT_EQ(run({"reindex", "T.DBF"}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "3 tags rebuilt from 3 records\n");
  EXPECT_EQ(run({"check", "T.DBF"}), 0) << out_.str();
  EXPECT_EQ(out_.str(), "3 tags match 3 records\n");
}

TEST_F(CliDbf, UsageAndMissingFiles) {
  EXPECT_EQ(run({}), 2);
  EXPECT_EQ(run({"frobnicate", "T.DBF"}), 2);
  EXPECT_EQ(run({"info"}), 2);
  EXPECT_EQ(run({"dump", "T.DBF", "--colour"}), 2);
  EXPECT_EQ(run({"info", "NONE.DBF"}), 1);
  EXPECT_NE(err_.str().find("not found"), std::string::npos);
}

}  // namespace
}  // namespace postkeep::app
