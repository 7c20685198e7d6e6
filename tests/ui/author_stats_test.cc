/*
 * Tests the Ctrl+U author statistics. Without an author filter, Ctrl+U shows one error box. With a
 * filter, it shows one box of counts. The second test builds posts that cover the edge cases of
 * code-line counting, then applies the filter with CWORKAUTHOR and CHANGEFILTER. It recounts the
 * stored records on its own and expects the same text in the box.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <algorithm>
#include <cctype>

#include "core/settings.h"
#include "fetch/forum_table.h"
#include "ui_support.h"
#include "xbase/table.h"

namespace postkeep::ui {
namespace {

using test::BoxWatcher;
using test::OpenWindow;
using test::Post;
using test::ProgramFolder;

using test::lower;

TEST(AuthorStatistics, NeedsAnAuthorFilter) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  test::appendPosts(test::samplePosts(6));
  BoxWatcher boxes;
  w.key(Qt::Key_U, Qt::ControlModifier);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("must set FILTER on Author"));
  EXPECT_EQ(boxes.boxes[0].title, QStringLiteral("Error Author"));
}

// Ctrl+U counts the filtered author's posts, code samples, code lines
// (stored per post: lines at their breaks and wrapped at 80 columns),
// attachments and images.
TEST(AuthorStatistics, CountsAndStoresCodeLines) {
  ProgramFolder folder;
  OpenWindow w(folder.start());
  std::vector<Post> posts = test::samplePosts(40);
  Post longLine;
  longLine.author = "Bob";
  // 81 characters wrap at 80 columns into 80 + 1, giving 2 lines.
  longLine.code = std::string(81, 'x');  // one line of 81 characters without blanks: 2 lines
  posts.push_back(longLine);
  Post wrapped;
  wrapped.author = "bob";
  // The 101 characters before the break wrap at the blank into two lines; then come the empty line
  // and "last".
  wrapped.code = std::string(50, 'a') + " " + std::string(50, 'b') + "\r\n\r\nlast";  // 2 + empty + 1
  posts.push_back(wrapped);
  Post blanks;
  blanks.author = "bob";
  blanks.code = "     ";  // blanks only: no sample
  posts.push_back(blanks);
  test::appendPosts(posts);

  core::settings().CWORKAUTHOR = "bob";
  w->CHANGEFILTER();
  // The watcher starts after CHANGEFILTER, so the single box expected is the one Ctrl+U shows.
  BoxWatcher boxes;
  w.key(Qt::Key_U, Qt::ControlModifier);

  // Independently: the posts whose author occurs in "bob".
  int64_t count = 0, samples = 0, lines = 0, images = 0, attachments = 0;
  for (const test::Row& row : test::allRecords()) {
    const Post& p = row.post;
    // A post counts when its lowered author is a substring of "bob": "Bob" and "bob" match, and so
    // does "ob". An empty author never matches.
    const bool counted = !p.author.empty() && std::string("bob").find(lower(p.author)) != std::string::npos;
    if (!counted) {
      // Ctrl+U stores line counts only on counted posts, so every other post keeps 0.
      EXPECT_EQ(p.codLines, 0);
      continue;
    }
    ++count;
    std::string code = p.code;
    while (!code.empty() && code.back() == ' ') code.pop_back();
    if (!code.empty()) {
      ++samples;
      int64_t expected = 3;  // the sample posts' code: three short lines
      if (p.code.size() == 81) expected = 2;
      if (p.code.find("last") != std::string::npos) expected = 4;
      EXPECT_EQ(p.codLines, expected) << p.code;
      lines += expected;
    }
    // rfind with position 0 tests for a prefix.
    if (p.info1.rfind("Have Image", 0) == 0) ++images;
    if (p.info2.rfind("Have Attachment", 0) == 0) ++attachments;
  }
  // Without samples, the line totals would not test any counting.
  ASSERT_GT(samples, 2);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const QString expected = QString::fromStdString(
      "bob\n\nPost Message : " + std::to_string(count) + "\nCODE Sample  : " + std::to_string(samples) +
      "\nCODE Lines   : " + std::to_string(lines) + "\nAttachment   : " + std::to_string(attachments) +
      "\nImage        : " + std::to_string(images) + "\n");
  EXPECT_EQ(boxes.boxes[0].text, expected);
  EXPECT_FALSE(w->property("busyCursor").toBool());
  core::settings().CWORKAUTHOR.clear();
}

}  // namespace
}  // namespace postkeep::ui
