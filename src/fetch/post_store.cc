/*
 * Writes posts handed over by the page parser into the FORUM work area table, and decides by the
 * DUPECHECK key whether each post is new, stored already or to be renewed. storedRecords seeks the
 * key in the active order and collects the records of the same topic and author. ForumStore
 * compares their count with the post's occurrence, so repeated posts with an equal key and author
 * each get a record of their own. A new post is appended through NET_APPEND with the running
 * number it carries, which DOENDMSG draws from the shared StoreState. A renewal rewrites title,
 * code and body of the stored record.
 */
#include "fetch/post_store.h"

#include <cmath>

#include "core/debug_log.h"
#include "core/net.h"
#include "core/settings.h"
#include "core/ui.h"
#include "fetch/parser_state.h"
#include "fetch/text_functions.h"
#include "xbase/text.h"
#include "xbase/work_areas.h"

namespace postkeep::fetch {
namespace {

constexpr std::string_view kAlias = "FORUM";

// The DUPECHECK key of the current record, evaluated as the tag does.
std::string recordKey(const xbase::Table& table) {
  const double topic = table.getNumber("TOPICNO");
  // The number is rounded because numeric fields read back as double. Topic 1234 gives "01234",
  // followed by the raw TDATE and TTIME field texts.
  return STRZERO(static_cast<long long>(std::llround(topic)), 5) + table.getRaw("TDATE") + table.getRaw("TTIME");
}

// The text a C field keeps of `value`: cut to its width without splitting a
// character, trailing blanks removed.
std::string_view asStored(const xbase::Table& table, std::string_view field, std::string_view value) {
  const int at = table.fieldIndex(field);
  // A field the table lacks leaves the value uncut.
  if (at < 0) return value;
  const size_t width = table.fields()[static_cast<size_t>(at)].length;
  return xbase::trimRight(value.substr(0, xbase::utf8CutPoint(value, width)));
}

void writeNewPost(xbase::Table& table, const Post& post, std::string_view time, std::string_view code) {
  table.setString("AUTHOR", post.author);
  table.setString("TOPIC", post.title);
  table.setNumber("TOPICNO", static_cast<double>(post.topicNo));
  table.setNumber("NOOFMSG", static_cast<double>(post.number));
  table.setString("LINK", post.url + "?t=" + std::to_string(post.topicNo));
  table.setString("TTIME", time);
  if (!post.date.empty()) table.setDate("TDATE", post.date);
  table.setString("CODE", rtrimBlanks(code));
  table.setString("BODY", rtrimBlanks(post.body));
  // Flags the reader supplied win over scanning the body.
  const AttachmentFlags flags = post.attachments ? *post.attachments : attachmentFlags(post.body);
  if (flags.image) table.setString("INFO1", "Have Image");
  if (flags.attachment) table.setString("INFO2", "Have Attachment");
}

// The stored record a renewed post updates: of the records that hold it, the
// one at its running number, else the occurrence-th. 0 when the post is not
// stored yet.
uint32_t renewalTarget(xbase::Table& table, const std::vector<uint32_t>& held, const Post& post) {
  // store only calls this when held has at least `occurrence` records, so for an occurrence of 1
  // or more the index below stays in range.
  if (held.size() < static_cast<size_t>(post.occurrence)) return 0;
  // A record whose NOOFMSG equals the post's running number is preferred. Each goTo moves the
  // table's record pointer, and store moves it back to the chosen record.
  for (uint32_t recno : held) {
    table.goTo(recno);
    if (std::llround(table.getNumber("NOOFMSG")) == post.number) return recno;
  }
  return held[static_cast<size_t>(post.occurrence) - 1];
}

}  // namespace

// Example: topic 1234, 21 Aug 2020, "21:30:00" gives "01234" + "20200821" + "21:30:00".
std::string dupKey(int64_t topicNo, const xbase::Date& date, std::string_view time) {
  std::string key = STRZERO(topicNo, 5);
  key += date.dtos();
  key += time;
  return key;
}

std::string dupKey(const Post& post) {
  return dupKey(post.topicNo, post.date, post.time.empty() ? std::string_view("00:00:00") : post.time);
}

std::vector<uint32_t> storedRecords(xbase::Table& table, const Post& post) {
  std::vector<uint32_t> held;
  const std::string key = dupKey(post);
  if (!table.seek(key)) return held;
  // The author is compared as the AUTHOR field stores it, so a name longer than the field still
  // matches its cut record.
  const std::string_view author = asStored(table, "AUTHOR", post.author);
  for (; !table.eof(); table.skip(1)) {
    // Records come in key order, so the walk stops at the first record whose key no longer starts
    // with the post's key.
    if (!recordKey(table).starts_with(key)) break;
    if (std::llround(table.getNumber("TOPICNO")) == post.topicNo && xbase::trimRight(table.view("AUTHOR")) == author)
      held.push_back(table.recNo());
  }
  return held;
}

bool topicNoFits(const xbase::Table& table, int64_t topicNo) {
  const int at = table.fieldIndex("TOPICNO");
  if (at < 0) return false;
  // With a TOPICNO width of 5, 99999 fits and 100000 (six digits) does not; a negative number
  // never fits.
  return topicNo >= 0 && std::to_string(topicNo).size() <= table.fields()[static_cast<size_t>(at)].length;
}

int64_t nextRunningNumber(std::string_view title) {
  StoreState& state = storeState();
  // Example: the titles "Topic", "Re: Topic", "Re: Topic" get 1, 2, 3, and a following "Other"
  // starts again at 1.
  if (title.starts_with("Re:") || contains(title, "- Page"))
    ++state.runningPostNo;
  else
    state.runningPostNo = 1;
  return state.runningPostNo;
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
  // Example: with file boxes at 100 and 300, the last image box at 150 and the last other box at
  // 320, p = 100 sets image. At p = 300 the image box lies before p, but the other box at 320 sets
  // attachment.
  for (; p != std::string_view::npos; p = findFrom(body, kFile, p + 1)) {
    if (lastImage != std::string_view::npos && lastImage >= p)
      flags.image = true;
    else if (lastOther != std::string_view::npos && lastOther >= p)
      flags.attachment = true;
  }
  return flags;
}

bool ForumStore::isStored(const Post& post) {
  xbase::Table* table = xbase::workAreas().byAlias(kAlias);
  // A missing FORUM work area counts as not stored.
  return table != nullptr && storedRecords(*table, post).size() >= static_cast<size_t>(post.occurrence);
}

void ForumStore::store(const Post& post) {
  const std::string_view time = post.time.empty() ? std::string_view("00:00:00") : std::string_view(post.time);
  const std::string code = codeText(post.codes);
  const bool debug = core::settings().LDEBUG;
  auto& areas = xbase::workAreas();
  xbase::Table* table = areas.byAlias(kAlias);
  // Without the FORUM work area nothing is stored.
  if (table == nullptr) return;
  // A number the field cannot hold would read back as another one.
  if (!topicNoFits(*table, post.topicNo)) {
    core::ONDUMMY({core::timeOfDay(), std::string("TOPICNO too narrow for"), static_cast<double>(post.topicNo)});
    return;
  }
  StoreState& state = storeState();

  const std::vector<uint32_t> held = storedRecords(*table, post);
  // At least `occurrence` matching records means this occurrence is stored: it is skipped, or
  // refreshed in place in renewal mode.
  if (held.size() >= static_cast<size_t>(post.occurrence)) {
    if (debug) core::ONDUMMY({core::timeOfDay(), std::string("found"), dupKey(post), post.renew});
    if (!post.renew) return;
    const uint32_t recno = renewalTarget(*table, held, post);
    table->goTo(recno);
    // Only a record the lock was granted for is written; when the lock fails the record stays as
    // it was.
    if (core::NET_LOCK(recno, kAlias)) {
      table->setString("TOPIC", post.title);
      table->setString("CODE", rtrimBlanks(code));
      table->setString("BODY", rtrimBlanks(post.body));
      table->commit();
      table->unlockRecord(recno);
    }
    if (debug)
      core::ONDUMMY({core::timeOfDay(), static_cast<double>(post.topicNo), static_cast<double>(post.number),
                     post.body, code});
    return;
  }

  // A failed append stores nothing.
  if (!core::NET_APPEND(kAlias)) return;
  table = areas.byAlias(kAlias);
  if (table == nullptr) return;
  writeNewPost(*table, post, time, code);
  table->commit();
  table->unlockRecord(table->recNo());

  const std::string_view trimmed = trimBoth(post.title);
  // The bar is left alone when the remembered title starts with this trimmed one (remembered
  // "Topic A", new "Topic"), or when the title names a page.
  if (!state.rememberedTitle.starts_with(trimmed) && !contains(post.title, "- Page")) {
    state.rememberedTitle = std::string(trimmed);
    core::SAYBARTEXT(post.author + " " + post.title);
  }
}

void DOENDMSG(std::string_view url, int64_t topicNo, std::string_view author, std::string_view body,
              const xbase::Date& date, std::string_view title, const std::vector<std::string>& codes,
              std::string_view time, bool renew) {
  // The post is always the first occurrence and takes its attachment flags from its body. Drawing
  // its number advances the shared running count even when the post turns out to be stored
  // already.
  Post post{std::string(url), topicNo, std::string(author), std::string(body), date, std::string(title), codes,
            std::string(time), renew, nextRunningNumber(title), 1, {}};
  ForumStore().store(post);
}

}  // namespace postkeep::fetch
