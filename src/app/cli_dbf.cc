// postkeep-cli dbf: look into and maintain the dBASE tables.
//
//   dbf info FILE                         structure, record count, index tags
//   dbf dump FILE [--tag NAME] [--deleted] one JSON object per record
//   dbf append FILE                       JSON objects from standard input
//   dbf check FILE                        checks the header, the record count
//                                         against the file, every memo
//                                         reference, and every tag
//   dbf reindex FILE                      repairs: restores a damaged record
//                                         count from the file, builds the bag
//                                         anew
//
// info, dump and check open every file for reading only and write nothing.
//
// The JSON of dump and append is lossless: a byte that is not part of valid
// UTF-8 is written as the lone surrogate \udcXX (XX the byte, 80 to FF), the
// way Python's "surrogateescape" error handler does, and read back to that
// byte. Record objects carry "_recno" and "_deleted", then every field: C
// without trailing blanks, N as a number (a blank one as 0, null when the stored
// text is no number), D as "YYYYMMDD"
// or "", M as its text, L as true, false or null.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.h"
#include "core/schemas.h"
#include "core/text_encoding.h"
#include "xbase/cdx_bag.h"
#include "xbase/dbf_format.h"
#include "xbase/table.h"
#include "xbase/text.h"

namespace postkeep::app {
namespace {

using xbase::FieldDef;
using xbase::OpenMode;
using xbase::Table;

// --- JSON strings ---------------------------------------------------------

void appendJsonString(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = core::utf8SequenceLength(text, i);
    if (n == 0) {
      out += "\\udc";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
      continue;
    }
    if (n > 1) {
      out.append(text.substr(i, n));
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\b') {
      out += "\\b";
    } else if (c == '\f') {
      out += "\\f";
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    i += n;
  }
  out += '"';
}

// One value of a flat JSON object as append reads it.
struct JsonValue {
  enum class Kind { String, Number, True, False, Null } kind = Kind::Null;
  std::string text;  // the string's bytes, or the number as written
};

// A reader for one flat JSON object per line: string, number, true, false
// and null values. Strings may hold \udcXX escapes for raw bytes.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : s_(line) {}

  std::vector<std::pair<std::string, JsonValue>> object() {
    std::vector<std::pair<std::string, JsonValue>> members;
    space();
    expect('{');
    space();
    if (peek() == '}') {
      ++i_;
    } else {
      for (;;) {
        space();
        std::string key = string();
        space();
        expect(':');
        space();
        members.emplace_back(std::move(key), value());
        space();
        if (peek() == ',') {
          ++i_;
          continue;
        }
        expect('}');
        break;
      }
    }
    space();
    if (i_ != s_.size()) fail("text after the object");
    return members;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw CommandError(what + " at column " + std::to_string(i_ + 1));
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\r' || s_[i_] == '\n')) ++i_;
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++i_;
  }
  bool word(std::string_view w) {
    if (s_.substr(i_, w.size()) != w) return false;
    i_ += w.size();
    return true;
  }

  JsonValue value() {
    JsonValue v;
    char c = peek();
    if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = string();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = i_;
      while (i_ < s_.size() && std::string_view("+-.eE0123456789").find(s_[i_]) != std::string_view::npos) ++i_;
      v.kind = JsonValue::Kind::Number;
      v.text = std::string(s_.substr(start, i_ - start));
    } else if (word("true")) {
      v.kind = JsonValue::Kind::True;
    } else if (word("false")) {
      v.kind = JsonValue::Kind::False;
    } else if (word("null")) {
      v.kind = JsonValue::Kind::Null;
    } else {
      fail("expected a string, number, true, false or null");
    }
    return v;
  }

  unsigned hex4() {
    if (i_ + 4 > s_.size()) fail("short \\u escape");
    unsigned v = 0;
    auto [p, ec] = std::from_chars(s_.data() + i_, s_.data() + i_ + 4, v, 16);
    if (ec != std::errc() || p != s_.data() + i_ + 4) fail("bad \\u escape");
    i_ += 4;
    return v;
  }

