/*
 * Builds phpBB-style topic pages in which every detail derives from the board settings, the topic
 * number and the post index, so the same request always yields the same HTML. samplePostCount
 * decides whether a topic exists and how many posts it has. sampleTopicPage clamps the start, then
 * puts together a head, two pagination blocks, up to ten posts and a foot. Each post takes its
 * author, date, body features and attachments from an integer hash and from the post index modulo
 * small numbers. There is no state and no I/O, so the functions can be called from any thread.
 */
#include "tools/sample_pages.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace postkeep::tools {
namespace {

// An integer bit-mixing hash, so neighbouring topic numbers give unrelated values for subject,
// author and post count.
uint32_t mix(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Invented people: names with blanks, accents, a handle and a long one.
constexpr std::array<std::string_view, 8> kAuthors = {
    "Mirela Quandt", "Jörg Fälthammer", "tin_whistle", "Pim",
    "Zoë Ardenne", "lanternfish", "Ilse Brück", "bartholomewquillfeather"};

constexpr std::array<std::string_view, 6> kSubjects = {
    "memo fields after reindex", "printing a browse", "dates in CDX keys",
    "xHarbour and UTF-8", "TGet picture clauses", "compiling with MinGW"};

// Proleptic Gregorian date of a day count from 1970-01-01.
void civil(int64_t days, int& y, int& m, int& d) {
  // The shifted count is split into 400-year cycles. Months are then counted from March, so the
  // leap day falls at the end of the computed year; the month and year are moved back to a January
  // start at the end.
  days += 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

std::string title(const SampleBoard& board, int topic) {
  // For example, revision 2 appends " (rev 2)", so a later board state can be told apart from the
  // page alone.
  std::string t = "Topic " + std::to_string(topic) + ": " + std::string(kSubjects[mix(topic) % kSubjects.size()]);
  if (board.revision > 0) t += " (rev " + std::to_string(board.revision) + ")";
  return t;
}

// The ISO stamp and the text the board prints for post k of the topic.
void stamp(const SampleBoard& board, int topic, int k, std::string& iso, std::string& shown) {
  static constexpr std::array<std::string_view, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Starts at Thursday because day 0, the first day counted, was a Thursday; days % 7 then gives
  // the weekday for any day count that is not negative.
  static constexpr std::array<std::string_view, 7> weekdays = {"Thu", "Fri", "Sat", "Sun", "Mon", "Tue", "Wed"};
  // Posts of a topic lie 11831 seconds apart, that is 3 h 17 min 11 s.
  constexpr int64_t kStep = 3 * 3600 + 17 * 60 + 11;
  // The topic picks the start day (topic modulo 4000 days after day 14610), and the hash picks a
  // start second within the hour after 08:00.
  const int64_t base = (14610 + static_cast<int64_t>(topic) % 4000) * 86400 + 8 * 3600 + mix(topic) % 3600;
  const int burst = std::max(board.burst, 1);
  int64_t seconds = base + static_cast<int64_t>(k) * kStep;
  if (burst > 1) {
    // A run starts on a full minute; its posts share that second, or with
    // dates to the minute lie apart within that minute.
    const int j = k % burst;
    // With burst 3, post 5 is in run 1 with j = 2. Its time is the run's time rounded down to the
    // minute, and with Minutes it gets 2 * 59 / 3 = 39 more seconds, which keeps every post of a
    // run inside that one minute.
    seconds = (base + static_cast<int64_t>(k / burst) * kStep) / 60 * 60;
    if (board.dates == SampleDates::Minutes) seconds += j * 59 / burst;
  }
  const int64_t days = seconds / 86400;
  int y, m, d;
  civil(days, y, m, d);
  int rest = static_cast<int>(seconds % 86400);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d+00:00", y, m, d, rest / 3600, rest / 60 % 60,
                rest % 60);
  iso = buf;
  if (board.dates == SampleDates::Minutes) {
    // Converts to a 12-hour clock in which hour 0 and hour 12 both show as 12.
    const int hour = rest / 3600 % 12 == 0 ? 12 : rest / 3600 % 12;
    std::snprintf(buf, sizeof buf, "%s %s %02d, %04d %d:%02d %s", std::string(weekdays[days % 7]).c_str(),
                  std::string(months[m - 1]).c_str(), d, y, hour, rest / 60 % 60, rest < 12 * 3600 ? "am" : "pm");
  } else {
    std::snprintf(buf, sizeof buf, "%s %02d, %04d %02d:%02d", std::string(months[m - 1]).c_str(), d, y,
                  rest / 3600, rest / 60 % 60);
  }
  shown = buf;
}

std::string body(const SampleBoard& board, int topic, int k, int id) {
  // Which features a post has depends only on k: a quote when k % 4 == 1, a code box when k % 3 ==
  // 0, a second box when k % 6 == 2, an image when k % 5 == 2, and a file when k % 7 == 3. Post 2,
  // for example, gets a second box and an image.
  uint32_t h = mix(topic * 131 + k);
  std::string b = "Hello,<br />post " + std::to_string(k + 1) + " of topic " + std::to_string(topic) +
                  " says &quot;" + std::to_string(h % 100000) + "&quot; &amp; more.<br />";
  if (board.revision > 0) b += "Edited " + std::to_string(board.revision) + " times.<br />";
  if (k % 4 == 1) {
    b += "<blockquote><div><cite>" + std::string(kAuthors[(h >> 3) % kAuthors.size()]) +
         " wrote:</cite>an earlier word on it</div></blockquote>I agree <img class=\"smilies\" "
         "src=\"./images/smilies/icon_e_smile.gif\" width=\"15\" height=\"17\" alt=\":)\" title=\"Smile\" /><br />";
  }
  if (k % 3 == 0) {
    b += "Try this:<div class=\"codebox\"><p>Code: <a href=\"#\" onclick=\"selectCode(this); return false;\">"
         "Select all</a></p><pre><code>FUNCTION Main()<br />&nbsp;&nbsp; ? &quot;topic " +
         std::to_string(topic) + "&quot;<br />" + (board.revision > 0 ? "// edited<br />" : "") +
         "RETURN NIL</code></pre></div>";
  }
  if (k % 6 == 2) {
    b += "And a second box:<div class=\"codebox\"><p>Code: <a href=\"#\">Select all</a></p><pre><code>x := " +
         std::to_string(h % 997) + " &lt; 10</code></pre></div>";
  }
  b += "See <a href=\"https://www.example.org/t" + std::to_string(topic) +
       "\" class=\"postlink\">the notes</a> for more.";
  std::string attach;
  if (k % 5 == 2) {
    // The image uses the post id and the zip file uses id + 1, so a post that has both refers to
    // two different download ids.
    attach += "<dl class=\"file\"><dt class=\"attach-image\"><img class=\"postimage\" src=\"./download/file.php?id=" +
              std::to_string(id) + "\" alt=\"shot.png\" /></dt><dd>shot.png (12.4 KiB) Viewed 31 times</dd></dl>";
  }
  if (k % 7 == 3) {
    attach += "<dl class=\"file\"><dt><span class=\"imageset icon_topic_attach\"></span> <a class=\"postlink\" "
              "href=\"./download/file.php?id=" +
              std::to_string(id + 1) + "\">sample.zip</a></dt><dd>(2.1 KiB) Downloaded 7 times</dd></dl>";
  }
  std::string out = "<div class=\"content\">" + b + "</div>\n";
  if (!attach.empty()) {
    out += "\t\t\t<dl class=\"attachbox\">\n\t\t\t\t<dt>Attachments</dt>\n\t\t\t\t<dd>" + attach +
           "</dd>\n\t\t\t</dl>\n";
  }
  return out;
}

std::string post(const SampleBoard& board, int topic, int k, bool first_of_page) {
  int id = topic * 100 + k;
  // With bursts, consecutive posts step through the author list one by one. Otherwise each post's
  // author comes from a hash of the topic and the post index.
  std::string author(board.burst > 1 ? kAuthors[(mix(topic) + k) % kAuthors.size()]
                                     : kAuthors[mix(topic + 7 * k) % kAuthors.size()]);
  std::string iso, shown;
  stamp(board, topic, k, iso, shown);
  // The profile number comes only from the name's length, so the same author always links to the
  // same profile, in every topic.
  const std::string profile = "./memberlist.php?mode=viewprofile&amp;u=" + std::to_string(mix(author.size()) % 5000);
  std::string ids = std::to_string(id);
  std::string t = k == 0 ? title(board, topic) : "Re: " + title(board, topic);
  std::string p;
  p += "\t\t<div id=\"p" + ids + "\" class=\"post has-profile bg" + (k % 2 ? "1" : "2") + "\">\n";
  p += "\t\t<div class=\"inner\">\n\n\t\t<dl class=\"postprofile\" id=\"profile" + ids + "\">\n";
  p += "\t\t\t<dt class=\"no-profile-rank no-avatar\"><a href=\"" + profile + "\" class=\"username\">" + author +
       "</a></dt>\n";
  p += "\t\t<dd class=\"profile-posts\"><strong>Posts:</strong> " + std::to_string(mix(id) % 3000) + "</dd>\n";
  p += "\t\t</dl>\n\n\t\t<div class=\"postbody\">\n\t\t\t<div id=\"post_content" + ids + "\">\n\n";
  // Only the first post on a page gets the "first" class on its heading, just as the start that
  // sampleTopicPage passes marks it.
  if (first_of_page) {
    p += "\t\t\t<h3 class=\"first\"><a href=\"#p" + ids + "\">" + t + "</a></h3>\n";
  } else {
    p += "\t\t\t<h3 ><a href=\"#p" + ids + "\">" + t + "</a></h3>\n";
  }
  // Seconds gives the newer layout with a <time datetime> element. Minutes and None give the older
  // paragraph, and only Minutes adds the printed date.
  if (board.dates == SampleDates::Seconds) {
    p += "\t\t\t<p class=\"author\">\n\t\t\t\t<a class=\"unread\" href=\"./viewtopic.php?p=" + ids + "#p" + ids +
         "\" title=\"Post\"><i class=\"icon fa-file fa-fw\" aria-hidden=\"true\"></i>"
         "<span class=\"sr-only\">Post</span></a>\n";
    p += "\t\t\t\t<span class=\"responsive-hide\">by <strong><a href=\"" + profile + "\" class=\"username\">" +
         author + "</a></strong> &raquo; </span><time datetime=\"" + iso + "\">" + shown + "</time>\n\t\t\t</p>\n\n";
  } else {
    // The phpBB 3.0 paragraph: the date as text after "&raquo;", or none.
    p += "\t\t\t<p class=\"author\"><a href=\"./viewtopic.php?p=" + ids + "#p" + ids +
         "\"><img src=\"./styles/prosilver/imageset/icon_post_target.gif\" width=\"11\" height=\"9\" alt=\"Post\" "
         "title=\"Post\" /></a>by <strong><a href=\"" + profile + "\">" + author + "</a></strong>" +
         (board.dates == SampleDates::Minutes ? " &raquo; " + shown + " " : std::string()) + "</p>\n\n";
  }
  p += "\t\t\t" + body(board, topic, k, id);
  p += "\n\t\t\t</div>\n";
  if (k % 3 == 2) {
    p += "\t\t\t<div id=\"sig" + ids + "\" class=\"signature\">Regards, " + author + "</div>\n";
  }
  p += "\t\t</div>\n\n\t\t<div class=\"back2top\"><a href=\"#top\" class=\"top\" title=\"Top\">Top</a></div>\n";
  p += "\t\t</div>\n\t\t</div>\n\n\t<hr class=\"divider\" />\n\n";
  return p;
}

std::string pagination(const SampleBoard& board, int posts, int start) {
  // For example, 25 posts give 3 pages, and start 20 is page 3. A non-empty `announce` replaces
  // only the post count shown, not the page count.
  int pages = (posts + 9) / 10;
  int page = start / 10 + 1;
  const std::string count = board.announce.empty() ? std::to_string(posts) : board.announce;
  return "\t\t<div class=\"pagination\">\n\t\t\t" + count + (count == "1" ? " post" : " posts") +
         "\n\t\t\t&bull; Page <strong>" + std::to_string(page) + "</strong> of <strong>" + std::to_string(pages) +
         "</strong>\n\t\t</div>\n";
}

std::string head(const SampleBoard& board, const std::string& page_title) {
  return "<!DOCTYPE html>\n<html dir=\"ltr\" lang=\"en-gb\">\n<head>\n<meta charset=\"utf-8\" />\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n<title>" +
         page_title + " - " + board.name +
         "</title>\n<link href=\"./styles/prosilver/theme/stylesheet.css\" rel=\"stylesheet\">\n</head>\n"
         "<body id=\"phpbb\" class=\"nojs notouch section-viewtopic ltr \">\n<div id=\"wrap\" class=\"wrap\">\n"
         "\t<a id=\"top\" class=\"top-anchor\" accesskey=\"t\"></a>\n"
         "\t<div id=\"page-header\"><h1>" +
         board.name + "</h1></div>\n\t<div id=\"page-body\" class=\"page-body\" role=\"main\">\n";
}

std::string foot() {
  return "\t</div>\n\t<div id=\"page-footer\" class=\"page-footer\" role=\"contentinfo\">"
         "Powered by phpBB&reg; Forum Software</div>\n</div>\n</body>\n</html>\n";
}

}  // namespace

int samplePostCount(const SampleBoard& board, int topic) {
  if (topic <= 0) return 0;
  // Missing topics are checked before sparse ones, so with missing_every 53, topic 53 does not
  // exist even where the sparse rule would keep it.
  if (board.missing_every > 0 && topic % board.missing_every == 0) return 0;
  // With sparse_every 10, topics 1, 9, 10, 19 and 20 exist, while topic 5 does not.
  if (board.sparse_every > 1 && topic != 1 && topic % board.sparse_every != 0 &&
      topic % board.sparse_every != board.sparse_every - 1)
    return 0;
  int max_posts = board.max_posts < 1 ? 1 : board.max_posts;
  // The result is between 1 + revision and max_posts + revision. A revision of 1 adds one post to
  // every topic that exists.
  return 1 + static_cast<int>(mix(static_cast<uint32_t>(topic)) % static_cast<uint32_t>(max_posts)) +
         std::max(board.revision, 0);
}

std::string sampleTopicPage(const SampleBoard& board, int topic, int start) {
  int posts = samplePostCount(board, topic);
  if (posts == 0) {
    return head(board, "Information") +
           "\t\t<div class=\"panel\" id=\"message\">\n\t\t\t<div class=\"inner\">\n"
           "\t\t\t<h2 class=\"message-title\">Information</h2>\n"
           "\t\t\t<p>The requested topic does not exist.</p>\n\t\t\t</div>\n\t\t</div>\n" +
           foot();
  }
  if (start < 0) start = 0;
  // A start past the end moves to the first post of the last page. With 25 posts, start 40 becomes
  // 20. A start that is not a multiple of 10 and is within range is kept as it is.
  if (start >= posts) start = (posts - 1) / 10 * 10;
  std::string t = title(board, topic);
  std::string page = head(board, t);
  page += "<h2 class=\"topic-title\"><a href=\"./viewtopic.php?f=2&amp;t=" + std::to_string(topic) + "\">" + t +
          "</a></h2>\n";
  page += "\t<div class=\"action-bar bar-top\">\n" + pagination(board, posts, start) + "\t</div>\n\n";
  // Stops at the tenth post from start or at the topic's last post, whichever comes first.
  for (int k = start; k < posts && k < start + 10; ++k) page += post(board, topic, k, k == start);
  page += "\t<div class=\"action-bar bar-bottom\">\n" + pagination(board, posts, start) + "\t</div>\n";
  return page + foot();
}

std::string sampleForeignPage() {
  return "<!DOCTYPE html>\n<html>\n<head><title>Site maintenance</title></head>\n<body>\n"
         "<h1>We'll be back soon!</h1>\n<p>Sorry for the inconvenience, the board is down for maintenance."
         "</p>\n</body>\n</html>\n";
}

}  // namespace postkeep::tools
