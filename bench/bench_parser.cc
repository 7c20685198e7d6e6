// Topic page parsing: parse + clean (+ store) throughput on real phpBB pages
// against libgumbo's bare tree parse of the same pages, a ten-post page with
// and without the post table, and synthetic pages of 5, 10 and 20 MB; the
// marker rules and the any-board reader side by side.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#if __has_include(<gumbo.h>)
#include <gumbo.h>
// Set only when gumbo.h is found; the gumbo comparison benchmarks compile only then.
#define POSTKEEP_HAVE_GUMBO 1
#endif

#include "core/forums.h"
#include "core/schemas.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/board_reader.h"
#include "fetch/html_tree.h"
#include "fetch/page_parser.h"
#include "fetch/sign_list.h"
#include "fetch/text_functions.h"
#include "xbase/work_areas.h"

namespace {

using namespace postkeep;
namespace fs = std::filesystem;

// Reads every .html file under the phpbb-real fixture folder, sorted by path so every round sees
// the same order; the error_code means a missing folder gives an empty list, which each caller
// turns into a skipped benchmark.
std::vector<std::string> realPages() {
  std::vector<std::string> pages;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(POSTKEEP_FIXTURES_DIR) / "phpbb-real", ec))
    if (e.path().extension() == ".html") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    // Read in binary mode so the bytes reach the parser unchanged.
    std::ifstream in(f, std::ios::binary);
    pages.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return pages;
}

// One post of a phpBB 3.3 prosilver page, about 2 KB.
std::string syntheticPost(int id, bool first) {
  const std::string n = std::to_string(id);
  const std::string user = "user" + std::to_string(id % 17);
  // Fields follow from the id: id 3725 gives sec 5, min 2, hour 1, day 1 and user2 (3725 % 17 =
  // 2).
  const int sec = id % 60, min = (id / 60) % 60, hour = (id / 3600) % 24, day = 1 + (id / 86400) % 28;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "2024-11-%02dT%02d:%02d:%02d+00:00", day, hour, min, sec);
  std::string s;
  s += "\t\t<div id=\"p" + n + "\" class=\"post has-profile bg2\">\n\t\t<div class=\"inner\">\n";
  s += "\t\t<dl class=\"postprofile\" id=\"profile" + n + "\">\n\t\t\t<dt class=\"has-profile-rank no-avatar\">"
       "<a href=\"./memberlist.php?mode=viewprofile&amp;u=12\" class=\"username\">" + user + "</a></dt>\n"
       "\t\t\t<dd class=\"profile-posts\"><strong>Posts:</strong> 123</dd>\n\t\t</dl>\n";
  s += "\t\t<div class=\"postbody\">\n\t\t\t<div id=\"post_content" + n + "\">\n";
  // Only the page's first post gets class first on its heading.
  s += std::string("\t\t\t<h3") + (first ? " class=\"first\"" : "") + "><a href=\"#p" + n + "\">Re: Synthetic topic</a></h3>\n";
  s += "\t\t\t<p class=\"author\"><a class=\"unread\" href=\"./viewtopic.php?p=" + n + "#p" + n +
       "\" title=\"Post\"><i class=\"icon fa-file fa-fw\"></i><span class=\"sr-only\">Post</span></a>"
       "<span class=\"responsive-hide\">by <strong><a href=\"./memberlist.php?mode=viewprofile&amp;u=12\" "
       "class=\"username\">" + user + "</a></strong> &raquo; </span><time datetime=\"" + stamp +
       "\">Tue Nov 12, 2024 3:43 am</time></p>\n";
  // The body mixes a link, a smiley image, a quote, a code box, entities and a styled span, and
  // ends in Kind regards, which BM_LargeSingleBody_NullStore uses as its insertion point.
  s += "\t\t\t<div class=\"content\">Thanks for the answer, I tried it on the board and it works.<br />"
       "See <a href=\"https://www.example.org/docs/page.html\" class=\"postlink\">the documentation</a> for the "
       "details <img class=\"smilies\" src=\"./images/smilies/icon_e_smile.gif\" width=\"15\" height=\"17\" "
       "alt=\":)\" title=\"Smile\"><br /><br /><blockquote><div><cite>someone wrote:</cite>Is there a way to read "
       "the &quot;status&quot; without a second request?</div></blockquote>Yes, like this:<br />"
       "<div class=\"codebox\"><p>Code: <a href=\"#\" onclick=\"selectCode(this); return false;\">Select all</a></p>"
       "<pre><code>if (reply-&gt;status &lt; 400) {<br />  done &amp;= read(reply);<br />}</code></pre></div>"
       "The rest of the text runs on for a while, as posts on a support board do: a description of what was "
       "tried, what happened, which version of the program was used, and what the log said. "
       "<span style=\"font-weight: bold\">Important:</span> keep the backup.<br />Kind regards</div>\n";
  s += "\t\t\t</div>\n\t\t</div>\n\t\t<div class=\"back2top\"><a href=\"#top\" class=\"top\">Top</a></div>\n"
       "\t\t</div>\n\t\t</div>\n\t\t<hr class=\"divider\" />\n";
  return s;
}