  std::string string() {
    expect('"');
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) fail("unterminated string");
      char c = s_[i_++];
      if (c == '"') return out;
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) fail("unterminated escape");
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          unsigned cp = hex4();
          if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00);  // an escaped raw byte
          } else if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!word("\\u")) fail("high surrogate without its low half");
            unsigned lo = hex4();
            if (lo < 0xDC00 || lo > 0xDFFF) fail("high surrogate without its low half");
            core::appendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            fail("lone low surrogate that stands for no byte");
          } else {
            core::appendUtf8(out, cp);
          }
          break;
        }
        default: fail(std::string("unknown escape \\") + e);
      }
    }
  }

  std::string_view s_;
  size_t i_ = 0;
};

// --- commands -------------------------------------------------------------

std::string fileArg(Context& ctx) {
  std::vector<std::string> rest = ctx.args.positional();
  if (rest.size() != 1) throw UsageError("give one table file");
  return rest[0];
}

// Blank-padded column for the plain-text listing.
std::string column(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

std::string hexByte(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v & 0xFF);
  return b;
}

// What the read-only commands open: every file for reading, nothing ever
// written (no bag rebuilt, none marked), a damaged bag left unattached.
xbase::OpenOptions readOnly(bool whole_index = false) {
  xbase::OpenOptions options;
  options.read_only = true;
  options.rebuild_stale_index = false;
  options.check_whole_index = whole_index;
  return options;
}

int info(Context& ctx) {
  std::string file = fileArg(ctx);
  auto t = Table::open(file, OpenMode::Shared, {}, readOnly());
  std::ostream& out = ctx.out;
  uint8_t v = t->versionByte();
  uint8_t flags = t->tableFlags();
  out << "table: " << file << "\n";
  const char* kind = v == xbase::dbf::kVersionMemo          ? "FoxPro 2.x with memo"
                     : v == xbase::dbf::kVersionDbase3Memo  ? "dBASE III with memo"
                     : v == xbase::dbf::kVersionDbase4Memo  ? "dBASE IV with memo"
                     : v == 0x30 || v == 0x31 || v == 0x32 ? "Visual FoxPro"
                                                            : "no memo";
  out << "type: " << hexByte(v) << " (" << kind << ")\n";
  out << "last update: " << t->lastUpdate().dtos() << "\n";
  out << "flags: " << hexByte(flags);
  std::vector<std::string> names;
  if (flags & xbase::dbf::kFlagStructuralCdx) names.push_back("structural index");
  if (flags & xbase::dbf::kFlagMemo) names.push_back("memo");
  for (size_t i = 0; i < names.size(); ++i) out << (i ? ", " : " (") << names[i] << (i + 1 == names.size() ? ")" : "");
  out << "\n";
  out << "records: " << t->recCount() << "\n";
  if (!t->countProblem().empty()) out << "damaged: " << t->countProblem() << "\n";
  out << "fields: " << t->fields().size() << "\n";
  for (const FieldDef& f : t->fields())
    out << "  " << column(f.name, 10) << " " << f.type << " " << static_cast<int>(f.length) << " "
        << static_cast<int>(f.decimals) << "\n";
  if (t->hasBag()) {
    std::vector<xbase::TagInfo> tags = t->tags();
    out << "index: " << t->bagPath().filename().string() << " (" << tags.size() << " tags"
        << (t->bagStale() ? ", stale" : "") << ")\n";
    for (const auto& tag : tags)
      out << "  " << column(tag.name, 10) << " " << tag.expression << (tag.unique ? "  unique" : "") << "\n";
  } else if (!t->bagProblem().empty()) {
    out << "index: damaged: " << t->bagProblem() << "\n";
  } else {
    out << "index: none\n";
  }
  return 0;
}

// A blank number reads as 0, as xBase reads it; stored text that is no
// number (the asterisks of an overflow) is null.
void appendNumber(std::string& line, std::string_view stored, int decimals) {
  double v = 0;
  const bool blank = stored.find_first_not_of(' ') == std::string_view::npos;
  if (!blank && !xbase::dbf::parseNumber(stored, v)) {
    line += "null";
    return;
  }
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  line += buf;
}

