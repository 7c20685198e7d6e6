#include "fetch/page_parser.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "core/app_config.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "fetch/board_pages.h"
#include "fetch/post_dates.h"
#include "fetch/sign_list.h"
#include "fetch/sign_table.h"
#include "fetch/text_functions.h"

namespace postkeep::fetch {
namespace {

constexpr std::string_view kTitlePrefixA = "FiveTech Software tech support forums &bull; View topic - ";
constexpr std::string_view kFirstHeading = "<h3 class=\"first\">";
constexpr std::string_view kAuthor = "class=\"author\">";
constexpr std::string_view kContent = "<div class=\"content\">";
constexpr std::string_view kPagination = "<div class=\"pagination\">";
constexpr std::string_view kEmptyAuthor = "<p class=\"author\"></p>";
constexpr std::string_view kResponsiveHide = "<span class=\"responsive-hide\">";
constexpr std::string_view kUser = "class=\"username\">";
constexpr std::string_view kUserColoured = "class=\"username-coloured\">";
constexpr std::string_view kCrLf = "\r\n";

enum class Kind : uint8_t { StartBody, QouteIn, QouteOut, aCodeIn, aCodeOut, EndeBody };

struct Marker {
  size_t pos;
  Kind kind;
};

std::string readFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every LF becomes CR LF (a CR LF of the page thus becomes CR CR LF).
std::string lfToCrLf(std::string_view page) {
  size_t lfs = 0;
  for (const char* p = page.data(), *end = p + page.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr; ++p)
    ++lfs;
  std::string out;
  out.reserve(page.size() + lfs);
  size_t done = 0;
  for (size_t at = page.find('\n'); at != std::string_view::npos; at = page.find('\n', at + 1)) {
    out.append(page, done, at - done);
    out += kCrLf;
    done = at + 1;
  }
  out.append(page, done, std::string_view::npos);
  return out;
}

int countOf(double value) {
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(value);
}

bool debugOn() { return core::settings().LDEBUG; }

// The next occurrence of a fixed text at or after a position, for positions
// that mostly ascend (one per post): the last answer is reused while it is
// still valid, so a text missing from the rest of the page is not searched
// for again and again.
class NextOccurrence {
 public:
  NextOccurrence(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}
  size_t from(size_t pos) {
    if (!(asked_ && pos >= lastPos_ && (last_ == std::string_view::npos || last_ >= pos))) {
      last_ = findFrom(text_, needle_, pos);
      asked_ = true;
    }
    lastPos_ = pos;
    return last_;
  }

 private:
  std::string_view text_, needle_;
  bool asked_ = false;
  size_t lastPos_ = 0;
  size_t last_ = std::string_view::npos;
};

class PageWalk {
 public:
  PageWalk(std::string_view raw, int64_t topicNo, bool renew, PostSink& sink, TopicWalk& walk)
      : text_(lfToCrLf(raw)),
        topicNo_(topicNo),
        renew_(renew),
        sink_(sink),
        walk_(walk),
        paraEnd_(text_, "</p>"),
        timeEnd_(text_, "</time>"),
        headingEnd_(text_, "</h3>"),
        raquo_(text_, "&raquo;") {
    const core::Settings& s = core::settings();
    url_ = s.CWORKURL;
    dialects_ = dialectsOf(url_);
    dateByRaquo_ = dialects_.a || dialects_.b;
  }

  int run() {
    collectMarkers();
    if (authors_.empty()) return 0;
    const SignList& signs = preparedSignList(core::settings().AHTMLSIGN);
    signs_ = &signs;
    pageTitle();
    if (scan_ >= text_.size()) return count_;
    postCount();
    while (n_ <= authors_.size() && scan_ < text_.size()) {
      postTitle();
      if (!authorAndDate()) continue;
      if (!bodyAndCode()) break;
    }
    return count_;
  }

