/*
 * Implements a compound index file of named tags on top of a page file, a node cache and B-trees.
 * Impl holds the directory header, whose tree maps each padded tag name to the offset of that
 * tag's header, and the loaded tags in header order. openFile reads the directory and the tags
 * through load, which can also check that every page is used exactly once. Changes go through the
 * node store and are written by flush: dirty nodes first, then tag headers, then the directory
 * with the free list head. Each tree operation runs inside guard, which puts the file path in
 * front of corruption errors, and a stamp in the directory page holds a record count and a stale
 * flag.
 */
#include "xbase/cdx_bag.h"

#include <algorithm>
#include <cstring>

#include "xbase/bytes.h"
#include "xbase/cdx_header.h"
#include "xbase/cdx_page.h"
#include "xbase/cdx_store.h"
#include "xbase/cdx_tree.h"
#include "xbase/error.h"

namespace postkeep::xbase {

using namespace cdx;  // NOLINT: the bag is the one user of its building blocks

namespace {

// Only ASCII a..z are folded, so tag names match regardless of case while every other byte stays
// as it is.
std::string upperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

// Tag names: one to ten letters, digits or underscores, not starting with a digit.
bool validTagName(std::string_view name) {
  // Called on names already upper-cased, so lower-case input passes while the all_of test itself
  // admits only upper-case letters.
  if (name.empty() || name.size() > kTagNameLength || (name[0] >= '0' && name[0] <= '9')) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Character keys pad with spaces and all other types with zero bytes; fullKey uses this to fill
// short keys.
uint8_t padOf(KeyType type) { return type == KeyType::Character ? ' ' : '\0'; }

}  // namespace

struct CdxBag::Impl {
  struct Tag {
    std::string name;
    TagHeader header;
    KeyExpr expr;
  };

  std::filesystem::path path;
  RecordLayout layout;
  bool read_only = false;
  PageFile file;
  NodeStore store{file};
  TagHeader dir;
  std::vector<Tag> tags;  // in header order, which is the order of creation
  // Scratch space for fullKey; the view it returns stays valid only until the next fullKey call.
  std::string key_buf;

  Tree dirTree() { return Tree(store, dir); }
  // No range check here; tagAt is the checked access.
  Tree tree(int tag) { return Tree(store, tags[static_cast<size_t>(tag)].header); }

  // Every message starts with the file path, which guard uses to tell reported errors from bare
  // ones.
  [[noreturn]] void fail(Error::Code code, const std::string& what) const {
    throw Error(code, path.string() + ": " + what);
  }

  void requireWritable() const {
    if (read_only) fail(Error::Code::Usage, "the index is open read-only");
  }

  // Negative and too-large numbers become usage errors instead of indexing out of range.
  Tag& tagAt(int tag) {
    if (tag < 0 || static_cast<size_t>(tag) >= tags.size())
      fail(Error::Code::Usage, "no index tag number " + std::to_string(tag));
    return tags[static_cast<size_t>(tag)];
  }

  // The key as stored: exactly the key length, padded with the pad byte.
  std::string_view fullKey(const Tag& t, std::string_view key) {
    const KeyFormat& f = t.header.format;
    // Example: for a tag of length 8, the key "ABC" becomes "ABC" plus five pad bytes, and a
    // 9-byte key is refused.
    if (key.size() > f.length)
      fail(Error::Code::Usage, "key of " + std::to_string(key.size()) + " bytes for tag " + t.name + " of " +
                                   std::to_string(f.length));
    // A key of exactly the right length is returned as it is, with no copy.
    if (key.size() == f.length) return key;
    key_buf.assign(key);
    key_buf.resize(f.length, static_cast<char>(f.pad));
    return key_buf;
  }

  bool unflushed() const {
    // True while a header or node change has not reached the file; changeCounter then relies on
    // the counter held in memory.
    if (dir.dirty || store.hasDirty()) return true;
    return std::any_of(tags.begin(), tags.end(), [](const Tag& t) { return t.header.dirty; });
  }

