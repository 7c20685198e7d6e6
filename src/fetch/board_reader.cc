#include "fetch/board_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/app_config.h"
#include "core/settings.h"
#include "fetch/html_tree.h"
#include "fetch/page_charset.h"
#include "fetch/sign_list.h"
#include "fetch/text_functions.h"

namespace postkeep::fetch {
namespace {

using html::Node;
using html::Tag;
using html::Tree;

constexpr uint32_t kNone = Node::kNone;
constexpr std::string_view kTitlePrefixA = "FiveTech Software tech support forums &bull; View topic - ";
// The marks around markup that stands on a line of its own (quotes, code
// boxes); no sign holds them.
constexpr char kLineOpen = '\x02';
constexpr char kLineClose = '\x03';
constexpr std::string_view kMarks = "\x02\x03";
// phpBB 2 sets a signature off from the message by this line.
constexpr std::string_view kSignatureLine = "_________________";

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimAscii(std::string_view s) {
  while (!s.empty() && isAsciiSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isAsciiSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Also without no-break spaces (U+00A0) at the ends.
std::string_view trimBlanks(std::string_view s) {
  for (;;) {
    s = trimAscii(s);
    if (s.starts_with("\xC2\xA0"))
      s.remove_prefix(2);
    else if (s.ends_with("\xC2\xA0"))
      s.remove_suffix(2);
    else
      return s;
  }
}

bool allDigits(std::string_view s) { return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), isDigit); }

// The post number of an anchor: "p123" (or "123" where phpBB 2 writes that).
std::string postNumber(std::string_view value, bool bareAllowed) {
  if (value.size() > 1 && value[0] == 'p' && allDigits(value.substr(1))) return std::string(value.substr(1));
  if (bareAllowed && allDigits(value)) return std::string(value);
  return {};
}

// The value of a query parameter ("start") in a link, -1 when absent.
int64_t queryNumber(std::string_view href, std::string_view key) {
  for (size_t at = href.find(key); at != std::string_view::npos; at = href.find(key, at + 1)) {
    const bool boundary = at == 0 || href[at - 1] == '?' || href[at - 1] == '&' || href[at - 1] == ';';
    const size_t value = at + key.size();
    if (!boundary || value >= href.size() || href[value] != '=') continue;
    int64_t n = 0;
    size_t i = value + 1;
    for (; i < href.size() && isDigit(href[i]) && n < 1000000000; ++i) n = n * 10 + (href[i] - '0');
    if (i > value + 1) return n;
  }
  return -1;
}

// Every LF becomes CR LF, as the marker rules see the page.
std::string lfToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The class words of phpBB's templates the reader looks for, indexed by the
// tree (bit k stands for kClassWords[k]).
enum ClassWord : unsigned {
  kContent,
  kPostbody,
  kAuthor,
  kPostauthor,
  kUsername,
  kUsernameColoured,
  kSignature,
  kNotice,
  kAttachbox,
  kInlineAttachment,
  kPostButtons,
  kProfileIcons,
  kRules,
  kCodebox,
  kFile,
  kThumbnail,
  kAttachImage,
  kPostimage,
  kPagination,
  kQuote,
  kCode,
  kName,
  kGensmall,
  kMaintitle
};
constexpr std::string_view kClassWords[] = {"content",      "postbody",
                                            "author",       "postauthor",
                                            "username",     "username-coloured",
                                            "signature",    "notice",
                                            "attachbox",    "inline-attachment",
                                            "post-buttons", "profile-icons",
                                            "rules",        "codebox",
                                            "file",         "thumbnail",
                                            "attach-image", "postimage",
                                            "pagination",   "quote",
                                            "code",         "name",
                                            "gensmall",     "maintitle"};

enum class Family : uint8_t {
  Prosilver,   // the message is <div class="content">
  Subsilver2,  // <div class="postbody">
  Phpbb2,      // the table cell around <span class="postbody">
};

struct Region {
  uint32_t anchor = kNone;
  uint32_t begin = 0, end = 0;  // node indices, end exclusive
  uint32_t content = kNone;
  Family family = Family::Prosilver;
  std::string id;
};

class PageReader {
 public:
  PageReader(std::string_view text, const BoardContext& context) : tree_(text, kClassWords), ctx_(context) {}

  BoardPagination paginationOnly() {
    findRegions();
    return pagination(static_cast<int64_t>(regions_.size()));
  }

  BoardPage read() {
    BoardPage page;
    page.title = pageTitle();
    hints_.monthFirst = americanPage();
    findRegions();
    prepareTagForms();
    page.pagination = pagination(static_cast<int64_t>(regions_.size()));
    firstPage_ = page.pagination.start == 0;
    for (size_t k = 0; k < regions_.size(); ++k) page.posts.push_back(post(regions_[k], k == 0, page.title));
    return page;
  }

 private:
  // --- page ------------------------------------------------------------

  std::string pageTitle() const {
    for (uint32_t i = 0; i < tree_.size(); ++i) {
      if (!tree_.is(i, Tag::Title)) continue;
      std::string title = lfToCrLf(tree_.inner(i));
      if (ctx_.dialects.a)
        replaceAll(title, kTitlePrefixA, "");
      else if (ctx_.dialects.c)
        replaceAll(title, ctx_.dialectCSuffix, "");
      return title;
    }
    return {};
  }

  // American English pages write numeric dates month first.
  bool americanPage() const {
    for (uint32_t i = 0; i < tree_.size() && i < 8; ++i) {
      if (!tree_.is(i, Tag::Html)) continue;
      const std::string lang = lowerAscii(tree_.attr(i, "lang"));
      return lang == "en-us" || lang == "en_us";
    }
    return false;
  }

  // The heading that names the topic: a heading linking to the topic page
  // (prosilver's h2.topic-title, subsilver2's h2 a.titles) or phpBB 2's
  // a.maintitle.
  std::string topicHeading() const {
    std::string heading;
    outsidePosts([&](uint32_t i) {
      if (tree_[i].text) return false;
      const bool title = html::isHeading(tree_[i].tag) || (tree_.is(i, Tag::A) && tree_.hasClass(i, kMaintitle));
      if (!title) return false;
      for (uint32_t j = i; j < tree_[i].last; ++j) {
        if (!tree_.is(j, Tag::A)) continue;
        const std::string_view href = tree_.attr(j, "href");
        if (contains(href, "viewtopic") || queryNumber(href, "t") >= 0) {
          heading = trimAscii(rawText(j));
          return true;
        }
      }
      return false;
    });
    return heading;
  }