// Posts keep coming while i is within posts or the page is still under minBytes, so
// syntheticPage(1, 5 << 20) grows past 5 MB of posts while the pagination line still says 1 posts.
std::string syntheticPage(size_t posts, size_t minBytes = 0) {
  std::string page =
      "<!DOCTYPE html>\n<html dir=\"ltr\" lang=\"en-gb\">\n<head>\n<meta charset=\"utf-8\" />\n"
      "<title>Synthetic topic - Example board</title>\n";
  // Sixty stylesheet links give the head some bulk before the posts.
  for (int i = 0; i < 60; ++i) page += "<link href=\"./styles/prosilver/theme/part" + std::to_string(i) + ".css\" rel=\"stylesheet\">\n";
  page += "</head>\n<body id=\"phpbb\">\n<div id=\"wrap\" class=\"wrap\">\n";
  page += "<div class=\"action-bar bar-top\">\n<div class=\"pagination\">\n\t\t\t" + std::to_string(posts) +
          " posts\n\t\t\t&bull; Page <strong>1</strong> of <strong>1</strong>\n\t\t</div>\n</div>\n";
  for (size_t i = 1; i <= posts || page.size() < minBytes; ++i) page += syntheticPost(static_cast<int>(i), i == 1);
  page += "<div id=\"page-footer\">footer</div>\n</body>\n</html>\n";
  return page;
}

// isStored always answers false; store only counts the post and keeps its body from being
// optimised away.
class NullSink : public fetch::PostSink {
 public:
  bool isStored(const fetch::Post&) override { return false; }
  void store(const fetch::Post& post) override {
    stored += 1;
    benchmark::DoNotOptimize(post.body.data());
  }
  int64_t stored = 0;
};

void setUpSettings() {
  // Static so the screen outlives every benchmark that installs it; each benchmark calls this
  // again and sets the same values.
  static core::QuietUi quiet;
  core::setUi(&quiet);
  core::settings().CWORKURL = "https://board.example.org/viewtopic.php";
  core::settings().LDEBUG = false;
  core::settings().AHTMLSIGN = core::GETHTMLSIGN();
}