  void readHeader(uint32_t offset, TagHeader& h) {
    std::array<uint8_t, kHeaderSize> raw{};
    file.read(offset, raw.data(), raw.size());
    h = decodeHeader(offset, raw);
  }

  // Marks each page of a structure as used and fails on a misaligned offset, on a page beyond the
  // file or on a page already claimed, so overlaps and shared pages surface as corruption.
  void markUsed(std::vector<bool>& used, uint32_t offset, uint32_t pages, const char* what) {
    for (uint32_t p = 0; p < pages; ++p) {
      const size_t page = offset / kPageSize + p;
      if (offset % kPageSize != 0 || page >= used.size())
        fail(Error::Code::Corrupt, std::string(what) + " at offset " + std::to_string(offset) + " outside the file");
      if (used[page]) fail(Error::Code::Corrupt, std::string(what) + " at offset " + std::to_string(offset) +
                                                     " overlaps another structure");
      used[page] = true;
    }
  }

  // Reads the directory and every tag header; with `full_check` also walks
  // every tree and the free list.
  void load(bool full_check) {
    // Cleared first, so a reload after another process changed the file starts with nothing
    // cached.
    store.clear();
    tags.clear();
    file.refreshSize();
    // The file must hold at least the directory header and one node page.
    if (file.size() < kHeaderSize + kPageSize) fail(Error::Code::Corrupt, "index file too short");
    readHeader(0, dir);
    // Directory keys are tag names, padded with spaces.
    dir.format.pad = ' ';
    store.setFreeHead(dir.free_list);
    std::vector<bool> used(file.pageCount(), false);
    markUsed(used, 0, 2, "directory header");
    if (!file.contains(dir.root, kPageSize) || dir.root < kHeaderSize)
      fail(Error::Code::Corrupt, "directory root outside the file");
    if (full_check) {
      uint32_t steps = 0;
      // The step count stops a cycle in the free list, since more steps than there are pages can
      // only mean a loop.
      for (uint32_t off = store.freeHead(); off != kNone; off = store.nextFree(off)) {
        if (++steps > file.pageCount() || off < kHeaderSize) fail(Error::Code::Corrupt, "free page list is broken");
        markUsed(used, off, 1, "free page");
      }
      dirTree().check(used);
    }
    // Pairs of header offset and name, sorted by offset so that the tags are listed in header
    // order.
    std::vector<std::pair<uint32_t, std::string>> entries;
    dirTree().scan([&](std::string_view key, uint32_t recno) {
      std::string name(key);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
      entries.emplace_back(recno, upperAscii(name));
    });
    std::sort(entries.begin(), entries.end());
    for (const auto& [offset, name] : entries) {
      // The header must lie after the directory header and wholly inside the file.
      if (offset < kHeaderSize || !file.contains(offset, kHeaderSize))
        fail(Error::Code::Corrupt, "header of tag " + name + " outside the file");
      if (full_check) markUsed(used, offset, 2, "tag header");
      TagHeader h;
      readHeader(offset, h);
      // FOR conditions and descending order are refused as usage errors, so a file with such a tag
      // cannot be opened here at all.
      if ((h.options & kOptFor) || !h.for_expr.empty())
        fail(Error::Code::Usage, "tag " + name + " has a FOR condition, which is not supported");
      if (h.descending) fail(Error::Code::Usage, "tag " + name + " is descending, which is not supported");
      KeyExpr expr = KeyExpr::compile(h.key_expr, layout);
      // A stored key length that differs from what the compiled expression gives is treated as
      // damage.
      if (expr.keyLength() != h.format.length)
        fail(Error::Code::Corrupt, "tag " + name + " has key length " + std::to_string(h.format.length) +
                                       " but its expression gives " + std::to_string(expr.keyLength()));
      // The pad byte comes from the expression's type, not from the file.
      h.format.pad = padOf(expr.type());
      if (!file.contains(h.root, kPageSize) || h.root < kHeaderSize)
        fail(Error::Code::Corrupt, "root of tag " + name + " outside the file");
      tags.push_back(Tag{name, std::move(h), std::move(expr)});
      if (full_check) Tree(store, tags.back().header).check(used);
    }
  }