  // --- posts -----------------------------------------------------------

  void findRegions() {
    struct Candidate {
      uint32_t node;
      std::string id;
      bool container;
    };
    std::vector<Candidate> candidates;
    std::unordered_set<std::string> seen;
    for (const uint32_t i : tree_.named()) {
      std::string id = postNumber(tree_.id(i), false);
      bool container = !id.empty() && !(tree_.is(i, Tag::A) && tree_[i].last == i + 1);
      if (id.empty() && tree_.is(i, Tag::A)) id = postNumber(tree_.nameAttr(i), true);
      if (id.empty() || !seen.insert(id).second) continue;
      candidates.push_back({i, std::move(id), container});
    }
    // Where an anchor's post begins: table layouts put the anchor into the
    // author's cell, the post is its row and the rows up to the next post.
    auto rowOf = [&](uint32_t anchor) {
      const uint32_t row = tree_.ancestor(anchor, Tag::Tr);
      return row != kNone ? row : anchor;
    };
    for (size_t k = 0; k < candidates.size(); ++k) {
      const Candidate& c = candidates[k];
      // Anchors inside a post already found belong to it.
      if (!regions_.empty() && c.node < regions_.back().end && regions_.back().anchor + 1 == regions_.back().begin)
        continue;
      Region r;
      r.anchor = c.node;
      r.id = c.id;
      if (c.container) {
        r.begin = c.node + 1;
        r.end = tree_[c.node].last;
        r.content = findContent(r.begin, r.end, r.family);
      }
      if (r.content == kNone) {
        // An anchor: the post runs to the next one, within the anchor's table.
        r.begin = rowOf(c.node);
        r.end = k + 1 < candidates.size() ? rowOf(candidates[k + 1].node) : tree_.size();
        if (const uint32_t table = tree_.ancestor(c.node, Tag::Table); table != kNone)
          r.end = std::min(r.end, tree_[table].last);
        r.content = findContent(r.begin, r.end, r.family);
      }
      if (r.content == kNone) continue;  // no message: no post
      regions_.push_back(std::move(r));
    }
  }

  uint32_t findContent(uint32_t begin, uint32_t end, Family& family) const {
    uint32_t postbodyDiv = kNone, postbodySpan = kNone;
    for (uint32_t i = begin; i < end; ++i) {
      if (tree_[i].text || tree_[i].attrCount == 0) continue;
      if (tree_.hasClass(i, kContent)) {
        family = Family::Prosilver;
        return i;
      }
      if (tree_.hasClass(i, kPostbody)) {
        if (tree_[i].tag == Tag::Span && postbodySpan == kNone) postbodySpan = i;
        if (tree_[i].tag != Tag::Span && postbodyDiv == kNone) postbodyDiv = i;
      }
    }
    if (postbodyDiv != kNone) {
      family = Family::Subsilver2;
      return postbodyDiv;
    }
    if (postbodySpan != kNone) {
      family = Family::Phpbb2;
      const uint32_t cell = tree_.ancestor(postbodySpan, Tag::Td);
      return cell != kNone && cell >= begin ? cell : postbodySpan;
    }
    return kNone;
  }

  bool inPost(uint32_t i) const {
    auto it = std::upper_bound(regions_.begin(), regions_.end(), i,
                               [](uint32_t node, const Region& r) { return node < r.begin; });
    if (it == regions_.begin()) return false;
    --it;
    return i < it->end;
  }

  bool isSignature(uint32_t i) const {
    if (tree_.hasClass(i, kSignature)) return true;
    const std::string_view id = tree_.id(i);
    return id.size() > 3 && id.starts_with("sig") && allDigits(id.substr(3));
  }

  bool isQuote(uint32_t i) const { return tree_[i].tag == Tag::Blockquote; }

  bool classContains(uint32_t i, std::string_view part) const { return contains(tree_.classes(i), part); }

  // What belongs to a post's frame but never to its author, date or title.
  bool notHeader(const Region& r, uint32_t i) const {
    if (i == r.content || isQuote(i)) return true;
    if (tree_[i].attrCount == 0) return false;
    return isSignature(i) || tree_.hasClass(i, kNotice) || tree_.hasClass(i, kAttachbox);
  }

  // The first element of [from, to) outside the subtrees notHeader names
  // for which `match` holds, or kNone.
  template <class Match>
  uint32_t findInFrame(const Region& r, uint32_t from, uint32_t to, Match match) const {
    for (uint32_t i = from; i < to;) {
      if (tree_[i].text) {
        ++i;
        continue;
      }
      if (notHeader(r, i)) {
        i = tree_[i].last;
        continue;
      }
      if (match(i)) return i;
      ++i;
    }
    return kNone;
  }

  // The raw text of an element (entities as written).
  std::string rawText(uint32_t i) const {
    std::string out;
    for (uint32_t j = i + 1; j < tree_[i].last; ++j)
      if (tree_[j].text) out += tree_.text(j);
    return out;
  }

  std::string trimmedText(uint32_t i) const { return std::string(trimAscii(rawText(i))); }

  BoardPost post(const Region& r, bool firstOnPage, const std::string& pageTitle) {
    BoardPost p;
    p.id = r.id;
    p.author = author(r);
    std::string afterDate;
    p.when = when(r, firstOnPage, afterDate);
    if (firstOnPage) {
      std::string subject = this->subject(r, afterDate);
      // An empty subject on the topic's first page: the topic's own title.
      if (subject.empty() && firstPage_) subject = topicHeading();
      p.title = subject.empty() ? "Re: " + pageTitle : subject;
      STRIPCODETAG(p.title);
    } else {
      if (replyTitle_.empty()) {
        replyTitle_ = "Re: " + pageTitle;
        STRIPCODETAG(replyTitle_);
      }
      p.title = replyTitle_;
    }
    p.attachments = attachments(r);
    p.body = body(r, p.codes);
    return p;
  }

