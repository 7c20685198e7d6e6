// A download of the sample forum with AnyBoard=1 equals the download with 0
// field by field; only the bodies differ, as they should: the message's
// text alone, without the markup, signature, attachment box and layout the
// marker rules keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "download_fixture.h"
#include "fetch/range_download.h"

namespace postkeep::tools {
namespace {

// Runs of white space made one blank.
std::string collapsed(const std::string& text) {
  std::string out;
  bool space = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

std::vector<std::string> linesOf(const std::string& body) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t at = body.find("\r\n"); at != std::string::npos; at = body.find("\r\n", from)) {
    lines.push_back(body.substr(from, at - from));
    from = at + 2;
  }
  lines.push_back(body.substr(from));
  return lines;
}

class AnyBoardDownloadTest : public DownloadTest {
 protected:
  // Every record's fields by name, in physical order.
  std::vector<std::vector<std::pair<std::string, std::string>>> records() {
    std::vector<std::vector<std::pair<std::string, std::string>>> out;
    xbase::Table& t = table();
    for (uint32_t r = 1; r <= t.recCount(); ++r) {
      t.goTo(r);
      auto& fields = out.emplace_back();
      for (const auto& f : t.fields()) fields.emplace_back(f.name, t.getRaw(f.name));
    }
    return out;
  }
};

TEST_F(AnyBoardDownloadTest, TheSampleForumReadsTheSameFieldByField) {
  struct Case {
    const char* name;
    SampleDates dates;
    int burst;
  } cases[] = {
      {"seconds", SampleDates::Seconds, 1},
      {"minutes", SampleDates::Minutes, 3},  // printed the 3.0 way, read in dialect A
      {"undated", SampleDates::None, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SampleBoard board;
    board.dates = c.dates;
    board.burst = c.burst;
    forum_.setBoard(board);
    std::vector<std::vector<std::pair<std::string, std::string>>> runs[2];
    for (int anyBoard : {0, 1}) {
      openHome(std::string(c.name) + std::to_string(anyBoard));
      core::appConfig().DialectA = c.dates == SampleDates::Minutes ? "127.0.0.1" : "fivetechsupport";
      core::appConfig().AnyBoard = anyBoard;
      core::appConfig().Jobs = 2;
      fetch::runRangeDownload(1, 30, 0);
      runs[anyBoard] = records();
    }
    core::appConfig().AnyBoard = 0;
    ASSERT_EQ(runs[0].size(), static_cast<size_t>(postsIn(1, 30, board)));
    ASSERT_EQ(runs[1].size(), runs[0].size());
    for (size_t r = 0; r < runs[0].size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r + 1));
      const auto& marker = runs[0][r];
      const auto& any = runs[1][r];
      ASSERT_EQ(any.size(), marker.size());
      for (size_t f = 0; f < marker.size(); ++f) {
        if (marker[f].first != "BODY") {
          EXPECT_EQ(any[f], marker[f]);
          continue;
        }
        const std::string& body = any[f].second;
        EXPECT_EQ(body.find('<'), std::string::npos) << body;
        EXPECT_EQ(body.find('\t'), std::string::npos) << body;
        EXPECT_EQ(body.find("Regards,"), std::string::npos) << body;      // the signature
        EXPECT_EQ(body.find("Attachments"), std::string::npos) << body;   // the attachment box
        EXPECT_EQ(body.find("Select all"), std::string::npos) << body;    // the code box's caption
        // Nothing that is not in the message the marker rules cut out.
        const std::string all = collapsed(marker[f].second);
        for (const std::string& line : linesOf(body)) EXPECT_NE(all.find(line), std::string::npos) << line;
      }
    }
  }
}

}  // namespace
}  // namespace postkeep::tools