 private:
  // The marker lists. Every marker but the author's and "&raquo;" begins
  // with '<': one walk over the '<' bytes of the page finds them all, in
  // page order, each list keeping its own rule that the search goes on one
  // byte past the end of its last match.
  void collectMarkers() {
    const std::string_view text = text_;
    markerOffsets(kAuthor, text, authors_);
    if (authors_.empty()) return;
    if (dateByRaquo_) markerOffsets("&raquo;", text, dates_);

    struct Wanted {
      std::string_view marker;
      std::vector<size_t>* list;  // or, when null, the merged list with `kind`
      Kind kind;
      size_t allowed = 0;
    };
    Wanted heading{kFirstHeading, &headings_, Kind::StartBody};
    Wanted time{"<time datetime=\"", dateByRaquo_ ? nullptr : &dates_, Kind::StartBody};
    Wanted content{kContent, &contents_, Kind::StartBody};
    Wanted divId{"<div id=", nullptr, Kind::EndeBody};
    Wanted quoteIn{"<blockquote>", nullptr, Kind::QouteIn};
    Wanted quoteOut{"</blockquote>", nullptr, Kind::QouteOut};
    Wanted codeIn{"<code>", nullptr, Kind::aCodeIn};
    Wanted codeOut{"</code>", nullptr, Kind::aCodeOut};
    auto match = [&](Wanted& w, size_t at) {
      if (at < w.allowed || text.compare(at, w.marker.size(), w.marker) != 0) return;
      w.allowed = at + w.marker.size() + 1;
      if (w.list != nullptr) w.list->push_back(at);
      if (w.list == nullptr || w.list == &contents_) merged_.push_back({at, w.kind});
    };
    const char* base = text.data();
    const size_t n = text.size();
    for (size_t at = 0; at + 1 < n; ++at) {
      const void* hit = std::memchr(base + at, '<', n - at - 1);
      if (hit == nullptr) break;
      at = static_cast<size_t>(static_cast<const char*>(hit) - base);
      switch (base[at + 1]) {
        case 'h': match(heading, at); break;
        case 't': if (time.list != nullptr) match(time, at); break;
        case 'd': match(content, at); match(divId, at); break;
        case 'b': match(quoteIn, at); break;
        case 'c': match(codeIn, at); break;
        case '/': match(quoteOut, at); match(codeOut, at); break;
        default: break;
      }
    }
  }

  // State 1: the page title.
  void pageTitle() {
    const std::string_view text = text_;
    size_t at = findFrom(text, "<title>", scan_);
    if (at != std::string_view::npos) {
      const size_t start = at + 7;
      const size_t end = findFrom(text, "</title>", start);
      if (end != std::string_view::npos) {
        std::string title(text.substr(start, end - start));
        const std::string& suffix = core::appConfig().DialectCSuffix;
        if (dialects_.a)
          replaceAll(title, kTitlePrefixA, "");
        else if (dialects_.c)
          replaceAll(title, suffix, "");
        pageTitle_ = title;
        title_ = std::move(title);
        scan_ = end + 8;
      }
    }
    if (debugOn()) core::ONDUMMY({std::string("1"), pageTitle_});
  }

  // State 2: the announced post count, read from one byte past the marker.
  void postCount() {
    const std::string_view text = text_;
    size_t at = findFrom(text, kPagination, scan_);
    if (at != std::string_view::npos) {
      const size_t start = at + kPagination.size() + 1;
      const size_t end = findFrom(text, "</div>", start);
      if (end != std::string_view::npos) count_ = countOf(VAL(text.substr(start, end - start)));
    }
    if (debugOn()) core::ONDUMMY({std::string("2"), static_cast<double>(count_)});
  }

  // State 3: the title of post n.
  void postTitle() {
    const std::string_view text = text_;
    if (headings_.size() >= n_) {
      const size_t at = headings_[n_ - 1];
      const size_t close = headingEnd_.from(at);
      if (close != std::string_view::npos) {
        std::string_view heading = text.substr(at, close + 5 - at);
        std::string_view link = between(between(heading, kFirstHeading, "</h3>"), ">", "</a>");
        if (link.empty()) {
          title_ = "Re: " + pageTitle_;
        } else if (contains(link, "<a href=")) {
          std::string held = title_;
          replaceAll(held, between(link, "<a", ">"), "");
          replaceAll(held, "<a", "");
          replaceAll(held, ">", "");
          title_ = std::string(trimBoth(held));
        } else {
          title_ = std::string(link);
        }
      }
    } else {
      title_ = "Re: " + pageTitle_;
    }
    STRIPCODETAG(title_);
    if (debugOn()) core::ONDUMMY({std::string("3"), title_});
    scan_ = 0;
  }

  xbase::Date readDate(std::string_view dateText) {
    if (dialects_.a) return STRINGDATE(dateText, time_);
    if (dialects_.b) return DOGERMANTIME(dateText, time_);
    return DOGETTIME(dateText, time_);
  }

  // The text from the n-th date marker to the next `end`; empty without one.
  std::string_view dateText(NextOccurrence& end) {
    const size_t at = dates_[n_ - 1];
    const size_t stop = end.from(at);
    if (stop == std::string_view::npos) return {};
    return std::string_view(text_).substr(at, stop - at);
  }