// Restores the hide-deleted switch when a command ends.
class HideDeletedScope {
 public:
  explicit HideDeletedScope(bool hide) : saved_(xbase::hideDeleted()) { xbase::setHideDeleted(hide); }
  ~HideDeletedScope() { xbase::setHideDeleted(saved_); }
  HideDeletedScope(const HideDeletedScope&) = delete;
  HideDeletedScope& operator=(const HideDeletedScope&) = delete;

 private:
  bool saved_;
};

// The order of a tag computed from the records (for a bag that is stale or
// damaged, which dump reads but never rebuilds): record numbers by key, the
// first record of each key only for a unique tag.
std::vector<uint32_t> orderFromRecords(Table& t, const xbase::TagInfo& tag) {
  std::vector<std::pair<std::string, uint32_t>> keys;
  keys.reserve(t.recCount());
  for (uint32_t r = 1; r <= t.recCount(); ++r) {
    t.goTo(r);
    keys.emplace_back(t.evalKey(tag.expression), r);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<uint32_t> order;
  for (size_t i = 0; i < keys.size(); ++i)
    if (!tag.unique || i == 0 || keys[i].first != keys[i - 1].first) order.push_back(keys[i].second);
  return order;
}

// The tag's definition from the bag, attached or not.
xbase::TagInfo tagDefinition(Table& t, const std::string& name) {
  std::vector<xbase::TagInfo> defs = t.tags();
  if (!t.hasBag()) {
    std::filesystem::path cdx = xbase::structuralBagPath(t.path());
    try {
      defs = xbase::CdxBag::readTagDefinitions(cdx, xbase::RecordLayout::fromFields(t.fields()));
    } catch (const xbase::Error& e) {
      throw CommandError("cannot order by " + name + ": " + e.what());
    }
  }
  for (const xbase::TagInfo& def : defs)
    if (xbase::equalsNoCase(def.name, name)) return def;
  throw CommandError(t.alias() + ": no index tag " + name);
}

int dump(Context& ctx) {
  std::optional<std::string> tag = ctx.args.option("--tag");
  bool with_deleted = ctx.args.flag("--deleted");
  std::string file = fileArg(ctx);
  HideDeletedScope scope(!with_deleted);
  auto t = Table::open(file, OpenMode::Shared, {}, readOnly());
  // A bag that matches the table gives the order; else it is computed from
  // the records (nothing is rebuilt: dump writes no file).
  std::optional<std::vector<uint32_t>> computed;
  if (tag && t->hasBag()) {
    t->setOrder(*tag);
  } else if (tag) {
    computed = orderFromRecords(*t, tagDefinition(*t, *tag));
    ctx.err << "note: " << (t->bagStale() ? "the index bag is stale" : "the index bag cannot be used")
            << "; the order of " << *tag << " is computed from the records\n";
  }
  size_t at = 0;
  auto first = [&] {
    if (!computed) return t->goTop();
    at = 0;
    t->goTo(at < computed->size() ? (*computed)[at] : 0);
  };
  auto next = [&] {
    if (!computed) return t->skip(1);
    ++at;
    t->goTo(at < computed->size() ? (*computed)[at] : 0);
  };
  const std::vector<FieldDef>& fields = t->fields();
  std::string line;
  uint64_t bad_memos = 0;
  for (first(); !t->eof(); next()) {
    if (t->deleted() && !with_deleted) continue;
    line = "{\"_recno\":" + std::to_string(t->recNo()) + ",\"_deleted\":" + (t->deleted() ? "true" : "false");
    for (const FieldDef& f : fields) {
      line += ',';
      appendJsonString(line, f.name);
      line += ':';
      switch (f.type) {
        case 'N': appendNumber(line, t->getRaw(f.name), f.decimals); break;
        case 'L': {
          std::string l = t->getRaw(f.name);
          line += l == "T" ? "true" : l == "F" ? "false" : "null";
          break;
        }
        case 'M': {
          // A damaged memo is reported and the dump goes on.
          try {
            appendJsonString(line, t->getRaw(f.name));
          } catch (const xbase::Error& e) {
            if (e.code() != xbase::Error::Code::Corrupt) throw;
            line += "null";
            ctx.err << "record " << t->recNo() << " field " << f.name << ": " << e.what() << "\n";
            ++bad_memos;
          }
          break;
        }
        default: appendJsonString(line, t->getString(f.name)); break;
      }
    }
    line += "}\n";
    ctx.out << line;
  }
  if (bad_memos > 0) {
    ctx.err << bad_memos << " memo" << (bad_memos > 1 ? "s" : "") << " could not be read\n";
    return 1;
  }
  return 0;
}

int append(Context& ctx, std::istream& in) {
  std::string file = fileArg(ctx);
  auto t = Table::open(file, OpenMode::Shared);
  std::string line;
  uint64_t line_no = 0, appended = 0;
  struct Assignment {
    const FieldDef* field;
    JsonValue value;
  };
  while (std::getline(in, line)) {
    ++line_no;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    std::vector<Assignment> assignments;
    bool deleted = false;
    try {
      for (auto& [name, value] : LineReader(line).object()) {
        if (name == "_recno") continue;
        if (name == "_deleted") {
          if (value.kind != JsonValue::Kind::True && value.kind != JsonValue::Kind::False)
            throw CommandError("_deleted must be true or false");
          deleted = value.kind == JsonValue::Kind::True;
          continue;
        }
        int i = t->fieldIndex(name);
        if (i < 0) throw CommandError("no field " + name);
        const FieldDef& f = t->fields()[static_cast<size_t>(i)];
        bool text_like = value.kind == JsonValue::Kind::String || value.kind == JsonValue::Kind::Number ||
                         value.kind == JsonValue::Kind::Null;
        if (!text_like || f.type == 'L') throw CommandError("field " + f.name + " cannot take this value");
        double number = 0;
        if (f.type == 'N' && value.kind != JsonValue::Kind::Null &&
            !xbase::dbf::parseNumber(value.text, number) && !value.text.empty())
          throw CommandError("field " + f.name + ": '" + value.text + "' is not a number");
        if (f.type == 'D' && !value.text.empty() && xbase::Date::fromDtos(value.text).empty())
          throw CommandError("field " + f.name + ": '" + value.text + "' is not a date YYYYMMDD");
        assignments.push_back(Assignment{&f, std::move(value)});
      }
    } catch (const CommandError& e) {
      throw CommandError("line " + std::to_string(line_no) + ": " + e.what() + " (" + std::to_string(appended) +
                         " records appended)");
    }
    if (!t->appendBlank()) throw CommandError("the table's append lock is held by another process");
    for (const Assignment& a : assignments) t->setString(a.field->name, a.value.text);
    if (deleted) t->deleteRecord();
    t->commit();
    ++appended;
  }
  t->close();
  ctx.out << "appended " << appended << " records\n";
  return 0;
}

int check(Context& ctx) {
  std::string file = fileArg(ctx);
  // The whole bag walked, even when its stamp says that it matches.
  auto t = Table::open(file, OpenMode::Shared, {}, readOnly(true));
  bool sound = true;
  if (!t->countProblem().empty()) {
    ctx.out << t->countProblem() << "\n";
    sound = false;
  } else if (t->recordsInFile() > t->recCount()) {
    ctx.out << "note: one record past the count (an append that did not finish); the next append writes over it\n";
  }
  std::vector<std::string> memos = t->checkMemos();
  constexpr size_t kMaxLines = 20;
  for (size_t i = 0; i < memos.size() && i < kMaxLines; ++i) ctx.out << memos[i] << "\n";
  if (memos.size() > kMaxLines) ctx.out << memos.size() - kMaxLines << " more memo faults\n";
  if (!memos.empty()) sound = false;
  const std::string bag_name = xbase::structuralBagPath(file).filename().string();
  std::vector<xbase::TagInfo> known = core::knownTags(file);
  if (!t->bagProblem().empty()) {
    ctx.out << t->bagProblem() << "\n" << bag_name << " is damaged; dbf reindex builds it anew\n";
    return 1;
  }
  if (t->bagStale()) {
    // A writer did not finish: nothing reads the bag before the next open
    // rebuilds it from the records, so there is nothing to compare.
    ctx.out << "note: " << bag_name << " is marked stale (a writer did not finish); the next open or dbf reindex "
            << "rebuilds it from the records\n";
    if (!sound) return 1;
    ctx.out << t->recCount() << " records\n";
    return 0;
  }
  if (!t->hasBag()) {
    ctx.out << file << ": no index bag" << (known.empty() ? "" : "; dbf reindex builds it") << "\n";
    return known.empty() && sound ? 0 : 1;
  }
  std::vector<std::string> missing;
  for (const xbase::TagInfo& tag : known) {
    bool present = false;
    for (const xbase::TagInfo& have : t->tags()) present = present || have.name == tag.name;
    if (!present) missing.push_back(tag.name);
  }
  if (!missing.empty()) {
    ctx.out << bag_name << " lacks the tag" << (missing.size() > 1 ? "s" : "");
    for (const std::string& name : missing) ctx.out << " " << name;
    ctx.out << " of the post table; dbf reindex adds them\n";
    sound = false;
  }
  std::vector<std::string> diffs = t->checkIndex();
  for (const std::string& d : diffs) ctx.out << d << "\n";
  if (!diffs.empty()) {
    ctx.out << t->bagPath().filename().string() << " does not match " << file << "\n";
    sound = false;
  }
  if (!sound) return 1;
  ctx.out << t->tags().size() << " tags match " << t->recCount() << " records\n";
  return 0;
}

// Builds the bag anew from its tag definitions, or from the tags the program
// knows for its own tables when the definitions cannot be read, the bag is
// missing or lacks some of them.
int reindex(Context& ctx) {
  std::string file = fileArg(ctx);
  // The file length tells the truth about the records: a damaged count is
  // restored first, once the records past it are confirmed.
  auto [old_count, new_count] = Table::restoreRecordCount(file);
  if (new_count != old_count)
    ctx.out << "record count restored from " << old_count << " to " << new_count << "\n";
  xbase::OpenOptions options;
  options.attach_index = false;  // whatever state the bag is in, it is built anew
  options.rebuild_stale_index = false;
  auto t = Table::open(file, OpenMode::Exclusive, {}, options);
  const std::filesystem::path cdx = xbase::structuralBagPath(file);
  std::vector<xbase::TagInfo> defs;
  std::string unreadable;
  std::error_code ec;
  if (std::filesystem::exists(cdx, ec)) {
    try {
      defs = xbase::CdxBag::readTagDefinitions(cdx, xbase::RecordLayout::fromFields(t->fields()));
    } catch (const xbase::Error& e) {
      unreadable = e.what();
    }
  } else {
    unreadable = "no index bag";
  }
  if (!core::knownTags(file).empty()) defs = core::withForumTags(defs);
  if (defs.empty()) {
    if (!unreadable.empty()) throw CommandError(file + ": " + unreadable + ", and no tags are known for this table");
    throw CommandError(cdx.filename().string() + " holds no tags to rebuild");
  }
  if (!unreadable.empty()) ctx.out << "note: " << unreadable << "; the tags of the post table are built\n";
  t->rebuildIndex(defs);
  ctx.out << t->tags().size() << " tags rebuilt from " << t->recCount() << " records\n";
  // Memo damage is not repaired here (the texts are gone): saying done would
  // hide it.
  const size_t bad_memos = t->checkMemos().size();
  t->close();
  if (bad_memos == 0) return 0;
  ctx.err << file << ": " << bad_memos
          << " memo references are damaged and stay so; dbf check names them, dbf dump reads past them\n";
  return 1;
}

int dbfCommand(Context& ctx) {
  std::vector<std::string>& raw = ctx.args.raw();
  if (raw.empty()) throw UsageError("give a sub-command: info, dump, append, check or reindex");
  std::string sub = raw.front();
  raw.erase(raw.begin());
  if (sub == "info") return info(ctx);
  if (sub == "dump") return dump(ctx);
  if (sub == "append") return append(ctx, std::cin);
  if (sub == "check") return check(ctx);
  if (sub == "reindex") return reindex(ctx);
  throw UsageError("unknown sub-command " + sub);
}

POSTKEEP_CLI_COMMAND("dbf", "dbf info|dump|append|check|reindex FILE  (dump: [--tag NAME] [--deleted]; append: JSON lines on stdin)",
                     dbfCommand);

}  // namespace
}  // namespace postkeep::app