  std::string author(const Region& r) const {
    std::string name;
    // The author line: prosilver's <p class="author"> (name in <strong>),
    // subsilver2's <b class="postauthor">.
    findInFrame(r, r.begin, r.end, [&](uint32_t i) {
      if (!(tree_.hasClass(i, kAuthor) || tree_.hasClass(i, kPostauthor))) return false;
      name = userName(i);
      for (uint32_t j = i + 1; j < tree_[i].last && name.empty(); ++j)
        if (tree_.is(j, Tag::Strong) || tree_.is(j, Tag::B)) name = trimmedText(j);
      if (name.empty() && tree_.hasClass(i, kPostauthor)) name = trimmedText(i);
      return !name.empty();
    });
    if (!name.empty()) return name;
    // The first user name of the post (the profile column included), phpBB
    // 2's <span class="name"><a name="123"></a><b>NAME</b></span>, or
    // data-poster-name.
    findInFrame(r, r.begin, r.end, [&](uint32_t i) {
      if (tree_.hasClass(i, kUsername) || tree_.hasClass(i, kUsernameColoured) ||
          (tree_.is(i, Tag::Span) && tree_.hasClass(i, kName)))
        name = trimmedText(i);
      else if (tree_[i].data)
        name = trimAscii(tree_.attr(i, "data-poster-name"));
      return !name.empty();
    });
    return name;
  }

  std::string userName(uint32_t line) const {
    for (uint32_t j = line + 1; j < tree_[line].last; ++j) {
      if (tree_[j].text || tree_[j].attrCount == 0) continue;
      if (tree_.hasClass(j, kUsername) || tree_.hasClass(j, kUsernameColoured)) {
        std::string name = trimmedText(j);
        if (!name.empty()) return name;
      }
    }
    return {};
  }

  // The post's own link: "#p123" (or phpBB 2's "#123") or "p=123".
  bool linksToPost(uint32_t a, const std::string& id) const {
    const std::string_view href = tree_.attr(a, "href");
    const size_t hash = href.rfind('#');
    if (hash != std::string_view::npos) {
      std::string_view fragment = href.substr(hash + 1);
      if (fragment == id || (fragment.size() == id.size() + 1 && fragment[0] == 'p' && fragment.substr(1) == id))
        return true;
    }
    const int64_t p = queryNumber(href, "p");
    return p >= 0 && std::to_string(p) == id;
  }

  uint32_t permalink(const Region& r) const {
    return findInFrame(r, r.begin, r.content, [&](uint32_t i) { return tree_.is(i, Tag::A) && linksToPost(i, r.id); });
  }

  // Calls `found` with each run of text between block boundaries in
  // [from, to), entities decoded, leaving out the subtrees `skip` names;
  // stops when it returns true.
  template <class Skip, class Found>
  void textRuns(uint32_t from, uint32_t to, Skip skip, Found found) const {
    std::string run;
    std::vector<uint32_t> blockEnds;
    auto flush = [&] {
      bool stop = false;
      if (!trimAscii(run).empty()) stop = found(html::decodeEntities(run));
      run.clear();
      return stop;
    };
    for (uint32_t i = from; i < to;) {
      while (!blockEnds.empty() && i >= blockEnds.back()) {
        blockEnds.pop_back();
        if (flush()) return;
      }
      const Node& n = tree_[i];
      if (n.text) {
        run += tree_.text(i);
        ++i;
        continue;
      }
      if (skip(i)) {
        if (flush()) return;
        i = n.last;
        continue;
      }
      if (html::isBlock(n.tag) || n.tag == Tag::Br || n.tag == Tag::Hr || html::isHeading(n.tag)) {
        if (flush()) return;
        if (n.last > i + 1) blockEnds.push_back(n.last);
      }
      ++i;
    }
    flush();
  }

  std::optional<DateMatch> dateIn(std::string_view text) {
    std::optional<DateMatch> m = findBoardDate(text, hints_);
    // "Today" and "Yesterday" need the page's day.
    if (m && m->time.date.empty() && m->time.hasTime() && !clockRead_) {
      clockRead_ = true;
      hints_.today = pageClock();
      if (!hints_.today.empty()) m = findBoardDate(text, hints_);
    }
    return m;
  }

  // The first printed date in the post's header after the post's own link
  // (where every phpBB style prints it); without such a link the header
  // minus the profile column; failing that, what follows the message.
  std::optional<DateMatch> printedDate(const Region& r, std::string& after) {
    std::optional<DateMatch> result;
    auto take = [&](const std::string& text) {
      // Every date has a digit (the day, the year or the clock).
      if (std::none_of(text.begin(), text.end(), isDigit)) return false;
      result = dateIn(text);
      if (result) after = text.substr(result->end);
      return result.has_value();
    };
    const uint32_t link = permalink(r);
    auto skipHeader = [&](uint32_t i) {
      return notHeader(r, i) || html::isHeading(tree_[i].tag) || (link == kNone && classContains(i, "profile"));
    };
    textRuns(link != kNone ? link : r.begin, r.content, skipHeader, take);
    if (result) return result;
    auto skipFooter = [&](uint32_t i) { return notHeader(r, i) || classContains(i, "profile"); };
    textRuns(tree_[r.content].last, r.end, skipFooter, take);
    return result;
  }

  // The page's own clock ("It is currently ..."): the latest date with a
  // time of day outside the posts; else the download's day.
  xbase::Date pageClock() const {
    xbase::Date latest;
    auto later = [](const xbase::Date& a, const xbase::Date& b) {
      return std::tie(a.year, a.month, a.day) > std::tie(b.year, b.month, b.day);
    };
    const DateHints plain{hints_.monthFirst, {}};
    textRuns(
        0, tree_.size(), [&](uint32_t i) { return inPost(i) || isQuote(i); },
        [&](const std::string& text) {
          std::optional<DateMatch> m = findBoardDate(text, plain);
          if (m && m->time.hasTime() && !m->time.date.empty() && (latest.empty() || later(m->time.date, latest)))
            latest = m->time.date;
          return false;
        });
    return latest.empty() ? ctx_.today : latest;
  }