  // State 4: author, date and time of post n, and the duplicate test.
  // False when the post is skipped (the walk goes on with the next post).
  bool authorAndDate() {
    const std::string_view text = text_;
    const size_t marker = authors_[n_ - 1];
    const size_t paraStart = marker + kAuthor.size();
    const size_t paraEnd = paraEnd_.from(paraStart);
    std::string_view para;
    if (paraEnd != std::string_view::npos) {
      para = text.substr(paraStart, paraEnd - paraStart);
      author_ = std::string(between(between(para, "<strong>", "</strong>"), ">", "</a>"));
      if (dates_.size() >= n_) date_ = readDate(dateText(dateByRaquo_ ? paraEnd_ : timeEnd_));
    }
    const std::string id = postId(para);
    if (debugOn()) core::ONDUMMY({std::string("4a"), author_, date_, time_, id});

    if (author_.empty() && date_.empty()) {
      if (emptyAuthorParagraph()) {
        nextRunningNumber(title_);
        ++n_;
        return false;
      }
      secondAttempt(marker, para);
      if (dialects_.b && !dialects_.a && dates_.size() >= n_ && date_.empty())
        date_ = DOGERMANTIME(dateText(paraEnd_), time_);
      if (debugOn()) core::ONDUMMY({std::string("4b"), author_, date_, time_});
    }
    // A stamp without a time gives no time: the post keeps "00:00:00".
    if (time_.empty()) time_ = "00:00:00";

    const std::string key = dupKey(topicNo_, date_, time_);
    occurrence_ = walk_.meet(id.empty() ? pageTextIdentity() : id, key + '\n' + author_);
    if (occurrence_ == 0) {
      // An earlier page of the topic brought this post: it has its number.
      if (debugOn()) core::ONDUMMY({std::string("4c"), std::string("met before"), key, id});
      resetPost();
      ++n_;
      return false;
    }
    number_ = nextRunningNumber(title_);
    if (!renew_) {
      Post probe;
      probe.topicNo = topicNo_;
      probe.author = author_;
      probe.date = date_;
      probe.time = time_;
      probe.occurrence = occurrence_;
      if (sink_.isStored(probe)) {
        resetPost();
        ++n_;
        return false;
      }
    }
    return true;
  }

  // The board's id of post n ("p12345"), from the "#p12345" of the post link
  // in its author paragraph; empty without one.
  static std::string postId(std::string_view para) {
    for (size_t at = para.find("#p"); at != std::string_view::npos; at = para.find("#p", at + 2)) {
      size_t end = at + 2;
      while (end < para.size() && para[end] >= '0' && para[end] <= '9') ++end;
      if (end > at + 2) return std::string(para.substr(at + 1, end - at - 1));  // "p" and the digits
    }
    return {};
  }

  // Post n known by its page text (from its author marker to the next one)
  // where the board gives no id.
  std::string pageTextIdentity() const {
    const size_t from = authors_[n_ - 1];
    const size_t to = n_ < authors_.size() ? authors_[n_] : text_.size();
    return "text " + std::to_string(std::hash<std::string_view>{}(std::string_view(text_).substr(from, to - from)));
  }

  bool emptyAuthorParagraph() {
    if (emptyAuthor_ < 0) emptyAuthor_ = contains(text_, kEmptyAuthor) ? 1 : 0;
    return emptyAuthor_ == 1;
  }

  // Author (and date) of a post whose author paragraph holds no <strong> name.
  void secondAttempt(size_t marker, std::string_view para) {
    if (raquo_.from(marker) == std::string_view::npos) return;
    const size_t hide = findFrom(para, kResponsiveHide);
    if (hide != std::string_view::npos) {
      std::string_view q = para.substr(hide + kResponsiveHide.size());
      author_ = std::string(between(q, kUser, "</a>"));
      const size_t raquo = findFrom(q, "&raquo;");
      std::string when(raquo == std::string_view::npos ? std::string_view() : q.substr(raquo + 7));
      replaceAll(when, "</span>", "");
      date_ = DOGERMANTIME(ltrimWhite(when), time_);
      return;
    }
    std::string_view user = contains(para, kUser) ? kUser : kUserColoured;
    const size_t at = findFrom(para, user);
    if (at == std::string_view::npos) return;
    if (findFrom(para, "</span>", at) != std::string_view::npos) {
      std::string p(para);
      replaceAll(p, "</span>", "");
      author_ = std::string(between(p, user, "</a>"));
    } else {
      author_ = std::string(between(para, user, "</"));
    }
  }

