// Helpers of the any-board reader tests: the default sign list, reader
// contexts, and the comparison with the marker rules.
#pragma once

#include <string>
#include <string_view>

#include "fetch/board_reader.h"

namespace postkeep::fetch {

// The built-in sign list, prepared once.
const SignList& defaultSigns();

// A context with the default sign list and the dialects of a forum URL
// (DialectA/B/C of the configuration).
BoardContext contextFor(std::string_view forumUrl = "https://forums.example.org/viewtopic.php");

// The forum URLs of the default dialect and of dialects A and B, with the
// configuration set so that they are recognised (while it lives).
class DialectUrls {
 public:
  DialectUrls();
  ~DialectUrls();
  static constexpr const char* kUrls[] = {"https://forums.example.org/viewtopic.php",
                                          "https://dialect-a.example/viewtopic.php",
                                          "https://dialect-b.example/viewtopic.php"};

 private:
  struct Saved;
  Saved* saved_;
};

// The page's pagination: post count, posts per page, start, page, pages,
// and where the next page starts (-1: none).
void expectPaging(const BoardPagination& pg, int64_t posts, int64_t perPage, int64_t start, int64_t page,
                  int64_t pages, int64_t next);

// Reads the page with the marker rules (in the dialect of CWORKURL = url,
// normal mode, a fresh sink) and with the reader. When the marker rules read
// every post (each stored, with an author and a date), compares titles,
// authors, dates, times and code boxes, and attachment flags where the
// marker rules see the attachment; returns whether it compared.
bool sameAsMarkerRules(std::string_view page, const std::string& url);

}  // namespace postkeep::fetch
