/*
 * Generates a benchmark post table from one seeded mt19937_64. A text corpus of about 6 MiB is
 * made first. Then topics are walked one by one, and each post becomes a record with author,
 * title, topic and post number, link, time, date, body, an optional code box and image or
 * attachment marks read back from the finished body. Every draw comes from that single generator
 * in a fixed order, so the same seed and post count give the same table, and any added or
 * reordered draw changes every later record. The table is closed before the index is built in a
 * separate pass, and the report holds both timings and the topic count.
 */
#include "tools/forum_table_maker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string_view>

#include "core/schemas.h"
#include "fetch/post_store.h"
#include "fetch/text_functions.h"
#include "xbase/date.h"
#include "xbase/table.h"
#include "xbase/work_areas.h"

namespace postkeep::tools {
namespace {

namespace fs = std::filesystem;
using Rng = std::mt19937_64;

// The first names are drawn most often.
const std::vector<std::string> kAuthors = {
    "Quillon Marrowby",
    "dbfnomad",
    "Zéphyrine Aubergrelle",
    "clipper_wrangler",
    "Ottoline Vexbridge",
    "Mårten Gloamwick",
    "xbase owl",
    "Ysolde Brackenfurrow",
    "",  // an author the page did not name
    "Ignaz Thistlecombe",
    "Renée Quarrymoss",
    "harbour.pilot",
    "Bjørn Tallowmere",
    "Tamsin de la Wrenfold",
    "Peregrine Fenwick-Marrowbone of Dunmoore",  // the full 40 characters of AUTHOR
    "memo-keeper",
    "Anaïs Fennimoor",
    "Jiří Hollowcreek",
    "Søren Pebbleworth",
    "Cosimo Lanternwick",
    "fivewin_fox",
    "Édouard Mirequille",
    "Wendeline Oakhurst",
    "Tobiah Nettlecombe",
    "Ágota Szélvirág",
    "ramblingRDD",
    "Hieronymus Plumtree",
    "Lucasta Brindlewood",
    "Ödön Kavicsos",
    "Marigold Ashcombe",
};

// Corpus sentences, drawn uniformly and joined into paragraphs by makeCorpus; bodies and quotes
// are cut from that joined text, never from this array directly.
const char* const kSentences[] = {
    "I have a table with about two hundred thousand records and the browse gets slow when I set a filter.",
    "Did you try to create an index on that field first?",
    "The memo field comes back empty after I append the record from the other table.",
    "Please post a small sample that shows the problem, then we can have a look.",
    "It works fine on my machine, but the customer still gets the same error.",
    "You have to close the work area before you rename the file.",
    "SET DELETED ON hides the marked rows, but they are still in the file until you pack it.",
    "My report prints the first page and then the printer stops without any message.",
    "The trick is to lock the record, replace the fields and unlock it again.",
    "I compiled it again with the new version and now the linker complains about a missing symbol.",
    "Which version of the compiler do you use?",
    "Thanks a lot, that solved it for me.",
    "The seek finds the key only when I pad it with blanks to the full length.",
    "Remember that the index expression must give the same length for every record.",
    "We moved the data folder to the server and since then the program opens the tables very slowly.",
    "Opportunistic locking on the file server can cause exactly this kind of delay.",
    "The date comes back as an empty string when the field was never filled.",
    "I wrote a small function that converts the time to seconds and back.",
    "Maybe the code page of the table is not the one your program expects.",
    "The umlauts are shown as strange characters in the grid but correctly in the memo.",
    "Here is the part of the code where it happens.",
    "After the update the toolbar buttons lost their bitmaps.",
    "Try to run it from a command prompt, then you see the real error text.",
    "The window opens, but the grid stays empty until I click into it.",
    "You need to refresh the browse after you change the order.",
    "I would not keep the tables open the whole day on a network drive.",
    "The download of the topics stopped after a few pages because the server answered with an error.",
    "Is there a way to copy the selected text of the memo to the clipboard?",
    "This was discussed here a few months ago, search for the thread about the rich edit control.",
    "My program crashes when two users append records at the same time.",
    "You should retry the append a few times before you give up.",
    "The numbers are right aligned in the field, that is how the table stores them.",
    "I changed the key expression and forgot to rebuild the index, so the seek failed.",
    "Delete the index file and let the program create it again.",
    "The old application still runs on the terminal server without problems.",
    "We are porting the whole thing to the new GUI library step by step.",
    "Can somebody explain the difference between these two functions?",
    "The first one returns a copy, the second one works on the array itself.",
    "Good idea, I will try it tomorrow and report back.",
    "It turned out to be a missing backslash at the end of the path.",
    "The filter with the author works, but the keyword filter ignores the upper case letters.",
    "The program reads the settings from the ini file at start and writes them only on request.",
    "Another user had the same trouble with the translation service last week.",
    "I attached a screenshot of the dialog so you can see what I mean.",
    "The error appears only in the release build, never when I debug it.",
    "Check whether the array is empty before you access the first element.",
    "We store about forty forums locally and search them when the internet is down.",
    "Could you share the complete function, including the local declarations?",
    "The progress bar jumps to the end and stays there while the download goes on.",
    "Finally it works, the problem was the wrong work area selected before the seek.",
};

const char* const kGreetings[] = {"Hi all,", "Hello,", "Hi,", "Good morning,", "Dear friends,"};
const char* const kClosings[] = {"Regards", "Best regards", "Thanks in advance", "Greetings", "Cheers"};

// Each subject fills the single %s of a form in kTitleForms; forms that begin with %s give a
// lower-case first letter, which title() raises.
const char* const kSubjects[] = {"the browse",   "a memo field", "the index",     "the printer", "a filter",
                                 "the toolbar",  "the grid",     "record locks",  "the seek",    "dates",
                                 "the ini file", "the download", "the code page", "the linker",  "a rich edit box"};
const char* const kTitleForms[] = {"Problem with %s",       "How to use %s?",          "%s is slow on the network",
                                   "Question about %s",     "Error 1003 with %s",      "%s after the update",
                                   "Strange behaviour of %s", "Sample: %s in a dialog", "%s does not refresh"};

// code() copies a run of neighbouring lines from here, wrapping from the last entry back to the
// first, so snippets are fragments rather than whole programs.
const char* const kCodeLines[] = {
    "FUNCTION Main()",
    "   LOCAL nRec := 0, cKey := \"\"",
    "   USE FORUM NEW SHARED",
    "   SET INDEX TO FORUM",
    "   SET ORDER TO TAG MSGDATE",
    "   GO BOTTOM",
    "   DO WHILE !Eof()",
    "      IF RLock()",
    "         REPLACE CODLINES WITH MLCount( CODE, 80 )",
    "         dbUnlock()",
    "      ENDIF",
    "      SKIP",
    "   ENDDO",
    "   ? \"Records:\", LastRec()",
    "   FOR nRec := 1 TO Len( aList )",
    "      AAdd( aOut, Upper( AllTrim( aList[ nRec ] ) ) )",
    "   NEXT",
    "   IF Empty( cKey )",
    "      RETURN NIL",
    "   ENDIF",
    "   dbSeek( StrZero( nTopic, 5 ) + DToS( dDate ) + cTime )",
    "   MsgInfo( \"Done\", \"Info\" )",
    "RETURN NIL",
    "STATIC FUNCTION Sec2Hms( nSec )",
    "RETURN StrZero( Int( nSec / 3600 ), 2 ) + \":\" + StrZero( Int( nSec / 60 ) % 60, 2 )",
};

// Plain forum text to cut bodies from: sentences in paragraphs, with the
// offsets at which a sentence begins.
struct Corpus {
  // Sentences joined by one blank, with a CR LF CR LF pair ending each paragraph.
  std::string text;
  // Byte offset of each sentence in text; 32 bits suffice since text stays a little above 6 MiB.
  std::vector<uint32_t> starts;
};

Corpus makeCorpus(Rng& rng) {
  Corpus c;
  // 6 << 20 is 6,291,456 bytes; the loop stops only once this is reached, so the last sentence and
  // its separator run past it, which the extra 512 reserved bytes cover.
  constexpr size_t kSize = 6u << 20;
  c.text.reserve(kSize + 512);
  int in_paragraph = 0;
  while (c.text.size() < kSize) {
    c.starts.push_back(static_cast<uint32_t>(c.text.size()));
    c.text += kSentences[rng() % std::size(kSentences)];
    // The limit of 2 plus 0 to 3 is drawn again after every sentence, so a paragraph ends after
    // two to five sentences, never fewer than two.
    if (++in_paragraph >= 2 + static_cast<int>(rng() % 4)) {
      c.text += "\r\n\r\n";
      in_paragraph = 0;
    } else {
      c.text += ' ';
    }
  }
  return c;
}

// About `length` bytes of the corpus from a sentence start, cut at a word end.
std::string_view excerpt(const Corpus& c, Rng& rng, size_t length) {
  size_t from = c.starts[rng() % c.starts.size()];
  // Falls back to offset 0 when length plus 64 bytes would run past the text, so the view below
  // stays inside it; this holds as long as length stays well below the corpus size, as the
  // callers' few-KB lengths do.
  if (from + length + 64 > c.text.size()) from = 0;
  std::string_view v(c.text.data() + from, length);
  size_t cut = v.find_last_of(" \r\n");
  // The cut is taken only when the last blank or line break is at or past the middle: with length
  // 200, a last blank at 190 gives 190 bytes without that blank, while one at 80 keeps all 200
  // bytes even if a word is split.
  return cut == std::string_view::npos || cut < length / 2 ? v : v.substr(0, cut);
}

size_t pickAuthor(Rng& rng) {
  // Most posts come from a few regulars.
  const double u = std::uniform_real_distribution<double>(0, 1)(rng);
  // Squaring u crowds draws toward low indices: index i is chosen with probability sqrt((i+1)/30)
  // - sqrt(i/30), about 18 percent for the first name and under 2 percent for the last; min keeps
  // a rounded-up product inside the list.
  return std::min(kAuthors.size() - 1, static_cast<size_t>(u * u * static_cast<double>(kAuthors.size())));
}

std::string title(Rng& rng) {
  char buf[128];
  // Draws the form first, then the subject; the 128-byte buffer holds the longest combination with
  // room to spare.
  std::snprintf(buf, sizeof buf, kTitleForms[rng() % std::size(kTitleForms)], kSubjects[rng() % std::size(kSubjects)]);
  std::string t = buf;
  // Raises only the first byte, so "the grid does not refresh" becomes "The grid does not
  // refresh"; titles already starting with a capital stay as they are.
  t[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
  return t;
}

std::string code(Rng& rng) {
  std::string out;
  // Between 5 and 40 lines.
  const size_t lines = 5 + rng() % 36;
  size_t at = rng() % std::size(kCodeLines);
  // Each step moves to the next line, but one time in five skips a further 0 to 3 lines; the
  // modulo wraps past the end of kCodeLines.
  for (size_t i = 0; i < lines; ++i, at = (at + 1 + (rng() % 5 == 0 ? rng() % 4 : 0)) % std::size(kCodeLines)) {
    out += kCodeLines[at];
    out += "\r\n";
  }
  // The raw CR LF joined lines are not stored as they are: fetch::codeText turns them into the
  // text the CODE field receives.
  return fetch::codeText({out});
}

// Attachment boxes as they stay in a stored body.
std::string attachments(Rng& rng, uint32_t topic) {
  std::string out;
  char buf[256];
  // About one post in 30 gets an image box and, drawn separately, about one in 25 a zip box, so
  // both can appear together; each starts on a new line and names the topic number.
  if (rng() % 30 == 0) {
    std::snprintf(buf, sizeof buf,
                  "\r\n<dl class=\"file\"><dt class=\"attach-image\">screenshot_%u.png (%u.%u KiB) Viewed %u times",
                  topic, static_cast<unsigned>(10 + rng() % 900), static_cast<unsigned>(rng() % 10),
                  static_cast<unsigned>(rng() % 2000));
    out += buf;
  }
  if (rng() % 25 == 0) {
    std::snprintf(buf, sizeof buf,
                  "\r\n<dl class=\"file\"><dt><span class=\"imageset icon_topic_attach\"></span>sample_%u.zip</dt>"
                  " (%u.%u KiB) Downloaded %u times",
                  topic, static_cast<unsigned>(1 + rng() % 500), static_cast<unsigned>(rng() % 10),
                  static_cast<unsigned>(rng() % 500));
    out += buf;
  }
  return out;
}

// A body of `length` bytes in all (1 to 4 KB).
std::string body(const Corpus& c, Rng& rng, size_t length, const std::string& quoted_author, const std::string& tail) {
  std::string out;
  out.reserve(length);
  // Half of the bodies open with a greeting and a blank line.
  if (rng() % 2 == 0) {
    out += kGreetings[rng() % std::size(kGreetings)];
    out += "\r\n\r\n";
  }
  // A quote is possible only from a topic's second post on, and never after a post by the empty
  // author name, since quoted_author is then empty; one in four such posts quotes 120 to 319
  // bytes.
  if (!quoted_author.empty() && rng() % 4 == 0) {
    out += quoted_author;
    out += " wrote:\r\n";
    out += excerpt(c, rng, 120 + rng() % 200);
    out += "\r\n\r\n";
  }
  // tail holds the attachment boxes, so they follow the closing word at the very end of the body.
  std::string closing = std::string("\r\n\r\n") + kClosings[rng() % std::size(kClosings)] + tail;
  // fixed counts what out holds already plus the closing, with 4 bytes spare: length 1024 with
  // "Hello," and its blank line (10 bytes), no quote and CR LF CR LF "Cheers" (10 bytes) gives
  // fixed 24 and asks for a 1000-byte excerpt.
  const size_t fixed = out.size() + closing.size() + 4;
  // When greeting, quote and closing leave under 64 bytes the excerpt is 64 bytes anyway, so the
  // body can grow past length; excerpt may also return as little as half, so length is a target
  // rather than an exact size.
  out += excerpt(c, rng, length > fixed + 64 ? length - fixed : 64);
  out += closing;
  return out;
}

xbase::Date dayAfter(std::chrono::sys_days first, int64_t days) {
  // Adding whole days to a sys_days and converting back lets chrono handle month ends and leap
  // years; the Date is then built from plain year, month and day numbers.
  const std::chrono::year_month_day ymd{first + std::chrono::days{days}};
  return xbase::Date::fromYmd(static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
                              static_cast<int>(static_cast<unsigned>(ymd.day())));
}

std::string hms(int64_t seconds_of_day) {
  char buf[16];
  // Expects 0 to 86399 seconds: 45296 gives "12:34:56".
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(seconds_of_day / 3600),
                static_cast<int>(seconds_of_day / 60 % 60), static_cast<int>(seconds_of_day % 60));
  return buf;
}

}  // namespace

// The same list the posts are drawn from, the empty name included.
const std::vector<std::string>& forumTableAuthors() { return kAuthors; }

ForumTableReport makeForumTable(const fs::path& folder, const ForumTableOptions& options) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
  fs::create_directories(folder);
  const fs::path dbf = folder / core::kForumDbf;
  const fs::path cdx = folder / core::kForumCdx;
  // An existing table is never overwritten or appended to; only the DBF is checked.
  if (fs::exists(dbf)) throw std::runtime_error(dbf.string() + " exists already");

