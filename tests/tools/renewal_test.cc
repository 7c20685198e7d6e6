#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>

#include "download_fixture.h"
#include "fetch/body_cleaning.h"
#include "fetch/code_refresh.h"
#include "fetch/range_download.h"
#include "core/net.h"
#include "fetch/renewal.h"
#include "fetch/text_functions.h"

namespace postkeep::tools {
namespace {

using RenewalTest = DownloadTest;

// A topic of the board with more than 20 posts (three pages).
int threePageTopic() {
  for (int t = 1;; ++t)
    if (samplePostCount({}, t) > 20) return t;
}

TEST_F(RenewalTest, RenewalRefreshesStoredPostsAndAppendsNewOnes) {
  const int topic = threePageTopic();
  core::appConfig().Jobs = 1;
  fetch::runRangeDownload(topic, topic, 0);
  const uint32_t stored = table().recCount();
  ASSERT_EQ(stored, static_cast<uint32_t>(samplePostCount({}, topic)));
  std::map<uint32_t, std::string> numbers;
  for (uint32_t r = 1; r <= stored; ++r) {
    table().goTo(r);
    numbers[r] = table().getRaw("NOOFMSG") + table().getRaw("TDATE") + table().getRaw("TTIME");
    EXPECT_FALSE(fetch::contains(table().getString("BODY"), "Edited 1 times"));
  }

  SampleBoard edited;
  edited.revision = 1;
  forum_.setBoard(edited);
  forum_.clearLog();
  for (int jobs : {1, 4}) {
    core::appConfig().Jobs = jobs;
    table().goTo(2);
    fetch::DORENEWMSG(true);
    // All pages once each, the later ones with &start=10, 20 ...
    int pages = (samplePostCount(edited, topic) + 9) / 10;
    EXPECT_EQ(forum_.requestsFor(topic), static_cast<size_t>(pages));
    for (int p = 1; p < pages; ++p) EXPECT_EQ(forum_.requestsFor(topic, p * 10), 1u);
    forum_.clearLog();
    ASSERT_EQ(table().recCount(), stored + 1) << "the new post is appended once";
  }
  for (uint32_t r = 1; r <= stored; ++r) {
    table().goTo(r);
    EXPECT_TRUE(fetch::contains(table().getString("BODY"), "Edited 1 times")) << r;
    EXPECT_TRUE(fetch::contains(table().getString("TOPIC"), "(rev 1)")) << r;
    // Running number, date and time stay as they were.
    EXPECT_EQ(table().getRaw("NOOFMSG") + table().getRaw("TDATE") + table().getRaw("TTIME"), numbers[r]);
  }
  table().goTo(1);
  std::string code = table().getString("CODE");
  EXPECT_TRUE(fetch::contains(code, "// edited")) << code;
  EXPECT_FALSE(table().hasFilter());
  EXPECT_EQ(table().order(), "MSGDATE");
  // The status line said which topic was reloaded, then was cleared.
  std::vector<std::string> texts;
  for (const auto& s : ui_.shown)
    if (s.kind == "status" && s.title != "TEXT") texts.push_back(s.title + ":" + s.text);
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], "ICORELOAD:reload Thread " + std::to_string(topic));
  EXPECT_EQ(texts.back(), "ICONONE:");
}

TEST_F(RenewalTest, RenewalOfATopicThatCannotBeFetchedChangesNothing) {
  fetch::runRangeDownload(1, 2, 0);
  std::vector<std::string> before = dump();
  forum_.setTopicFault(2, SampleFault::CutConnection);
  table().goTo(table().recCount());
  fetch::DORENEWMSG(true);
  EXPECT_EQ(dump(), before);
  ASSERT_EQ(fetch::errorList().size(), 1u);
  EXPECT_EQ(fetch::errorList()[0].text, "Error Thread No. : 2");
}

