// The any-board reader in the downloads (setting AnyBoard=1): the posts it
// reads from a page go through the same topic walk, running numbers,
// duplicate test, post store and field rules as the marker rules' posts, and
// a topic's pages follow the page's own pagination instead of steps of 10.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "fetch/page_parser.h"
#include "fetch/post_store.h"

namespace postkeep::fetch {

// Reads a topic page with the any-board reader (the download's context:
// CWORKURL's dialects, AHTMLSIGN, today, the start the walk's page was asked
// for) and hands each post to `sink` as the marker rules do: a post met
// before in the topic is passed over, every other one takes the next
// running number, and in normal mode a stored post is not handed over.
// Sets walk.paging from the page's pagination. Returns the topic's post
// count as the page announces it (pages times posts per page where it shows
// only pages), or 0.
int parseBoardPage(std::string_view page, int64_t topicNo, bool renew, PostSink& sink, TopicWalk& walk);

// Where the topic's next page starts after the page just parsed: the
// any-board reader's pagination, else the marker rules' step of 10 while the
// announced count goes further. None: the topic ends with this page.
std::optional<int64_t> nextPageStart(const TopicWalk& walk, int64_t announced);

// The starts of the topic's later pages as its first page (just parsed)
// announces them, those before the post `beforePost` and at most
// `mostPages` of them.
std::vector<int64_t> laterPageStarts(const TopicWalk& walk, int64_t announced, int64_t beforePost, int64_t mostPages);

// The same from a first page's bytes alone, before it is parsed (asking
// ahead as the page arrives): the marker rules read the count of the first
// pagination block (announcedPostsHint).
std::vector<int64_t> laterPageStarts(std::string_view firstPage, int64_t beforePost);

}  // namespace postkeep::fetch
