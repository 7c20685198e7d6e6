// Big post tables for benchmarks: FORUM.DBF, FORUM.FPT and FORUM.CDX with
// the program's own schema and index tags, filled with generated posts that
// look like a mirrored phpBB board (see bench/make_forum_table.cc).
//
// The posts: topics numbered upwards (with gaps, some past 99999), each with
// 1 to 30 posts, the first titled, the others "Re: " and the title; dates
// and times spread evenly over 2009 to 2024, each topic's posts later than
// its first; bodies of 1 to 4 KB of forum-like text; one post in ten with a
// code box, stored as the download stores code; a few attachments, flagged
// in INFO1/INFO2 from the body as the download flags them; LINK as the
// download writes it. Authors come from a list of invented names, among
// them accented ones, names with blanks, an empty one and one of the full
// 40 characters. The same seed gives the same table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace postkeep::tools {

struct ForumTableOptions {
  uint32_t posts = 1000000;
  uint64_t seed = 1;
  std::string forum_url = "https://forum.example.org/viewtopic.php";
};

struct ForumTableReport {
  double append_seconds = 0;  // creating the table and appending the posts
  double index_seconds = 0;   // building the five tags afterwards
  uint32_t topics = 0;
};

// Creates the post table in `folder` (created when missing). Throws
// std::runtime_error when the folder holds a FORUM.DBF already or the table
// cannot be made.
ForumTableReport makeForumTable(const std::filesystem::path& folder, const ForumTableOptions& options);

// The invented author names the posts are written by.
const std::vector<std::string>& forumTableAuthors();

}  // namespace postkeep::tools