TEST_F(RenewalTest, CodeRefreshFetchesEachCodeTopicOnce) {
  fetch::runRangeDownload(1, 30, 0);
  std::set<int64_t> codeTopics;
  int codePosts = 0;
  for (uint32_t r = 1; r <= table().recCount(); ++r) {
    table().goTo(r);
    if (!table().getString("CODE").empty()) {
      codeTopics.insert(static_cast<int64_t>(table().getNumber("TOPICNO")));
      ++codePosts;
    }
  }
  ASSERT_GT(codePosts, static_cast<int>(codeTopics.size())) << "some topic has several code posts";
  for (int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    core::appConfig().Jobs = jobs;
    forum_.clearLog();
    ui_.shown.clear();
    fetch::codeRefreshFlags().stopRequest = false;
    fetch::NEWFWCODE();
    for (int topic = 1; topic <= 30; ++topic) {
      EXPECT_EQ(forum_.requestsFor(topic, 0), codeTopics.count(topic)) << topic;
    }
    // The closing status counts the code posts.
    auto closing = std::find_if(ui_.shown.rbegin(), ui_.shown.rend(),
                                [](const auto& s) { return s.kind == "status" && s.title == "ICONONE"; });
    ASSERT_NE(closing, ui_.shown.rend());
    EXPECT_TRUE(fetch::contains(closing->text, " read " + std::to_string(codePosts) + " Topic : ")) << closing->text;
    EXPECT_FALSE(fetch::codeRefreshFlags().running);
  }
}

TEST_F(RenewalTest, ErrorListRereadRenewsFromTheLastEntryUp) {
  forum_.setTopicFault(4, SampleFault::StallBody);
  forum_.setTopicFault(6, SampleFault::RedirectLoop);
  core::appConfig().RequestTimeout = 1;
  fetch::runRangeDownload(1, 7, 0);
  ASSERT_EQ(view_.shownErrors.size(), 2u);
  EXPECT_TRUE(fetch::errorList().empty()) << "handed to the window and emptied";
  forum_.clearFaults();
  forum_.clearLog();
  std::vector<fetch::ErrorEntry> entries = view_.shownErrors;
  fetch::REREADTHREAD(entries);
  EXPECT_TRUE(entries.empty());
  std::vector<std::string> asked = forum_.requests();
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(fetch::contains(asked.front(), "t=6")) << asked.front();
  EXPECT_EQ(table().recCount(), static_cast<uint32_t>(postsIn(1, 7)));
}

TEST_F(RenewalTest, ErrorLogActions) {
  fetch::DOERRORLOG("LISTBOX");
  ASSERT_EQ(ui_.boxes().size(), 1u);
  EXPECT_EQ(ui_.boxes()[0], (fetch::testing::Shown{"timed", "no Error List", "RESULT", 3000}));
  fetch::DOERRORLOG("GENERATEd");  // matched by its beginning
  std::vector<fetch::ErrorEntry> generated = {{"Test1", 1001, 0}, {"Test2", 2002, 0}, {"Test3", 3003, 0}};
  EXPECT_EQ(fetch::errorList(), generated);
  fetch::DOERRORLOG("LISTBOX");
  EXPECT_EQ(view_.shownErrors, generated);
  EXPECT_EQ(fetch::errorList(), generated) << "LISTBOX keeps the list";
  fetch::DOERRORLOG("");
  fetch::DOERRORLOG("CLEA");  // too short to match
  EXPECT_EQ(fetch::errorList(), generated);
  fetch::DOERRORLOG("RESULT");
  EXPECT_TRUE(fetch::errorList().empty());
  EXPECT_EQ(view_.shownErrors.size(), 6u);
  fetch::DOERRORLOG("RESULT");
  EXPECT_EQ(view_.shownErrors.size(), 6u) << "an empty list opens no window";
}