  void flush() {
    // A read-only bag writes nothing.
    if (read_only) return;
    // Nodes are written before the headers that point at them, and the directory, which holds the
    // free list head, is written last.
    store.writeDirty();
    for (Tag& t : tags) writeHeader(t.header);
    // The free list head is copied into the directory only when it has moved, so an unchanged
    // directory is not rewritten.
    if (dir.free_list != store.freeHead()) {
      dir.free_list = store.freeHead();
      dir.dirty = true;
    }
    writeHeader(dir);
  }

  // Counters, roots and the stamp live in the first page of a header; the
  // second (the expression pool) is written once.
  void writeHeader(TagHeader& h) {
    if (!h.dirty && !h.pool_dirty) return;
    encodeHeader(h);
    // Example: a header with only its counters changed writes one page, and one whose pool is
    // dirty writes the whole header.
    file.write(h.offset, h.raw.data(), h.pool_dirty ? kHeaderSize : kPageSize);
    h.dirty = h.pool_dirty = false;
  }

  // Runs a bag operation; damage found on the way is reported with the file's name.
  template <typename F>
  auto guard(F&& f) -> decltype(f()) {
    try {
      return f();
    } catch (const Error& e) {
      // Errors other than corruption, and corruption already prefixed with this path, pass through
      // unchanged; any other corruption error is thrown again with the path in front.
      if (e.code() != Error::Code::Corrupt || std::string_view(e.what()).starts_with(path.string())) throw;
      fail(Error::Code::Corrupt, e.what());
    }
  }

  // Runs f(tree, tag) for one tag with the cache trimmed and damage reported.
  template <typename F>
  auto withTree(int tag, F&& f) {
    Tag& t = tagAt(tag);
    return guard([&] {
      store.trim();
      Tree tr = tree(tag);
      return f(tr, t);
    });
  }