  BoardTime when(const Region& r, bool needSubject, std::string& afterDate) {
    std::optional<BoardTime> stamp, posttime, dataDate;
    for (uint32_t i = std::min(r.anchor, r.begin); i < r.end;) {
      const Node& n = tree_[i];
      if (n.text || n.attrCount == 0) {
        ++i;
        continue;
      }
      if (i != r.anchor && notHeader(r, i)) {
        i = n.last;
        continue;
      }
      bool found = false;
      if (!stamp && n.tag == Tag::Time) {
        std::string_view value = tree_.attr(i, "datetime", &found);
        if (found) stamp = readIsoStamp(value);
      }
      if (!n.data) {
        ++i;
        continue;
      }
      if (!posttime) {
        std::string_view value = tree_.attr(i, "data-posttime", &found);
        if (found) posttime = readUnixTime(value);
      }
      if (!dataDate) {
        std::string_view value = tree_.attr(i, "data-date", &found);
        if (found) dataDate = readIsoStamp(value);
      }
      ++i;
    }
    std::optional<BoardTime> machine = stamp ? stamp : posttime ? posttime : dataDate;
    const bool printedFirst = ctx_.dialects.a || ctx_.dialects.b;
    // The printed date is not needed where a stamp wins (but phpBB 2's
    // first post of a page takes its subject from behind it).
    if (machine && !printedFirst && !(needSubject && r.family == Family::Phpbb2)) return *machine;
    std::optional<DateMatch> printed = printedDate(r, afterDate);
    if (printedFirst && printed && printed->time.hasTime()) return printed->time;
    if (machine) return *machine;
    if (printed) return printed->time;
    return {};
  }

  std::string subject(const Region& r, const std::string& afterDate) const {
    // The post's heading (prosilver's h3, and the styles built on it).
    const uint32_t heading =
        findInFrame(r, r.begin, r.content, [&](uint32_t i) { return html::isHeading(tree_[i].tag); });
    if (heading != kNone) {
      for (uint32_t j = heading + 1; j < tree_[heading].last; ++j)
        if (tree_.is(j, Tag::A)) return trimmedText(j);
      return trimmedText(heading);
    }
    // subsilver2: "<b>Post subject:</b> Text", before the post's link.
    const uint32_t link = permalink(r);
    const uint32_t stop = link != kNone ? link : r.content;
    for (uint32_t i = r.begin; i < stop; ++i) {
      if (!(tree_.is(i, Tag::B) || tree_.is(i, Tag::Strong))) continue;
      const std::string label = trimmedText(i);
      const uint32_t next = tree_[i].last;
      if (label.empty() || label.back() != ':' || next >= tree_.size()) continue;
      if (tree_[next].text && tree_[next].parent == tree_[i].parent) {
        std::string text(trimAscii(tree_.text(next)));
        if (!text.empty()) return text;
      }
    }
    // phpBB 2: "Posted: DATE ... Post subject: Text".
    if (r.family == Family::Phpbb2) {
      const size_t colon = afterDate.find(": ");
      if (colon != std::string::npos) return std::string(trimAscii(afterDate.substr(colon + 2)));
    }
    return {};
  }

  AttachmentFlags attachments(const Region& r) const {
    AttachmentFlags flags;
    for (uint32_t i = r.begin; i < r.end;) {
      const Node& n = tree_[i];
      if (n.text || n.attrCount == 0) {
        ++i;
        continue;
      }
      if (isSignature(i) || isQuote(i)) {
        i = n.last;
        continue;
      }
      if (tree_.is(i, Tag::Dl) && tree_.hasClass(i, kThumbnail)) {
        flags.image = true;
        i = n.last;
        continue;
      }
      if (tree_.is(i, Tag::Dl) && tree_.hasClass(i, kFile)) {
        bool image = false;
        for (uint32_t j = i + 1; j < n.last && !image; ++j)
          image = !tree_[j].text &&
                  (tree_.hasClass(j, kAttachImage) || (tree_.is(j, Tag::Img) && tree_.hasClass(j, kPostimage)));
        (image ? flags.image : flags.attachment) = true;
        i = n.last;
        continue;
      }
      if (tree_.hasClass(i, kInlineAttachment)) {
        // Shown as its file name only (the guest may not see attachments).
        bool boxed = false;
        for (uint32_t j = i + 1; j < n.last && !boxed; ++j) boxed = tree_.is(j, Tag::Dl);
        if (!boxed) {
          flags.attachment = true;
          i = n.last;
          continue;
        }
      }
      ++i;
    }
    return flags;
  }

  // --- the message -----------------------------------------------------

  std::string codeText(uint32_t node) const {
    std::string code(tree_.inner(node));
    // Where the board writes line breaks as <br />, the bytes' own line
    // ends are layout (phpBB 2 writes both).
    if (contains(code, "<br")) std::erase_if(code, [](char c) { return c == '\r' || c == '\n'; });
    return codeBoxText(lfToCrLf(code));
  }

  class Writer {
   public:
    void lineBreak() {
      pendingSpace_ = false;
      if (!lineStart_) {
        out_ += "\r\n";
        lineStart_ = true;
      }
    }
    // Markup that takes no room on the screen.
    void markup(std::string_view tag) {
      if (pendingSpace_ && !lineStart_) out_ += ' ';
      pendingSpace_ = false;
      const size_t from = out_.size();
      out_ += tag;
      dropMarks(from);
    }
    // An end tag, its name in lower case.
    void endTag(std::string_view name) {
      markup("</");
      for (char c : name) out_ += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
      out_ += '>';
    }
    // Markup on a line of its own, marked: a line the sign list leaves
    // without text goes (see plainBody).
    void line(std::string_view tag) {
      lineBreak();
      out_ += kLineOpen;
      out_ += tag;
      out_ += kLineClose;
      lineStart_ = false;
      lineBreak();
    }
    void br() {
      pendingSpace_ = false;
      out_ += "<br />";
      lineStart_ = true;
    }
    // Text with the white space of the page's layout made single blanks.
    void text(std::string_view raw) {
      size_t i = 0;
      const size_t n = raw.size();
      while (i < n) {
        if (isAsciiSpace(raw[i]) || raw[i] == kLineOpen || raw[i] == kLineClose) {
          pendingSpace_ = true;
          ++i;
          continue;
        }
        size_t end = i + 1;
        while (end < n && !isAsciiSpace(raw[end]) && raw[end] != kLineOpen && raw[end] != kLineClose) ++end;
        if (pendingSpace_ && !lineStart_) out_ += ' ';
        pendingSpace_ = false;
        out_.append(raw, i, end - i);
        lineStart_ = false;
        i = end;
      }
    }
    // Preformatted text: as written, line ends as CR LF.
    void preformatted(std::string_view raw) {
      for (char c : raw) {
        if (c == '\r' || c == kLineOpen || c == kLineClose) continue;
        if (c == '\n') {
          out_ += "\r\n";
          lineStart_ = true;
          continue;
        }
        out_ += c;
        lineStart_ = false;
      }
    }
    bool atLineStart() const { return lineStart_; }

