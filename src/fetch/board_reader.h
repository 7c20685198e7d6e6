// The any-board reader: the posts of a phpBB topic page found by the
// structure phpBB writes in all its styles, not by fixed marker texts.
//
// A post is the element phpBB anchors with the post's number: the container
// <div id="p123"> of prosilver (3.0 to 3.3) and of the styles built on it,
// the anchor <a name="p123"> of subsilver2's table rows, or <a name="123">
// of phpBB 2's subSilver rows. Inside it the reader looks for the roles
// phpBB's templates give their elements:
// - the message: <div class="content"> (prosilver), <div class="postbody">
//   (subsilver2), the cell of <span class="postbody"> (phpBB 2);
// - the author: the name in the author line (<p class="author"> <strong>,
//   <b class="postauthor">, <span class="name">), else the first user name
//   link (class "username" or "username-coloured", the profile column
//   included), else data-poster-name;
// - the date: a machine stamp (<time datetime>, data-posttime, data-date) or
//   the date printed after the post's own link (the "#p123" icon link phpBB
//   puts before the date in every style); profile columns ("Joined: ..."),
//   quotes and signatures are never read for it;
// - the subject: the post's heading, subsilver2's "Post subject:" label, or
//   phpBB 2's subject behind the date;
// - code boxes (<code>, phpBB 2's <td class="code">), quotes (<blockquote>,
//   phpBB 2's <td class="quote">), signatures (class "signature", id
//   "sig123", phpBB 2's "_________________" line) and attachments
//   (<dl class="file">, <dl class="thumbnail">, inline attachments).
// The page's pagination gives the topic's post count, the posts per page
// and where this page starts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/board_dates.h"
#include "fetch/page_parser.h"
#include "fetch/post_store.h"

namespace postkeep::fetch {

class SignList;

struct BoardPost {
  std::string id;      // the post's number on the board
  std::string title;   // as the marker rules title it (first post of the page: its subject)
  std::string author;  // as written in the page (entities kept, as the marker rules keep them)
  BoardTime when;      // empty date and no time when the page shows none
  std::string body;    // the message as plain text (see readBoardPage)
  std::vector<std::string> codes;
  AttachmentFlags attachments;
};

struct BoardPagination {
  int64_t posts = -1;                // the topic's post count as announced; -1: not shown
  int64_t perPage = 0;               // 0: unknown
  int64_t start = 0;                 // posts before this page
  int64_t page = 0;                  // this page's number, 0: unknown
  int64_t pages = 0;                 // the topic's page count, 0: unknown
  std::optional<int64_t> nextStart;  // where the next page starts; none on the last page
};

struct BoardPage {
  std::string charset;  // as declared ("" for none)
  std::string title;    // the page title, dialect edits made
  std::vector<BoardPost> posts;
  BoardPagination pagination;
};

struct BoardContext {
  Dialects dialects;             // of the forum URL
  std::string dialectCSuffix;    // title suffix removed in dialect C
  std::optional<int64_t> start;  // the "&start=" the page was asked for with
  // The day "Today" means when the page shows no clock of its own (the
  // download's day); empty: such dates stay empty.
  xbase::Date today;
  const SignList* signs = nullptr;  // replacements for the bodies; none when null
};

// The context of a download: dialects and suffix from the configuration,
// CWORKURL's dialects, today's date and the prepared AHTMLSIGN.
BoardContext downloadContext(std::optional<int64_t> start = std::nullopt);

// Reads a topic page (bytes as served; pages in another declared character
// set are converted to UTF-8 first).
//
// Dates: in the default dialect a machine stamp wins over the printed date
// (date and clock as the stamp writes them, as the marker rules store
// <time datetime>); in dialects A and B, whose tables are keyed by the
// printed time, the printed date and minute win when the page prints a time.
//
// Titles follow the marker rules: the first post of a page takes its own
// subject (the topic's heading on the topic's first page when the subject is
// empty), every later one "Re: " and the page title.
//
// Bodies: the message only (no signature, no attachment boxes, no code box
// captions), line breaks where the board shows them, the white space of the
// page's layout collapsed; quotes become "<blockquote>"/"</blockquote>" on
// lines of their own and code boxes "<code>"/"</code>" (their text goes to
// `codes`), then the sign list is applied, remaining tags are removed and
// character references decoded.
BoardPage readBoardPage(std::string_view page, const BoardContext& context);

// The page's pagination alone (its posts are counted, not read).
BoardPagination readBoardPagination(std::string_view page, const BoardContext& context);

// The message markup after the sign list: tags removed, references decoded,
// runs of blanks made one, blanks at line ends and leading and trailing
// white space removed.
std::string plainBody(std::string_view html);

}  // namespace postkeep::fetch