// A scratch post table in work area 1 with DUPECHECK active, removed at the end.
class ScratchTable {
 public:
  ScratchTable() {
    // The random number names the folder; create_directories does not fail if the folder already
    // exists.
    std::random_device seed;
    dir_ = fs::temp_directory_path() / ("postkeep-bench-" + std::to_string(seed()));
    fs::create_directories(dir_);
    core::openPostTable(dir_.string() + "/");
    // Switches the FORUM table's order to DUPECHECK once the post table is opened.
    xbase::workAreas().byAlias("FORUM")->setOrder("DUPECHECK");
  }
  ~ScratchTable() {
    // Closes the work areas first, then removes the folder; the error_code keeps remove_all from
    // throwing in a destructor.
    xbase::workAreas().closeAll();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  fs::path dir_;
};

void reportPages(benchmark::State& state, size_t bytesPerRound, size_t pagesPerRound) {
  // Bytes are the per-round bytes times iterations; pages/s is a rate counter, so 8 pages per
  // round over 100 iterations counts 800 pages divided by the run's seconds.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytesPerRound));
  state.counters["pages/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * pagesPerRound), benchmark::Counter::kIsRate);
}

void BM_RealPages_ParseClean_NullStore(benchmark::State& state) {
  setUpSettings();
  const auto pages = realPages();
  // An empty fixture folder marks the benchmark skipped instead of timing nothing.
  if (pages.empty()) return state.SkipWithError("no fixture pages");
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  NullSink sink;
  for (auto _ : state)
    for (const auto& p : pages) benchmark::DoNotOptimize(fetch::parsePage(p, 1, false, sink));
  reportPages(state, bytes, pages.size());
}
BENCHMARK(BM_RealPages_ParseClean_NullStore);

void BM_RealPages_ParseCleanStore(benchmark::State& state) {
  setUpSettings();
  const auto pages = realPages();
  if (pages.empty()) return state.SkipWithError("no fixture pages");
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  // table is declared before store, so store is destroyed first and the areas close after it.
  ScratchTable table;
  fetch::ForumStore store;
  int64_t topic = 1;
  for (auto _ : state)
    for (const auto& p : pages) benchmark::DoNotOptimize(fetch::parsePage(p, topic++, false, store));
  reportPages(state, bytes, pages.size());
}
BENCHMARK(BM_RealPages_ParseCleanStore);

// The any-board reader on the same pages: every post of every page (49
// against the marker rules' 22 with author markers), bodies through the
// default sign list; no table.
void BM_RealPages_BoardReader(benchmark::State& state) {
  setUpSettings();
  const auto pages = realPages();
  if (pages.empty()) return state.SkipWithError("no fixture pages");
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  // The context is built once, outside the timed loop.
  const fetch::BoardContext context = fetch::downloadContext();
  int64_t posts = 0;
  for (auto _ : state)
    for (const auto& p : pages) {
      const fetch::BoardPage page = fetch::readBoardPage(p, context);
      posts += static_cast<int64_t>(page.posts.size());
      benchmark::DoNotOptimize(page.posts.data());
    }
  reportPages(state, bytes, pages.size());
  // posts sums every round, so dividing by iterations gives the posts of one round.
  state.counters["posts/round"] = static_cast<double>(posts) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RealPages_BoardReader);

// The document tree alone, for comparison with gumbo's.
void BM_RealPages_BoardTreeOnly(benchmark::State& state) {
  const auto pages = realPages();
  if (pages.empty()) return state.SkipWithError("no fixture pages");
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  for (auto _ : state)
    for (const auto& p : pages) {
      // The tree is built and dropped per page, so only its construction is timed.
      const fetch::html::Tree tree(p);
      benchmark::DoNotOptimize(tree.size());
    }
  reportPages(state, bytes, pages.size());
}
BENCHMARK(BM_RealPages_BoardTreeOnly);

#ifdef POSTKEEP_HAVE_GUMBO
void BM_RealPages_GumboTreeOnly(benchmark::State& state) {
  const auto pages = realPages();
  if (pages.empty()) return state.SkipWithError("no fixture pages");
  size_t bytes = 0;
  for (const auto& p : pages) bytes += p.size();
  for (auto _ : state)
    for (const auto& p : pages) {
      // Each output is destroyed in the same round, so memory does not pile up across rounds.
      GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, p.data(), p.size());
      benchmark::DoNotOptimize(out->root);
      gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
  reportPages(state, bytes, pages.size());
}
BENCHMARK(BM_RealPages_GumboTreeOnly);
#endif

void BM_TenPostPage_NullStore(benchmark::State& state) {
  setUpSettings();
  // The page is built before timing starts.
  const std::string page = syntheticPage(10);
  NullSink sink;
  for (auto _ : state) benchmark::DoNotOptimize(fetch::parsePage(page, 1, false, sink));
  reportPages(state, page.size(), 1);
}
BENCHMARK(BM_TenPostPage_NullStore)->Unit(benchmark::kMicrosecond);

// Every round a new topic: ten seeks and ten appends with their index keys.
void BM_TenPostPage_Store(benchmark::State& state) {
  setUpSettings();
  const std::string page = syntheticPage(10);
  ScratchTable table;
  fetch::ForumStore store;
  int64_t topic = 1;
  for (auto _ : state) benchmark::DoNotOptimize(fetch::parsePage(page, topic++, false, store));
  reportPages(state, page.size(), 1);
  // Read after the loop, so it reports the table as the last round left it.
  state.counters["records"] = static_cast<double>(xbase::workAreas().byAlias("FORUM")->recCount());
}
BENCHMARK(BM_TenPostPage_Store)->Unit(benchmark::kMicrosecond);

void BM_TenPostPage_BoardReader(benchmark::State& state) {
  setUpSettings();
  const std::string page = syntheticPage(10);
  const fetch::BoardContext context = fetch::downloadContext();
  // Only the post count is kept; the page is read whole every round.
  for (auto _ : state) benchmark::DoNotOptimize(fetch::readBoardPage(page, context).posts.size());
  reportPages(state, page.size(), 1);
}
BENCHMARK(BM_TenPostPage_BoardReader)->Unit(benchmark::kMicrosecond);

#ifdef POSTKEEP_HAVE_GUMBO
void BM_TenPostPage_GumboTreeOnly(benchmark::State& state) {
  const std::string page = syntheticPage(10);
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(out->root);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
  }
  reportPages(state, page.size(), 1);
}
BENCHMARK(BM_TenPostPage_GumboTreeOnly)->Unit(benchmark::kMicrosecond);
#endif

// Pages of 5, 10 and 20 MB of posts: the time per MB must stay flat.
void BM_LargePage_NullStore(benchmark::State& state) {
  setUpSettings();
  // range(0) << 20 turns megabytes into bytes: 5 gives 5,242,880, and syntheticPage adds posts
  // until the page passes that.
  const std::string page = syntheticPage(1, static_cast<size_t>(state.range(0)) << 20);
  NullSink sink;
  for (auto _ : state) benchmark::DoNotOptimize(fetch::parsePage(page, 1, false, sink));
  reportPages(state, page.size(), 1);
  // sink.stored sums every round, so it is divided by iterations for one page's count.
  state.counters["posts"] = static_cast<double>(sink.stored) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_LargePage_NullStore)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_LargePage_BoardReader(benchmark::State& state) {
  setUpSettings();
  const std::string page = syntheticPage(1, static_cast<size_t>(state.range(0)) << 20);
  const fetch::BoardContext context = fetch::downloadContext();
  size_t posts = 0;
  // Overwritten each round, so the counter shows the last round's count.
  for (auto _ : state) posts = fetch::readBoardPage(page, context).posts.size();
  reportPages(state, page.size(), 1);
  state.counters["posts"] = static_cast<double>(posts);
}
// Only the 5 and 20 MB sizes are run here.
BENCHMARK(BM_LargePage_BoardReader)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond);

