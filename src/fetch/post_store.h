// The post store: writes one post cut out of a topic page into the current
// forum's post table (work area alias FORUM, order DUPECHECK active), or in
// renewal mode refreshes the title, code and body of the stored post.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xbase/date.h"
#include "xbase/table.h"

namespace postkeep::fetch {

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
};

// Where the parser sends its posts: the duplicate test and the store itself.
// The post table is the real one; benchmarks and tests give their own.
class PostSink {
 public:
  virtual ~PostSink() = default;
  // Whether a post with this DUPECHECK key of this topic is stored already.
  virtual bool isStored(std::string_view key, int64_t topicNo) = 0;
  virtual void store(const Post& post) = 0;
};

// The post table FORUM through the work areas.
class ForumStore final : public PostSink {
 public:
  bool isStored(std::string_view key, int64_t topicNo) override;
  void store(const Post& post) override;
};

// The DUPECHECK key of a post: topic number as five digits (five asterisks
// above 99999), the date as eight digits (eight blanks when empty), the time.
std::string dupKey(int64_t topicNo, const xbase::Date& date, std::string_view time);

// Seeks `key` in the active order and walks the records with that key until
// one of them belongs to `topicNo` (topics above 99999 share the key's topic
// part). Leaves that record current and returns true; false when none.
bool seekStoredPost(xbase::Table& table, std::string_view key, int64_t topicNo);

// The CODE text: each code box followed by CR LF, CR LF, 80 asterisks, CR LF.
std::string codeText(const std::vector<std::string>& codes);

// What a post body shows of attachments: an image attachment box sets
// `image` ("Have Image"), another attachment `attachment` ("Have
// Attachment"). For every `<dl class="file">` at p: an `<dt
// class="attach-image">` at or after p sets image, else a `<dt><span class="`
// at or after p sets attachment.
struct AttachmentFlags {
  bool image = false;
  bool attachment = false;
};
AttachmentFlags attachmentFlags(std::string_view body);

// Stores one post in the table under the alias FORUM (see ForumStore).
void DOENDMSG(std::string_view url, int64_t topicNo, std::string_view author, std::string_view body,
              const xbase::Date& date, std::string_view title, const std::vector<std::string>& codes,
              std::string_view time, bool renew);

}  // namespace postkeep::fetch