    // The page's own bytes never stand for the marks of lines of their own.
    void dropMarks(size_t from) {
      if (out_.find_first_of(kMarks, from) == std::string::npos) return;
      out_.erase(std::remove_if(out_.begin() + static_cast<std::ptrdiff_t>(from), out_.end(),
                                [](char c) { return c == kLineOpen || c == kLineClose; }),
                 out_.end());
    }
    std::string take() { return std::move(out_); }

   private:
    std::string out_;
    bool lineStart_ = true;
    bool pendingSpace_ = false;
  };

  // Elements of a message that are not its text.
  bool leftOut(const Region& r, uint32_t i) const {
    const Node& n = tree_[i];
    switch (n.tag) {
      case Tag::Script:
      case Tag::Style:
      case Tag::Template:
      case Tag::Noembed:
      case Tag::Noframes:
      case Tag::Textarea:
      case Tag::Button:
      case Tag::Select:
      case Tag::Input:
      case Tag::Form: return true;
      default: break;
    }
    if (n.attrCount == 0) return false;
    if (isSignature(i)) return true;
    for (ClassWord c :
         {kNotice, kAttachbox, kInlineAttachment, kPostButtons, kProfileIcons, kAuthor, kPostauthor, kRules})
      if (tree_.hasClass(i, c)) return true;
    if (n.tag == Tag::Dl && (tree_.hasClass(i, kFile) || tree_.hasClass(i, kThumbnail))) return true;
    // phpBB 2's "Last edited by ..." beside the message.
    if (r.family == Family::Phpbb2 && n.tag == Tag::Span && n.parent == r.content && tree_.hasClass(i, kGensmall))
      return true;
    return false;
  }

  // Whether the sign list's result for a tag is clean text: the list left
  // the tag alone (the whole tag goes later), or left no piece of markup.
  static bool cleanResult(std::string_view tag, std::string_view result) {
    if (result == tag) return true;
    return result.find_first_of("<>") == std::string_view::npos && result.find("=\"") == std::string_view::npos &&
           result.find("='") == std::string_view::npos;
  }

  // Applies the sign list to each tag on its own, all tags in one pass (a
  // separator no sign holds keeps them apart): whether each comes out clean.
  std::vector<bool> listRendersClean(const std::vector<std::string_view>& tags) const {
    std::vector<bool> clean(tags.size(), true);
    if (tags.empty()) return clean;
    constexpr char kSeparator = '\x01';
    std::string joined;
    for (std::string_view tag : tags) {
      joined += tag;
      joined += kSeparator;
    }
    ctx_.signs->apply(joined);
    std::vector<std::string_view> pieces;
    size_t from = 0;
    for (size_t at = joined.find(kSeparator); at != std::string::npos; at = joined.find(kSeparator, at + 1)) {
      pieces.push_back(std::string_view(joined).substr(from, at - from));
      from = at + 1;
    }
    for (size_t k = 0; k < tags.size(); ++k) {
      if (pieces.size() == tags.size()) {
        clean[k] = cleanResult(tags[k], pieces[k]);
      } else {
        // A replacement held the separator: one tag at a time.
        std::string alone(tags[k]);
        ctx_.signs->apply(alone);
        clean[k] = cleanResult(tags[k], alone);
      }
    }
    return clean;
  }

  // The start tags of the messages as the sign list is to see them. Where
  // the list would cut a piece out of a tag and leave the rest (a smiley
  // whose file it does not know: "<img src=" removed, file name and title
  // left), an image stands as the text it shows (its alt text), a link in
  // phpBB's own link markup (<a href="..." class="postlink">) when the list
  // renders that, other tags not at all.
  void prepareTagForms() {
    if (ctx_.signs == nullptr) return;
    std::vector<std::string_view> tags;
    std::vector<uint32_t> nodes;
    for (const Region& r : regions_) {
      for (uint32_t i = r.content + 1; i < tree_[r.content].last; ++i) {
        const Node& n = tree_[i];
        if (n.text || n.attrCount == 0) continue;
        const std::string_view tag = tree_.page().substr(n.begin, n.innerBegin - n.begin);
        if (tagForms_.try_emplace(tag).second) {
          tags.push_back(tag);
          nodes.push_back(i);
        }
      }
    }
    const std::vector<bool> clean = listRendersClean(tags);
    std::vector<std::string_view> links;
    std::vector<std::string> linkForms;
    std::vector<size_t> linkOf;
    for (size_t k = 0; k < tags.size(); ++k) {
      if (clean[k]) continue;
      std::optional<std::string>& form = tagForms_[tags[k]];
      form.emplace();
      if (tree_[nodes[k]].tag == Tag::Img) {
        *form = tree_.attr(nodes[k], "alt");
      } else if (tree_[nodes[k]].tag == Tag::A) {
        linkForms.push_back("<a href=\"" + std::string(tree_.attr(nodes[k], "href")) + "\" class=\"postlink\">");
        linkOf.push_back(k);
      }
    }
    for (const std::string& form : linkForms) links.push_back(form);
    const std::vector<bool> linkClean = listRendersClean(links);
    for (size_t m = 0; m < links.size(); ++m)
      if (linkClean[m]) tagForms_[tags[linkOf[m]]] = linkForms[m];
  }

