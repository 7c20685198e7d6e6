#include "fetch/post_store.h"

#include <cmath>

#include "core/debug_log.h"
#include "core/net.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/parser_state.h"
#include "fetch/text_functions.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

constexpr std::string_view kAlias = "FORUM";

// The DUPECHECK key of the current record, evaluated as the tag does.
std::string recordKey(const xbase::Table& table) {
  const double topic = table.getNumber("TOPICNO");
  return STRZERO(static_cast<long long>(std::llround(topic)), 5) + table.getRaw("TDATE") + table.getRaw("TTIME");
}

void writeNewPost(xbase::Table& table, const Post& post, std::string_view time, std::string_view code,
                  int64_t number) {
  table.setString("AUTHOR", post.author);
  table.setString("TOPIC", post.title);
  table.setNumber("TOPICNO", static_cast<double>(post.topicNo));
  table.setNumber("NOOFMSG", static_cast<double>(number));
  table.setString("LINK", post.url + "?t=" + std::to_string(post.topicNo));
  table.setString("TTIME", time);
  if (!post.date.empty()) table.setDate("TDATE", post.date);
  table.setString("CODE", rtrimBlanks(code));
  table.setString("BODY", rtrimBlanks(post.body));
  const AttachmentFlags flags = attachmentFlags(post.body);
  if (flags.image) table.setString("INFO1", "Have Image");
  if (flags.attachment) table.setString("INFO2", "Have Attachment");
}

}  // namespace

std::string dupKey(int64_t topicNo, const xbase::Date& date, std::string_view time) {
  std::string key = STRZERO(topicNo, 5);
  key += date.dtos();
  key += time;
  return key;
}

bool seekStoredPost(xbase::Table& table, std::string_view key, int64_t topicNo) {
  if (!table.seek(key)) return false;
  while (!table.eof()) {
    if (!recordKey(table).starts_with(key)) return false;
    if (std::llround(table.getNumber("TOPICNO")) == topicNo) return true;
    table.skip(1);
  }
  return false;
}

std::string codeText(const std::vector<std::string>& codes) {
  std::string out;
  for (const std::string& code : codes) {
    out += code;
    out += "\r\n\r\n";
    out.append(80, '*');
    out += "\r\n";
  }
  return out;
}

AttachmentFlags attachmentFlags(std::string_view body) {
  AttachmentFlags flags;
  constexpr std::string_view kFile = "<dl class=\"file\">";
  size_t p = findFrom(body, kFile);
  if (p == std::string_view::npos) return flags;
  // "occurs at or after p" is "its last occurrence is at or after p".
  const size_t lastImage = body.rfind("<dt class=\"attach-image\">");
  const size_t lastOther = body.rfind("<dt><span class=\"");
  for (; p != std::string_view::npos; p = findFrom(body, kFile, p + 1)) {
    if (lastImage != std::string_view::npos && lastImage >= p)
      flags.image = true;
    else if (lastOther != std::string_view::npos && lastOther >= p)
      flags.attachment = true;
  }
  return flags;
}

bool ForumStore::isStored(std::string_view key, int64_t topicNo) {
  xbase::Table* table = xbase::workAreas().byAlias(kAlias);
  return table != nullptr && seekStoredPost(*table, key, topicNo);
}

void ForumStore::store(const Post& post) {
  const std::string_view time = post.time.empty() ? std::string_view("00:00:00") : std::string_view(post.time);
  const std::string code = codeText(post.codes);
  const std::string key = dupKey(post.topicNo, post.date, time);
  const bool debug = core::settings().LDEBUG;
  auto& areas = xbase::workAreas();
  xbase::Table* table = areas.byAlias(kAlias);
  if (table == nullptr) return;
  StoreState& state = storeState();

  if (seekStoredPost(*table, key, post.topicNo)) {
    if (debug) core::ONDUMMY({core::timeOfDay(), std::string("found"), key, post.renew});
    if (!post.renew) return;
    const uint32_t recno = table->recNo();
    if (core::NET_LOCK(recno, kAlias)) {
      table->setString("TOPIC", post.title);
      table->setString("CODE", rtrimBlanks(code));
      table->setString("BODY", rtrimBlanks(post.body));
      table->commit();
      table->unlockRecord(recno);
    }
    if (debug)
      core::ONDUMMY({core::timeOfDay(), static_cast<double>(post.topicNo), static_cast<double>(state.runningPostNo),
                     post.body, code});
    return;
  }

  if (post.title.starts_with("Re:") || contains(post.title, "- Page"))
    ++state.runningPostNo;
  else
    state.runningPostNo = 1;

  if (!core::NET_APPEND(kAlias)) return;
  table = areas.byAlias(kAlias);
  if (table == nullptr) return;
  writeNewPost(*table, post, time, code, state.runningPostNo);
  table->commit();
  table->unlockRecord(table->recNo());

  const std::string_view trimmed = trimBoth(post.title);
  if (!state.rememberedTitle.starts_with(trimmed) && !contains(post.title, "- Page")) {
    state.rememberedTitle = std::string(trimmed);
    core::SAYBARTEXT(post.author + " " + post.title);
  }
}

void DOENDMSG(std::string_view url, int64_t topicNo, std::string_view author, std::string_view body,
              const xbase::Date& date, std::string_view title, const std::vector<std::string>& codes,
              std::string_view time, bool renew) {
  Post post{std::string(url), topicNo, std::string(author), std::string(body), date, std::string(title), codes,
            std::string(time), renew};
  ForumStore().store(post);
}

}  // namespace postkeep::fetch