// One post whose body is the whole page (no end marker after it).
void BM_LargeSingleBody_NullStore(benchmark::State& state) {
  setUpSettings();
  // Starts from a one-post page, so the whole filler lands in a single body.
  std::string page = syntheticPage(1);
  const std::string filler =
      "more text <br /> with a <a href=\"https://x.org\" class=\"postlink\">link</a> &amp; &quot;quotes&quot; "
      "<span style=\"color:#0000FF;\">blue</span> and a smiley <img class=\"smilies\" src=\"./images/smilies/"
      "icon_e_wink.gif\" width=\"15\" height=\"17\" alt=\";)\" title=\"Wink\">\n";
  // The filler goes in before the post's closing words, inside its content div.
  const size_t at = page.find("Kind regards");
  std::string body;
  while (body.size() < (static_cast<size_t>(state.range(0)) << 20)) body += filler;
  page.insert(at, body);
  NullSink sink;
  for (auto _ : state) benchmark::DoNotOptimize(fetch::parsePage(page, 1, false, sink));
  reportPages(state, page.size(), 1);
}
BENCHMARK(BM_LargeSingleBody_NullStore)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The sign list alone on one post body of the synthetic page (cut as the
// parser cuts it): the prepared list against 115 plain replace-all passes.
std::string syntheticBody() {
  const std::string post = syntheticPost(2, false);
  // The cut starts at the post's content div; where it ends is left to EOFBODY.
  std::string body = post.substr(post.find("<div class=\"content\">"));
  fetch::EOFBODY(body);
  return body;
}

void BM_SignList_Prepared(benchmark::State& state) {
  // GETHTMLSIGN supplies the sign and replacement pairs that both sign-list benchmarks use.
  const auto pairs = core::GETHTMLSIGN();
  // The list is prepared once, outside the timed loop.
  const fetch::SignList prepared(pairs);
  const std::string body = syntheticBody();
  for (auto _ : state) {
    // Each round works on a fresh copy, so every pass starts from the same input.
    std::string b = body;
    prepared.apply(b);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SignList_Prepared)->Unit(benchmark::kMicrosecond);

void BM_SignList_PlainSequential(benchmark::State& state) {
  auto pairs = core::GETHTMLSIGN();
  // Trailing blanks are trimmed once before timing, so the rounds time only the replacements.
  for (auto& [sign, replacement] : pairs) {
    sign = std::string(fetch::rtrimBlanks(sign));
    replacement = std::string(fetch::rtrimBlanks(replacement));
  }
  const std::string body = syntheticBody();
  for (auto _ : state) {
    std::string b = body;
    // Pairs are applied in list order, so text one pair produces is seen by the pairs after it.
    for (const auto& [sign, replacement] : pairs) fetch::replaceAll(b, sign, replacement);
    benchmark::DoNotOptimize(b.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_SignList_PlainSequential)->Unit(benchmark::kMicrosecond);

}  // namespace

// Supplies main, which runs every benchmark registered above, the gumbo ones included when
// compiled in.
BENCHMARK_MAIN();