  ForumTableReport report;
  const auto start = Clock::now();
  // CREATESETUP makes the empty table; it is then reopened exclusively under the alias FORUM for
  // the appends.
  core::CREATESETUP(dbf.string());
  auto table = xbase::Table::open(dbf, xbase::OpenMode::Exclusive, "FORUM");

  Rng rng(options.seed);
  // The corpus takes the generator's first draws, before any post.
  const Corpus corpus = makeCorpus(rng);
  // Topics start evenly over the years, whatever the number of posts.
  const std::chrono::sys_days first_day = std::chrono::year{2009} / std::chrono::March / 1;
  const std::chrono::sys_days last_day = std::chrono::year{2024} / std::chrono::October / 1;
  // The whole period in seconds: 5693 days from first_day to last_day times 86400 is 491,875,200.
  const int64_t span = (last_day - first_day).count() * 86400;
  // The in_topic draw below averages about 7.5 posts per topic, so starting posts / 7.5 topics gap
  // seconds apart fills the span: 1,000,000 posts give a gap of 3689 seconds; max(1, posts) avoids
  // a division by zero, and the 60-second floor only binds above about 61 million posts.
  const int64_t gap = std::max<int64_t>(60, static_cast<int64_t>(static_cast<double>(span) * 7.5 /
                                                                 std::max<uint32_t>(1, options.posts)));
  uint32_t topic = 40000;
  uint32_t written = 0;
  while (written < options.posts) {
    // The first topic is thus 40001 or higher, and one topic in eight skips one to three numbers.
    topic += 1 + (rng() % 8 == 0 ? 1 + static_cast<uint32_t>(rng() % 3) : 0);  // removed topics leave gaps
    // The product of two draws from 0 to 29, divided by 30, is mostly small, so most topics have
    // few posts and some many; the minimum keeps the last topic from writing past options.posts.
    const uint32_t in_topic = std::min<uint32_t>(
        options.posts - written, 1 + static_cast<uint32_t>((rng() % 30) * (rng() % 30) / 30));
    const std::string subject = title(rng);
    const std::string link = options.forum_url + "?t=" + std::to_string(topic);
    // Seconds after first_day: topic k starts somewhere in [k*gap, (k+1)*gap), so topic starts
    // rise with the topic count.
    int64_t when = static_cast<int64_t>(report.topics) * gap + static_cast<int64_t>(rng() % static_cast<uint64_t>(gap));
    std::string previous_author;
    for (uint32_t n = 1; n <= in_topic; ++n, ++written) {
      // Each later post comes 60 to 7259 seconds after the one before, or one time in ten 1 to 72
      // hours after, so times within a topic only increase.
      if (n > 1) when += rng() % 10 == 0 ? 3600 * (1 + static_cast<int64_t>(rng() % 72)) : 60 + rng() % 7200;
      const std::string& author = kAuthors[pickAuthor(rng)];
      const std::string tail = attachments(rng, topic);
      // A body target of 1024 to 4096 bytes; previous_author offers the prior post's author for a
      // quote.
      const std::string text = body(corpus, rng, 1024 + rng() % 3073, previous_author, tail);
      // Flags are read from the finished body, so INFO1 and INFO2 follow whatever attachments()
      // put into it.
      const fetch::AttachmentFlags flags = fetch::attachmentFlags(text);
      // appendBlank adds the record that the set calls below fill; a refusal stops the whole run.
      if (!table->appendBlank()) throw std::runtime_error(dbf.string() + ": append refused");
      table->setString("AUTHOR", author);
      table->setString("TOPIC", n == 1 ? subject : "Re: " + subject);
      table->setNumber("TOPICNO", topic);
      table->setNumber("NOOFMSG", n);
      table->setString("LINK", link);
      // Time of day and day number both come from the same when, so TDATE and TTIME always agree.
      table->setString("TTIME", hms(when % 86400));
      table->setDate("TDATE", dayAfter(first_day, when / 86400));
      // One post in ten gets CODE; code() draws only then, so whether a post has code shifts every
      // later draw.
      if (rng() % 10 == 0) table->setString("CODE", fetch::rtrimBlanks(code(rng)));
      table->setString("BODY", fetch::rtrimBlanks(text));
      if (flags.image) table->setString("INFO1", "Have Image");
      if (flags.attachment) table->setString("INFO2", "Have Attachment");
      previous_author = author;
    }
    // Counted after the topic's posts, so it is the k of the next topic's start time.
    ++report.topics;
  }
  // Closed before indexing, since CREATEINDEX works from the file paths, not from this open table.
  table->close();
  // Includes building the corpus and creating the table, not only the appends.
  report.append_seconds = seconds(start);

  // The tags after the append: one sort per tag instead of five tree
  // updates per post.
  const auto indexing = Clock::now();
  core::CREATEINDEX(dbf.string(), cdx.string());
  report.index_seconds = seconds(indexing);
  // CREATEINDEX is judged only by whether the CDX file exists afterwards.
  if (!fs::exists(cdx)) throw std::runtime_error(cdx.string() + ": the index was not made");
  return report;
}

}  // namespace postkeep::tools
