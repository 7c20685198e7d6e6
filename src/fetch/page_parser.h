// The topic page parser: cuts the posts out of one downloaded phpBB topic
// page by fixed marker texts of the page layout (no document tree) and hands
// each post to the post store.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fetch/post_store.h"

namespace postkeep::fetch {

// Forum dialects, recognised by fragments of the lower-cased forum URL. A URL
// may match several; the title looks at A before C, the date at A before B.
struct Dialects {
  bool a = false;
  bool b = false;
  bool c = false;
};
// Fragments from the program configuration; an empty fragment never matches.
Dialects dialectsOf(std::string_view forumUrl);

// Parses the page file of topic `topicNo` (bytes as served; a missing file is
// an empty page) and stores its posts in the post table FORUM, whose order
// DUPECHECK must be active. In renewal mode stored posts are refreshed instead
// of skipped. Returns the post count announced in the page's first
// pagination block, or 0.
int STRIPHTMLCODE(const std::string& file, int64_t topicNo, bool renew = false);

// The same for page bytes already in memory, posts going to `sink`.
int parsePage(std::string_view page, int64_t topicNo, bool renew, PostSink& sink);

}  // namespace postkeep::fetch
