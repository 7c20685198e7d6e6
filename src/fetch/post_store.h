// The post store: writes one post cut out of a topic page into the current
// forum's post table (work area alias FORUM, order DUPECHECK active), or in
// renewal mode refreshes the title, code and body of the stored post.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/table.h"

namespace postkeep::fetch {

// The attachment marks of a post: an image attachment ("Have Image", INFO1),
// another attachment ("Have Attachment", INFO2).
struct AttachmentFlags {
  bool image = false;
  bool attachment = false;
};

// One post as the page parser hands it over.
struct Post {
  std::string url;  // the forum's topic page URL (CWORKURL)
  int64_t topicNo = 0;
  std::string author;
  std::string body;
  xbase::Date date;
  std::string title;
  std::vector<std::string> codes;  // one text per code box, in page order
  std::string time;
  bool renew = false;
  // Its running number within the topic (NOOFMSG of a new record).
  int64_t number = 0;
  // Several posts of a topic may share the DUPECHECK key and the author (the
  // same author twice within the minute a board prints, or on pages without
  // dates): this one is the occurrence-th of them met in the topic.
  int occurrence = 1;
  // What the post showed of attachments where the reader knew it apart from
  // the body (the any-board reader's bodies hold no attachment markup);
  // unset: read from the body (attachmentFlags).
  std::optional<AttachmentFlags> attachments;
};

// Where the parser sends its posts: the duplicate test and the store itself.
// The post table is the real one; benchmarks and tests give their own.
class PostSink {
 public:
  virtual ~PostSink() = default;
  // Whether the post is stored already: at least `occurrence` records carry
  // its DUPECHECK key, its topic number and its author.
  virtual bool isStored(const Post& post) = 0;
  virtual void store(const Post& post) = 0;
};

// The post table FORUM through the work areas.
class ForumStore final : public PostSink {
 public:
  bool isStored(const Post& post) override;
  void store(const Post& post) override;
};

// The DUPECHECK key of a post: topic number as five digits (five asterisks
// above 99999), the date as eight digits (eight blanks when empty), the time.
std::string dupKey(int64_t topicNo, const xbase::Date& date, std::string_view time);
// The key of a post as handed over (an empty time counts as "00:00:00").
std::string dupKey(const Post& post);

// The records that hold this post: the DUPECHECK key sought in the active
// order and the records of that key walked, keeping those of the post's
// topic (topics above 99999 share the key's topic part) and author (as the
// AUTHOR field keeps it, cut to its width). Record numbers in key order.
std::vector<uint32_t> storedRecords(xbase::Table& table, const Post& post);

// Whether the topic number fits the table's TOPICNO field as it is, so that
// it reads back the same.
bool topicNoFits(const xbase::Table& table, int64_t topicNo);

// The running number of the next post of a topic page walk, by its title: a
// reply ("Re:" at the start, or "- Page" in it) counts on from the post
// before, anything else is the first post of a topic (1). Kept across pages,
// topics and downloads.
int64_t nextRunningNumber(std::string_view title);

// The CODE text: each code box followed by CR LF, CR LF, 80 asterisks, CR LF.
std::string codeText(const std::vector<std::string>& codes);

// What a post body shows of attachments: an image attachment box sets
// `image`, another attachment `attachment`. For every `<dl class="file">` at
// p: an `<dt class="attach-image">` at or after p sets image, else a
// `<dt><span class="` at or after p sets attachment.
AttachmentFlags attachmentFlags(std::string_view body);

// Stores one post in the table under the alias FORUM (see ForumStore),
// numbered by nextRunningNumber.
void DOENDMSG(std::string_view url, int64_t topicNo, std::string_view author, std::string_view body,
              const xbase::Date& date, std::string_view title, const std::vector<std::string>& codes,
              std::string_view time, bool renew);

}  // namespace postkeep::fetch