  // One pass of the scan fills one batch per tag: the keys are appended end to end in scan order,
  // with the record numbers in the same order.
  void collect(const RecordScan& scan, const std::vector<Tag*>& which, std::vector<KeyBatch>& batches) {
    batches.assign(which.size(), KeyBatch{});
    scan([&](uint32_t recno, const uint8_t* record) {
      for (size_t i = 0; i < which.size(); ++i) {
        batches[i].keys += which[i]->expr.eval(record);
        batches[i].recnos.push_back(recno);
      }
    });
  }
};

CdxBag::CdxBag() : impl_(std::make_unique<Impl>()) {}

CdxBag::~CdxBag() {
  try {
    // Errors from the final flush are swallowed here; calling close directly lets them reach the
    // caller.
    close();
  } catch (...) {  // NOLINT: a destructor must not throw; close() reports errors to callers who call it
  }
}

std::unique_ptr<CdxBag> CdxBag::create(const std::filesystem::path& path, const RecordLayout& layout) {
  std::unique_ptr<CdxBag> bag(new CdxBag());
  Impl& m = *bag->impl_;
  m.path = path;
  m.layout = layout;
  m.file.create(path);
  // The directory header gets two pages, keys of tag name length, the compact, compound and
  // structural options, and no expression.
  m.dir = makeHeader(m.file.grow(2), kTagNameLength, kOptCompact | kOptCompound | kOptStructural, "");
  m.dirTree().createEmpty();
  // Written at once, so the new file on disk already holds an empty bag.
  m.flush();
  return bag;
}

std::unique_ptr<CdxBag> CdxBag::openFile(const std::filesystem::path& path, const RecordLayout& layout,
                                         bool read_only, bool full_check) {
  std::unique_ptr<CdxBag> bag(new CdxBag());
  Impl& m = *bag->impl_;
  m.path = path;
  m.layout = layout;
  m.read_only = read_only;
  m.file.open(path, read_only);
  // load runs inside guard, so damage found while opening names the file.
  m.guard([&] { m.load(full_check); });
  return bag;
}

std::unique_ptr<CdxBag> CdxBag::open(const std::filesystem::path& path, const RecordLayout& layout,
                                     bool read_only, Check check) {
  std::unique_ptr<CdxBag> bag = openFile(path, layout, read_only, check == Check::Full);
  Impl& m = *bag->impl_;
  if (check == Check::Full) {
    m.store.clear();  // the check decoded every page; keep only what is used from now on
  } else {
    m.guard([&] {
      // Without a full check, each tag's tree is probed at both ends, so a broken root or edge
      // path fails the open instead of a later call.
      for (size_t i = 0; i < m.tags.size(); ++i) {
        m.tree(static_cast<int>(i)).first();
        m.tree(static_cast<int>(i)).last();
      }
    });
  }
  return bag;
}

void CdxBag::checkAll() {
  Impl& m = *impl_;
  // Pending changes are written first, so the check reads the same state that memory holds.
  m.flush();
  // The reload also replaces the directory and the tags with what the file holds.
  m.guard([&] { m.load(true); });
  m.store.clear();
}

std::vector<TagInfo> CdxBag::readTagDefinitions(const std::filesystem::path& path, const RecordLayout& layout) {
  // Opened read-only and without the full check; the temporary bag is closed when its unique_ptr
  // is destroyed.
  return openFile(path, layout, true, false)->tags();
}

const std::filesystem::path& CdxBag::path() const { return impl_->path; }

std::vector<TagInfo> CdxBag::tags() const {
  std::vector<TagInfo> out;
  for (const Impl::Tag& t : impl_->tags)
    out.push_back(TagInfo{t.name, t.header.key_expr, t.header.unique(), t.header.format.length});
  return out;
}

// Matches regardless of ASCII case; -1 when no tag has the name.
int CdxBag::tagIndex(std::string_view name) const {
  const std::string upper = upperAscii(name);
  for (size_t i = 0; i < impl_->tags.size(); ++i)
    if (impl_->tags[i].name == upper) return static_cast<int>(i);
  return -1;
}

const KeyExpr& CdxBag::expr(int tag) const { return impl_->tagAt(tag).expr; }

void CdxBag::addTag(std::string_view name, std::string_view expression, bool unique, const RecordScan& scan) {
  // The key length of 0 in TagInfo is not used, since addTags takes the length from the compiled
  // expression.
  addTags({TagInfo{std::string(name), std::string(expression), unique, 0}}, scan);
}

void CdxBag::addTags(const std::vector<TagInfo>& defs, const RecordScan& scan) {
  Impl& m = *impl_;
  m.requireWritable();
  // All definitions are validated and compiled before anything is written, so a bad name, a
  // duplicate name (within the list or against an existing tag) or a bad expression changes
  // nothing.
  std::vector<Impl::Tag> fresh;
  for (const TagInfo& def : defs) {
    const std::string upper = upperAscii(def.name);
    if (!validTagName(upper)) m.fail(Error::Code::Usage, "bad index tag name \"" + def.name + "\"");
    bool taken = tagIndex(upper) >= 0 ||
                 std::any_of(fresh.begin(), fresh.end(), [&](const Impl::Tag& t) { return t.name == upper; });
    if (taken) m.fail(Error::Code::Usage, "index tag " + upper + " exists already");
    KeyExpr expr = KeyExpr::compile(def.expression, m.layout);
    // Offset 0 for now; the real offset is set when the header's pages are grown.
    TagHeader header = makeHeader(0, expr.keyLength(),
                                  static_cast<uint8_t>(kOptCompact | kOptCompound | (def.unique ? kOptUnique : 0)),
                                  def.expression);
    header.format.pad = padOf(expr.type());
    fresh.push_back(Impl::Tag{upper, std::move(header), std::move(expr)});
  }
  m.guard([&] {
    m.store.trim();
    // The keys first: a scan that fails leaves the bag as it was.
    std::vector<Impl::Tag*> which;
    for (Impl::Tag& t : fresh) which.push_back(&t);
    std::vector<KeyBatch> batches;
    m.collect(scan, which, batches);
    for (size_t i = 0; i < fresh.size(); ++i) {
      Impl::Tag& t = fresh[i];
      // Headers go to the end of the file, so header order is creation order.
      t.header.offset = m.file.grow(2);
      // Each batch is released as soon as its tree is built.
      Tree(m.store, t.header).build(batches[i]);
      batches[i] = KeyBatch{};
      std::string key = t.name;
      key.resize(kTagNameLength, ' ');
      // The directory key is the upper-case name padded with spaces to the tag name length, and
      // its value is the header offset.
      m.dirTree().insert(key, t.header.offset);
      m.dir.touch();
      // Tags are added one at a time, so an error while building a later tag leaves the earlier
      // tags of this call in the bag.
      m.tags.push_back(std::move(t));
    }
  });
}

std::filesystem::path CdxBag::buildPath(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  // Example: posts.cdx becomes posts.cdx.tmp.
  temp += ".tmp";
  return temp;
}

void CdxBag::build(const std::filesystem::path& path, const RecordLayout& layout, const std::vector<TagInfo>& tags,
                   const RecordScan& scan, uint32_t record_count, bool dirty) {
  // The bag is built under the temporary name and renamed to path only when it is complete, so a
  // failure does not touch the file at path.
  const std::filesystem::path temp = buildPath(path);
  try {
    std::unique_ptr<CdxBag> bag = create(temp, layout);
    bag->addTags(tags, scan);
    bag->setStamp(record_count, dirty);
    bag->flush();
    // Synced before the rename, so the file under the final name has its contents written out.
    bag->impl_->file.sync();
    bag->close();
    renameFile(temp, path);
  } catch (...) {
    try {
      // Removing the partial file is best effort; the original error is the one that propagates.
      removeFile(temp);
    } catch (const Error&) {
      // Left behind: the next build truncates it.
    }
    throw;
  }
}

void CdxBag::insert(int tag, std::string_view key, uint32_t recno) {
  Impl& m = *impl_;
  m.requireWritable();
  m.withTree(tag, [&](Tree& tree, Impl::Tag& t) {
    // The directory is touched only when the tree reports true.
    if (tree.insert(m.fullKey(t, key), recno)) m.dir.touch();
  });
}

void CdxBag::remove(int tag, std::string_view key, uint32_t recno) {
  Impl& m = *impl_;
  m.requireWritable();
  m.withTree(tag, [&](Tree& tree, Impl::Tag& t) {
    if (tree.remove(m.fullKey(t, key), recno)) m.dir.touch();
  });
}

std::optional<IndexEntry> CdxBag::first(int tag) {
  return impl_->withTree(tag, [](Tree& tree, Impl::Tag&) { return tree.first(); });
}

std::optional<IndexEntry> CdxBag::last(int tag) {
  return impl_->withTree(tag, [](Tree& tree, Impl::Tag&) { return tree.last(); });
}

std::optional<IndexEntry> CdxBag::seek(int tag, std::string_view key) {
  // seek passes the key without padding, unlike next and prev.
  return impl_->withTree(tag, [&](Tree& tree, Impl::Tag&) { return tree.seek(key); });
}

std::optional<IndexEntry> CdxBag::next(int tag, const IndexEntry& at) {
  Impl& m = *impl_;
  // The entry's key is padded to full length first, so a caller's trimmed key still finds its
  // place.
  return m.withTree(tag, [&](Tree& tree, Impl::Tag& t) { return tree.next(m.fullKey(t, at.key), at.recno); });
}

std::optional<IndexEntry> CdxBag::prev(int tag, const IndexEntry& at) {
  Impl& m = *impl_;
  return m.withTree(tag, [&](Tree& tree, Impl::Tag& t) { return tree.prev(m.fullKey(t, at.key), at.recno); });
}

size_t CdxBag::walk(int tag, const std::optional<IndexEntry>& from, bool inclusive, bool forward, size_t max,
                    std::vector<uint32_t>& out, IndexEntry& last) {
  Impl& m = *impl_;
  return m.withTree(tag, [&](Tree& tree, Impl::Tag& t) {
    // With no starting entry, a null key and record number 0 are passed to the tree.
    if (!from) return tree.walk(nullptr, 0, inclusive, forward, max, out, last);
    return tree.walk(m.fullKey(t, from->key).data(), from->recno, inclusive, forward, max, out, last);
  });
}

void CdxBag::scan(int tag, const std::function<void(const IndexEntry&)>& visit) {
  impl_->withTree(tag, [&](Tree& tree, Impl::Tag&) {
    // One IndexEntry is reused for every visit, so visit must copy it to keep it.
    IndexEntry e;
    tree.scan([&](std::string_view key, uint32_t recno) {
      e.key.assign(key);
      e.recno = recno;
      visit(e);
    });
  });
}

namespace {

CdxBag::Stamp stampOf(const uint8_t* p) {
  CdxBag::Stamp s;
  // The count and flag are read only when the four magic bytes are present; otherwise they keep
  // their default values.
  s.present = std::memcmp(p + kHdrStamp, kStampMagic, 4) == 0;
  if (s.present) {
    s.record_count = getLe32(p + kHdrStampCount);
    s.dirty = (p[kHdrStampFlags] & 1) != 0;
  }
  return s;
}

}  // namespace

CdxBag::Stamp CdxBag::readStamp(const std::filesystem::path& path) {
  // Reads only the first page of the file, without loading the bag or its tags.
  PageFile file;
  file.open(path, true);
  uint8_t page[kPageSize];
  try {
    file.read(0, page, sizeof page);
  } catch (const Error& e) {
    // Read errors become corruption errors that name the file, for example for a file shorter than
    // one page.
    throw Error(Error::Code::Corrupt, path.string() + ": " + e.what());
  }
  return stampOf(page);
}

CdxBag::Stamp CdxBag::stamp() const {
  // The stamp as held in memory, including a setStamp that has not been flushed yet.
  return stampOf(impl_->dir.raw.data());
}

void CdxBag::setStamp(uint32_t record_count, bool dirty) {
  Impl& m = *impl_;
  m.requireWritable();
  uint8_t* p = m.dir.raw.data();
  std::memcpy(p + kHdrStamp, kStampMagic, 4);
  putLe32(p + kHdrStampCount, record_count);
  p[kHdrStampFlags] = dirty ? 1 : 0;
  // Written with the next flush, not now.
  m.dir.dirty = true;
}

void CdxBag::markStale() {
  Impl& m = *impl_;
  m.requireWritable();
  uint8_t* p = m.dir.raw.data();
  // Without an earlier stamp, a new one is made with a record count of 0.
  if (std::memcmp(p + kHdrStamp, kStampMagic, 4) != 0) {
    std::memcpy(p + kHdrStamp, kStampMagic, 4);
    putLe32(p + kHdrStampCount, 0);
  }
  p[kHdrStampFlags] |= 1;
  // Only the stamp bytes, from the magic through the flags byte, are written, straight away and
  // without flushing any other change.
  m.file.write(m.dir.offset + kHdrStamp, p + kHdrStamp, kHdrStampFlags + 1 - kHdrStamp);
}

uint32_t CdxBag::changeCounter() {
  Impl& m = *impl_;
  // While changes are unflushed, or no file is open, the counter in memory is the current one.
  if (!m.file.isOpen() || m.unflushed()) return m.dir.counter;
  return m.guard([&] {
    uint8_t raw[4];
    // Only the four counter bytes of the directory are read on each call.
    m.file.read(kHdrCounter, raw, 4);
    const uint32_t on_disk = getLe32(raw);
    if (on_disk != m.dir.counter) m.load(false);  // another process changed the bag
    return m.dir.counter;
  });
}

void CdxBag::flush() {
  Impl& m = *impl_;
  if (m.file.isOpen()) m.flush();
}

void CdxBag::close() {
  Impl& m = *impl_;
  if (!m.file.isOpen()) return;
  try {
    m.flush();
  } catch (...) {
    discard();  // the file is released all the same; what was not written is lost
    throw;
  }
  m.store.clear();
  m.file.close();
}

void CdxBag::discard() {
  Impl& m = *impl_;
  // Drops the cached nodes and closes the file without writing anything still pending.
  m.store.clear();
  m.file.close();
}

}  // namespace postkeep::xbase