  // State 5: body and code boxes of post n, cleaned and stored. False when
  // the post has no content marker (the walk ends).
  bool bodyAndCode() {
    if (contents_.size() < n_) return false;
    const std::string_view text = text_;
    const size_t start = contents_[n_ - 1];
    auto it = std::lower_bound(merged_.begin(), merged_.end(), start,
                               [](const Marker& m, size_t pos) { return m.pos < pos; });
    std::string body;
    std::string codeSegments;
    size_t codeInBody = 0;  // where the current code box starts in the body
    for (; it != merged_.end() && std::next(it) != merged_.end(); ++it) {
      std::string_view segment = text.substr(it->pos, std::next(it)->pos - it->pos);
      if (it->kind == Kind::StartBody) {
        body.assign(segment);
        continue;
      }
      body += kCrLf;
      if (it->kind == Kind::aCodeIn) codeInBody = body.size();
      body += segment;
      if (it->kind == Kind::aCodeIn || it->kind == Kind::aCodeOut) codeSegments += segment;
      if (it->kind == Kind::aCodeOut) {
        takeCode(codeSegments, body, codeInBody);
        codeSegments.clear();
      }
      if (it->kind == Kind::EndeBody) break;
    }
    EOFBODY(body);
    signs_->apply(body);
    body = std::string(trimBoth(body));
    if (debugOn()) core::ONDUMMY({std::string("5"), body});

    Post post{url_,           topicNo_, std::move(author_), std::move(body), date_, std::move(title_),
              std::move(codes_), std::move(time_), renew_, number_, occurrence_, {}};
    sink_.store(post);
    resetPost();
    ++n_;
    return true;
  }

  // A code box closes: its text leaves the body and joins the code list.
  void takeCode(std::string_view segments, std::string& body, size_t codeInBody) {
    std::string code(between(segments, "<code>", "</code>"));
    // Only the box's own copy goes, not the same characters elsewhere in the body.
    if (!code.empty()) {
      const size_t at = findFrom(body, code, std::min(codeInBody, body.size()));
      if (at != std::string_view::npos) body.erase(at, code.size());
    }
    codes_.push_back(codeBoxText(std::move(code)));
  }

  void resetPost() {
    author_.clear();
    title_.clear();
    date_ = {};
    time_ = "00:00:00";
    codes_.clear();
  }

  std::string text_;
  int64_t topicNo_;
  bool renew_;
  PostSink& sink_;
  TopicWalk& walk_;
  std::string url_;
  Dialects dialects_;
  bool dateByRaquo_ = false;
  NextOccurrence paraEnd_, timeEnd_, headingEnd_, raquo_;
  const SignList* signs_ = nullptr;

  std::vector<size_t> headings_, authors_, dates_, contents_;
  std::vector<Marker> merged_;
  int emptyAuthor_ = -1;

  size_t scan_ = 0;
  size_t n_ = 1;
  int count_ = 0;
  std::string pageTitle_;
  // The post being cut out.
  std::string title_;
  std::string author_;
  xbase::Date date_;
  std::string time_ = "00:00:00";
  std::vector<std::string> codes_;
  int64_t number_ = 0;
  int occurrence_ = 1;
};

}  // namespace

Dialects dialectsOf(std::string_view forumUrl) {
  const std::string url = lowerAscii(forumUrl);
  const core::AppConfig& config = core::appConfig();
  auto matches = [&](const std::string& fragment) { return !fragment.empty() && contains(url, fragment); };
  return Dialects{matches(config.DialectA), matches(config.DialectB), matches(config.DialectC)};
}

void TopicWalk::startPage() {
  postsOnPage_ = 0;
  newOnPage_ = 0;
}

int TopicWalk::meet(const std::string& identity, const std::string& keyAndAuthor) {
  ++postsOnPage_;
  auto [at, first] = met_.try_emplace(identity, 0);
  if (!first) return 0;
  ++newOnPage_;
  at->second = ++carriers_[keyAndAuthor];
  return at->second;
}

int parsePage(std::string_view page, int64_t topicNo, bool renew, PostSink& sink, TopicWalk* walk) {
  TopicWalk own;
  TopicWalk& topicWalk = walk != nullptr ? *walk : own;
  topicWalk.startPage();
  if (core::settings().AHTMLSIGN.empty()) DOFILLHTMLSIGN();
  if (core::appConfig().AnyBoard) return parseBoardPage(page, topicNo, renew, sink, topicWalk);
  if (contains(page, "The requested topic does not exist")) return 0;
  PageWalk pageWalk(page, topicNo, renew, sink, topicWalk);
  return pageWalk.run();
}

int STRIPHTMLCODE(const std::string& file, int64_t topicNo, bool renew, TopicWalk* walk) {
  const std::string page = readFile(file);
  ForumStore store;
  return parsePage(page, topicNo, renew, store, walk);
}

}  // namespace postkeep::fetch