  std::string_view tagFor(std::string_view tag) const {
    auto it = tagForms_.find(tag);
    return it != tagForms_.end() && it->second ? std::string_view(*it->second) : tag;
  }

  bool isCodeCell(uint32_t i) const { return tree_.is(i, Tag::Td) && tree_.hasClass(i, kCode); }

  // A phpBB 2 code or quote table: what its cells are.
  uint32_t cellOf(uint32_t table, bool (PageReader::*test)(uint32_t) const) const {
    for (uint32_t j = table + 1; j < tree_[table].last; ++j)
      if (!tree_[j].text && (this->*test)(j)) return j;
    return kNone;
  }
  bool isQuoteCell(uint32_t i) const { return tree_.is(i, Tag::Td) && tree_.hasClass(i, kQuote); }

  std::string body(const Region& r, std::vector<std::string>& codes) const {
    Writer w;
    struct Open {
      uint32_t last;
      std::string_view close;  // markup that ends it; empty: the end tag of `name`
      bool block;
      bool pre;
      bool own = false;  // the closing markup stands on a line of its own
      std::string_view name = {};
    };
    std::vector<Open> open;
    std::vector<uint32_t> quoteTables;
    int preDepth = 0;
    auto codeBox = [&](uint32_t code) {
      codes.push_back(codeText(code));
      w.line("<code></code>");
    };
    const uint32_t root = r.content;
    const uint32_t end = tree_[root].last;
    for (uint32_t i = root + 1; i < end;) {
      while (!open.empty() && i >= open.back().last) {
        Open& o = open.back();
        if (o.own) {
          w.line(o.close);
        } else {
          if (o.block) w.lineBreak();
          if (o.close.empty())
            w.endTag(o.name);
          else
            w.markup(o.close);
          if (o.block) w.lineBreak();
        }
        if (o.pre) --preDepth;
        open.pop_back();
      }
      const Node& n = tree_[i];
      if (n.text) {
        const std::string_view text = tree_.text(i);
        // phpBB 2 writes the signature into the message cell after this line.
        if (r.family == Family::Phpbb2 && w.atLineStart() && trimAscii(text).starts_with(kSignatureLine)) break;
        if (preDepth > 0)
          w.preformatted(text);
        else
          w.text(text);
        ++i;
        continue;
      }
      if (leftOut(r, i)) {
        i = n.last;
        continue;
      }
      const Tag t = n.tag;
      if (t == Tag::Code || isCodeCell(i)) {
        codeBox(i);
        i = n.last;
        continue;
      }
      if (n.attrCount > 0 && tree_.hasClass(i, kCodebox)) {
        // The box's caption ("Code: Select all") is left out.
        for (uint32_t j = i + 1; j < n.last; ++j) {
          if (tree_.is(j, Tag::Code) || isCodeCell(j)) {
            codeBox(j);
            j = tree_[j].last - 1;
          }
        }
        i = n.last;
        continue;
      }
      if (r.family == Family::Phpbb2 && t == Tag::Table) {
        if (const uint32_t cell = cellOf(i, &PageReader::isCodeCell); cell != kNone) {
          for (uint32_t j = cell; j < n.last; ++j)
            if (isCodeCell(j)) codeBox(j);
          i = n.last;
          continue;
        }
        if (cellOf(i, &PageReader::isQuoteCell) != kNone) {
          quoteTables.push_back(i);
          w.line("<blockquote>");
          open.push_back({n.last, "</blockquote>", true, false, true});
          ++i;
          continue;
        }
      }
      if (t == Tag::Blockquote) {
        w.line("<blockquote>");
        open.push_back({n.last, "</blockquote>", true, false, true});
        ++i;
        continue;
      }
      // A quote's header: <cite>, or the first row of a phpBB 2 quote table.
      const bool quoteHeader = t == Tag::Td && !isQuoteCell(i) && !quoteTables.empty() &&
                               tree_.ancestor(i, Tag::Table) == quoteTables.back();
      if (t == Tag::Cite || quoteHeader) {
        w.lineBreak();
        w.markup("<cite>");
        open.push_back({n.last, "</cite>", true, false});
        ++i;
        continue;
      }
      if (t == Tag::Br) {
        w.br();
        ++i;
        continue;
      }
      const std::string_view startTag = tree_.page().substr(n.begin, n.innerBegin - n.begin);
      const bool block = html::isBlock(t) || html::isHeading(t) || t == Tag::Td;
      if (block) w.lineBreak();
      w.markup(n.attrCount > 0 ? tagFor(startTag) : startTag);
      if (html::isVoid(t) || n.last == i + 1) {
        if (!html::isVoid(t)) w.endTag(tree_.name(i));
        if (block) w.lineBreak();
        ++i;
        continue;
      }
      if (t == Tag::Pre) ++preDepth;
      open.push_back({n.last, {}, block, t == Tag::Pre, false, tree_.name(i)});
      ++i;
    }
    while (!open.empty()) {
      if (open.back().close.empty())
        w.endTag(open.back().name);
      else
        w.markup(open.back().close);
      open.pop_back();
    }
    std::string markup = w.take();
    if (ctx_.signs) ctx_.signs->apply(markup);
    return plainBody(markup);
  }

  // --- pagination -------------------------------------------------------

  // A number written out in a text ("1,234 posts"): its value, -1 for none.
  static int64_t countBeforeWord(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (!isDigit(text[i]) || (i > 0 && isDigit(text[i - 1]))) continue;
      int64_t n = 0;
      size_t j = i;
      for (; j < text.size() && (isDigit(text[j]) || ((text[j] == ',' || text[j] == '.' || text[j] == '\'') &&
                                                      j + 1 < text.size() && isDigit(text[j + 1])));
           ++j)
        if (isDigit(text[j]) && n < 1000000000000LL) n = n * 10 + (text[j] - '0');
      size_t k = j;
      while (k < text.size() && (isAsciiSpace(text[k]) || text[k] == '\xC2' || text[k] == '\xA0')) ++k;
      // Followed by a word: a letter, in any script.
      const char lower = static_cast<char>(k < text.size() ? text[k] | 0x20 : 0);
      if (k > j && k < text.size() && (static_cast<unsigned char>(text[k]) >= 0x80 || (lower >= 'a' && lower <= 'z')))
        return n;
      i = j;
    }
    return -1;
  }

