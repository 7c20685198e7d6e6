/*
 * Builds reader contexts from the process-wide configuration and checks the any-board reader
 * against the marker rules. DialectUrls snapshots the configuration and settings, sets the three
 * dialect hosts, and restores the snapshot when destroyed, so dialects A and B are recognised only
 * while one lives. sameAsMarkerRules changes CWORKURL and leaves it changed.
 */
#include "board_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/app_config.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "fetch/page_parser.h"
#include "fetch/sign_list.h"
#include "parser_support.h"

namespace postkeep::fetch {

const SignList& defaultSigns() {
  // The function-local static builds the list on the first call only; every later call shares it.
  static const SignList signs(core::GETHTMLSIGN());
  return signs;
}

BoardContext contextFor(std::string_view forumUrl) {
  BoardContext c;
  c.dialects = dialectsOf(forumUrl);
  c.dialectCSuffix = core::appConfig().DialectCSuffix;
  c.signs = &defaultSigns();
  return c;
}

struct DialectUrls::Saved {
  core::AppConfig config;
  core::Settings settings;
};

// The snapshot is taken before the assignments below, so the destructor restores the values from
// before construction.
DialectUrls::DialectUrls() : saved_(new Saved{core::appConfig(), core::settings()}) {
  core::appConfig().DialectA = "dialect-a.example";
  core::appConfig().DialectB = "dialect-b.example";
  core::appConfig().DialectC = "dialect-c.example";
  core::settings().LDEBUG = false;
  core::settings().AHTMLSIGN = core::GETHTMLSIGN();
}

DialectUrls::~DialectUrls() {
  core::appConfig() = saved_->config;
  core::settings() = saved_->settings;
  delete saved_;
}

void expectPaging(const BoardPagination& pg, int64_t posts, int64_t perPage, int64_t start, int64_t page,
                  int64_t pages, int64_t next) {
  EXPECT_EQ(pg.posts, posts);
  EXPECT_EQ(pg.perPage, perPage);
  EXPECT_EQ(pg.start, start);
  EXPECT_EQ(pg.page, page);
  EXPECT_EQ(pg.pages, pages);
  // An absent next start is compared as -1, the tables' value for none.
  EXPECT_EQ(pg.nextStart.value_or(-1), next);
}

bool sameAsMarkerRules(std::string_view page, const std::string& url) {
  // Set first because the marker rules take their dialect from CWORKURL.
  core::settings().CWORKURL = url;
  RecordingSink marker;
  parsePage(page, 25574, false, marker);
  const BoardPage read = readBoardPage(page, contextFor(url));
  // Compares only when the marker rules stored at least one post, as many as the reader did, each
  // with a date and an author; otherwise nothing is checked.
  const bool everyPost = !marker.posts.empty() && marker.posts.size() == read.posts.size() &&
                         std::none_of(marker.posts.begin(), marker.posts.end(),
                                      [](const Post& p) { return p.date.empty() || p.author.empty(); });
  if (!everyPost) return false;
  for (size_t k = 0; k < read.posts.size(); ++k) {
    SCOPED_TRACE(url + " post " + std::to_string(k));
    const Post& m = marker.posts[k];
    const BoardPost& r = read.posts[k];
    EXPECT_EQ(r.title, m.title);
    EXPECT_EQ(r.author, m.author);
    EXPECT_EQ(r.when.date, m.date);
    EXPECT_EQ(r.when.timeText(), m.time);
    EXPECT_EQ(r.codes, m.codes);
    // The marker rules miss file boxes whose icon is no <span>; what they
    // see, the reader sees.
    const AttachmentFlags flags = attachmentFlags(m.body);
    EXPECT_EQ(r.attachments.image, flags.image);
    // One-way check: the reader may flag an attachment the marker rules did not see.
    if (flags.attachment) {
      EXPECT_TRUE(r.attachments.attachment);
    }
  }
  return true;
}

}  // namespace postkeep::fetch