TEST_F(RenewalTest, BodyCleaningRenumbersAndCleansAgain) {
  fetch::runRangeDownload(1, 12, 0);
  // Spoil what the cleaning makes again; one body emptied keeps its number.
  uint32_t emptied = 0;
  for (uint32_t r = 1; r <= table().recCount(); ++r) {
    table().goTo(r);
    table().setNumber("NOOFMSG", 77);
    if (!emptied && table().getNumber("TOPICNO") == 5 && r > 1) {
      table().setString("BODY", "");
      emptied = r;
    } else {
      table().setString("BODY", "zz&amp;quot;zz " + table().getString("BODY"));
    }
    std::string code = table().getString("CODE");
    if (!code.empty()) table().setString("CODE", code + std::string("\0x", 2));
    table().commit();
  }
  ASSERT_NE(emptied, 0u);
  ASSERT_TRUE(fetch::DOCLEANBODY("FORUM.DBF", "FORUM.CDX"));
  xbase::Table& t = table();
  EXPECT_EQ(t.order(), "MSGDATE");
  t.setOrder("DUPECHECK");
  std::map<int64_t, int> next;
  for (t.goTop(); !t.eof(); t.skip()) {
    int64_t topic = static_cast<int64_t>(t.getNumber("TOPICNO"));
    if (t.recNo() == emptied) {
      EXPECT_EQ(t.getNumber("NOOFMSG"), 77);
      continue;
    }
    EXPECT_EQ(t.getNumber("NOOFMSG"), ++next[topic]) << "record " << t.recNo();
    // "&amp;quot;" became "&quot;" in the first pass and a quote now.
    EXPECT_TRUE(fetch::contains(t.getString("BODY"), "zz\"zz")) << t.getString("BODY");
    std::string code = t.getString("CODE");
    if (!code.empty()) {
      EXPECT_TRUE(fetch::contains(code, "\r\nx")) << code;
    }
  }
}

}  // namespace
}  // namespace postkeep::tools

namespace postkeep::tools {
namespace {

// Another program that holds a table exclusively until it is let go.
class Holder {
 public:
  explicit Holder(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      auto held = xbase::Table::open(path, xbase::OpenMode::Exclusive);
      char c = 1;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(release_[0], &c, 1);
      held->close();
      ::_exit(0);
    }
    char c = 0;
    holding_ = ::read(ready[0], &c, 1) == 1;
  }
  ~Holder() { letGo(); }
  bool holding() const { return holding_; }
  // Returns once the other program has closed the table and ended.
  void letGo() {
    if (pid_ <= 0) return;
    char c = 1;
    (void)!::write(release_[1], &c, 1);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool holding_ = false;
};

// Another program holding the post table: the cleaning changes nothing and
// says "Error open DBF" with the table's path, once. The table is opened
// again for the user: at once when the other program lets go during that
// open's wait, else the front end hears that it is closed, and a later
// reopen succeeds once the other program has let go.
TEST_F(RenewalTest, BodyCleaningWithTheTableHeldElsewhereChangesNothing) {
  for (bool letGoDuringTheWait : {true, false}) {
    SCOPED_TRACE(letGoDuringTheWait);
    openHome(letGoDuringTheWait ? "let-go" : "kept");
    ui_.shown.clear();
    fetch::runRangeDownload(1, 2, 0);
    const std::vector<std::string> before = dump();
    const std::string path = core::settings().CWORKPATH + "FORUM.DBF";
    xbase::workAreas().closeAll();
    Holder holder(path);
    ASSERT_TRUE(holder.holding());
    int waits = 0;
    core::setNetWait([&] {
      // The exclusive open has spent its 30 attempts: the holder lets go
      // during the wait of the reopen.
      if (++waits == core::kNetAttempts + 3 && letGoDuringTheWait) holder.letGo();
    });
    EXPECT_FALSE(fetch::DOCLEANBODY("FORUM.DBF", "FORUM.CDX"));
    core::setNetWait(nullptr);
    ASSERT_EQ(ui_.boxes().size(), 1u);
    EXPECT_EQ(ui_.boxes()[0].text, "Error open DBF");
    EXPECT_EQ(ui_.boxes()[0].title, path);
    if (letGoDuringTheWait) {
      EXPECT_TRUE(view_.closedTables.empty());
    } else {
      EXPECT_EQ(view_.closedTables, std::vector<std::string>{path});
      EXPECT_EQ(fetch::forumTable(), nullptr);
      holder.letGo();
      EXPECT_TRUE(fetch::reopenForumTable("FORUM.DBF", "FORUM.CDX", 0));
    }
    ASSERT_NE(fetch::forumTable(), nullptr);
    EXPECT_EQ(table().order(), "MSGDATE");
    EXPECT_EQ(dump(), before);
  }
}

}  // namespace
}  // namespace postkeep::tools