  static int64_t numberText(std::string_view s) {
    s = trimAscii(s);
    if (!allDigits(s) || s.size() > 9) return -1;
    return std::stoll(std::string(s));
  }

  // Calls visit(i) for every node outside the posts, in order, until it
  // returns true.
  template <class Visit>
  void outsidePosts(Visit visit) const {
    uint32_t i = 0;
    for (const Region& r : regions_) {
      for (; i < r.begin; ++i)
        if (visit(i)) return;
      i = std::max(i, r.end);
    }
    for (; i < tree_.size(); ++i)
      if (visit(i)) return;
  }

  // "Page <strong>2</strong> of <strong>5</strong>" (phpBB 2: <b>), in any
  // language: two numbers in neighbouring strong elements with a short word
  // between them. Page and page count, or {0, 0}.
  std::pair<int64_t, int64_t> pageOf(uint32_t i) const {
    if (!(tree_.is(i, Tag::Strong) || tree_.is(i, Tag::B))) return {0, 0};
    const uint32_t gap = tree_[i].last;
    const uint32_t second = gap + 1;
    if (second >= tree_.size() || !tree_[gap].text || tree_[gap].parent != tree_[i].parent) return {0, 0};
    if (!(tree_.is(second, Tag::Strong) || tree_.is(second, Tag::B)) || tree_[second].parent != tree_[i].parent)
      return {0, 0};
    const std::string_view word = trimAscii(tree_.text(gap));
    if (word.empty() || word.size() > 16 || std::any_of(word.begin(), word.end(), isDigit) ||
        word.find(',') != std::string_view::npos)
      return {0, 0};
    const int64_t x = numberText(rawText(i)), y = numberText(rawText(second));
    return x >= 1 && y >= x ? std::make_pair(x, y) : std::make_pair<int64_t, int64_t>(0, 0);
  }

  BoardPagination pagination(int64_t postsHere) const {
    BoardPagination pg;
    // prosilver's block (the first one: the bottom one repeats it).
    uint32_t block = kNone;
    for (const uint32_t i : tree_.named()) {
      if (tree_.hasClass(i, kPagination) && !inPost(i)) {
        block = i;
        break;
      }
    }
    int64_t bracketed = -1;
    std::pair<int64_t, int64_t> pageOfPages{0, 0};
    struct Link {
      int64_t label, start;
    };
    std::vector<Link> links;
    auto look = [&](uint32_t i) {
      const Node& n = tree_[i];
      if (n.text) {
        // subsilver2's "[ 13 posts ]".
        const std::string_view raw = tree_.text(i);
        if (bracketed < 0 && raw.find('[') != std::string_view::npos && raw.size() < 200) {
          const std::string decoded = html::decodeEntities(raw);
          const std::string_view t = trimBlanks(decoded);
          if (t.size() > 4 && t.front() == '[' && t.back() == ']') bracketed = countBeforeWord(t);
        }
        return false;
      }
      if (pageOfPages.first == 0) pageOfPages = pageOf(i);
      if (n.attrCount == 0) return false;
      if (n.tag == Tag::Input && pg.perPage == 0) {
        // The jump box of phpBB 3.2 and later: <input ... data-per-page="15">.
        pg.perPage = std::max<int64_t>(numberText(tree_.attr(i, "data-per-page")), 0);
      }
      if (n.tag == Tag::A) {
        const int64_t start = queryNumber(tree_.attr(i, "href"), "start");
        const int64_t label = start >= 0 ? numberText(rawText(i)) : -1;
        if (label >= 1) links.push_back({label, start});
      }
      return false;
    };
    // Within the block, else (subsilver2, phpBB 2, styles without the
    // block) anywhere outside the posts.
    if (block != kNone)
      for (uint32_t i = block; i < tree_[block].last; ++i) look(i);
    if (block == kNone || pageOfPages.first == 0) {
      links.clear();
      outsidePosts(look);
    }

    // The post count: prosilver's "13 posts" at the head of the pagination
    // block (the page links and "Page 1 of 2" are in <a>, <strong> and <li>).
    if (block != kNone) {
      std::string plain;
      for (uint32_t j = block + 1; j < tree_[block].last; ++j) {
        if (!tree_[j].text) {
          if (tree_.is(j, Tag::A) || tree_.is(j, Tag::Strong) || tree_.is(j, Tag::B) || tree_.is(j, Tag::Li)) {
            plain += ' ';
            j = tree_[j].last - 1;
          }
          continue;
        }
        plain += tree_.text(j);
      }
      pg.posts = countBeforeWord(html::decodeEntities(plain));
    }
    if (pg.posts < 0) pg.posts = bracketed;
    std::tie(pg.page, pg.pages) = pageOfPages;

    // Page links: "start=" of the links named by their page number.
    int64_t linkedNext = -1;
    for (const Link& l : links) {
      if (l.label >= 2 && l.start > 0 && l.start % (l.label - 1) == 0 && pg.perPage == 0)
        pg.perPage = l.start / (l.label - 1);
      if (pg.page > 0 && l.label == pg.page + 1) linkedNext = l.start;
    }
    if (pg.perPage == 0 && pg.page > 0 && pg.page < pg.pages) pg.perPage = postsHere;
    if (pg.perPage == 0 && pg.page > 1 && pg.page == pg.pages && pg.posts > postsHere &&
        (pg.posts - postsHere) % (pg.pages - 1) == 0)
      pg.perPage = (pg.posts - postsHere) / (pg.pages - 1);
    if (pg.perPage == 0 && pg.page == 0 && pg.posts > postsHere && ctx_.start.value_or(0) == 0) pg.perPage = postsHere;

    if (pg.page > 0 && pg.perPage > 0)
      pg.start = (pg.page - 1) * pg.perPage;
    else
      pg.start = ctx_.start.value_or(0);
    if (pg.page == 0 && pg.perPage > 0) pg.page = pg.start / pg.perPage + 1;

    if (pg.pages > 0) {
      if (pg.page < pg.pages) {
        if (pg.perPage > 0)
          pg.nextStart = pg.start + pg.perPage;
        else if (linkedNext >= 0)
          pg.nextStart = linkedNext;
      }
    } else if (pg.posts > 0 && postsHere > 0 && pg.start + postsHere < pg.posts) {
      pg.nextStart = pg.start + (pg.perPage > 0 ? pg.perPage : postsHere);
    }
    // A topic is walked forwards only.
    if (pg.nextStart && *pg.nextStart <= pg.start) pg.nextStart.reset();
    return pg;
  }

  Tree tree_;
  const BoardContext& ctx_;
  std::vector<Region> regions_;
  // Start tags the sign list does not render cleanly, and their stand-ins.
  std::unordered_map<std::string_view, std::optional<std::string>> tagForms_;
  DateHints hints_;
  bool clockRead_ = false;
  bool firstPage_ = true;  // the page starts with the topic's first post
  std::string replyTitle_;  // the title of every post but the first of the page
};

}  // namespace

namespace {

// Tags (when `tags`: '<' and a letter, '/' or '!' up to the next '>') left
// out, blanks (no-break spaces too) at line ends dropped and inner runs made
// one, line ends made CR LF. Whether a '&' is left is told in `references`.
// What tidy looks at: 0 for bytes it copies as they are.
constexpr std::array<uint8_t, 256> kTidyBytes = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {'<', '\xC2', '\r', '\n', ' ', '\t', '\f', '&'}) t[c] = 1;
  return t;
}();

std::string tidy(std::string_view in, bool tags, bool& references) {
  // At most every byte a line end that grows into two; the buffer stays
  // for the next body.
  thread_local std::string buffer;
  if (buffer.size() < 2 * in.size() + 2) buffer.resize(2 * in.size() + 2);
  char* const base = buffer.data();
  char* o = base;
  char* lineStart = o;
  bool space = false;
  references = false;
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    char c = in[i];
    if (kTidyBytes[static_cast<unsigned char>(c)] == 0) {
      if (space && o > lineStart) *o++ = ' ';
      space = false;
      // The run of ordinary bytes at once, single blanks between them included.
      size_t end = i + 1;
      for (;;) {
        while (end < n && kTidyBytes[static_cast<unsigned char>(in[end])] == 0) ++end;
        if (end + 1 < n && in[end] == ' ' && kTidyBytes[static_cast<unsigned char>(in[end + 1])] == 0)
          end += 2;
        else
          break;
      }
      std::memcpy(o, in.data() + i, end - i);
      o += end - i;
      i = end - 1;
      continue;
    }
    switch (c) {
      case '<':
        if (tags && i + 1 < n) {
          const char d = in[i + 1];
          if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || d == '/' || d == '!') {
            const size_t gt = in.find('>', i + 2);
            if (gt != std::string_view::npos) {
              i = gt;
              continue;
            }
          }
        }
        break;
      case '\xC2':
        if (i + 1 < n && in[i + 1] == '\xA0') {
          ++i;
          space = true;
          continue;
        }
        break;
      case '\r': continue;
      case '\n':
        *o++ = '\r';
        *o++ = '\n';
        lineStart = o;
        space = false;
        continue;
      case ' ':
      case '\t':
      case '\f': space = true; continue;
      case '&': references = true; break;
      default: break;
    }
    if (space && o > lineStart) *o++ = ' ';
    space = false;
    *o++ = c;
  }
  std::string out(base, static_cast<size_t>(o - base));
  if (buffer.size() > (size_t{1} << 22)) std::string().swap(buffer);  // no large buffer kept
  return out;
}

// Lines of their own (between kLineOpen and kLineClose) that hold no text
// after the sign list go with their line end; the others lose their marks.
std::string dropEmptyLines(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  size_t done = 0;
  for (size_t open = html.find(kLineOpen); open != std::string_view::npos; open = html.find(kLineOpen, done)) {
    const size_t close = html.find(kLineClose, open + 1);
    if (close == std::string_view::npos) break;
    out.append(html, done, open - done);
    const std::string_view inside = html.substr(open + 1, close - open - 1);
    bool references = false;
    const std::string text = tidy(inside, true, references);
    done = close + 1;
    if (trimAscii(text).empty()) {
      if (html.substr(done, 2) == "\r\n") done += 2;
    } else {
      out.append(inside);
    }
  }
  out.append(html, done, std::string_view::npos);
  std::erase_if(out, [](char c) { return c == kLineOpen || c == kLineClose; });
  return out;
}

}  // namespace

std::string plainBody(std::string_view html) {
  std::string lines;
  if (html.find(kLineOpen) != std::string_view::npos) {
    lines = dropEmptyLines(html);
    html = lines;
  }
  bool references = false;
  std::string out = tidy(html, true, references);
  // Character references decoded (after the tags are gone: "&lt;b&gt;" is text).
  if (references) out = tidy(html::decodeEntities(out), false, references);
  const std::string_view trimmed = trimAscii(out);
  return trimmed.size() == out.size() ? out : std::string(trimmed);
}

BoardContext downloadContext(std::optional<int64_t> start) {
  BoardContext context;
  context.dialects = dialectsOf(core::settings().CWORKURL);
  context.dialectCSuffix = core::appConfig().DialectCSuffix;
  context.start = start;
  context.today = xbase::Date::today();
  context.signs = &preparedSignList(core::settings().AHTMLSIGN);
  return context;
}

BoardPagination readBoardPagination(std::string_view page, const BoardContext& context) {
  std::string converted;
  const std::string_view text = toUtf8(page, converted) ? std::string_view(converted) : page;
  return PageReader(text, context).paginationOnly();
}

BoardPage readBoardPage(std::string_view page, const BoardContext& context) {
  std::string converted;
  std::string charset;
  const std::string_view text = toUtf8(page, converted, &charset) ? std::string_view(converted) : page;
  BoardPage result = PageReader(text, context).read();
  result.charset = std::move(charset);
  return result;
}

}  // namespace postkeep::fetch
