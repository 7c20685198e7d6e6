/*
 * Caches decoded nodes in a vector indexed by page number, so a page has at most one live Node,
 * and references from get() and create() stay valid until release(), trim() or clear() removes
 * them. markDirty() queues offsets; release() pushes a page onto an in-memory free list
 * (pending_free_) that writeDirty() later writes out as zeroed pages holding the next link.
 * takeFree() and nextFree() consult that pending map before reading the file, so pages freed this
 * session can be reused before they are written.
 */
#include "xbase/cdx_store.h"

#include <algorithm>
#include <cstring>

#include "xbase/bytes.h"
#include "xbase/cdx_interior.h"
#include "xbase/cdx_leaf.h"

namespace postkeep::xbase::cdx {

namespace {
// trim() does nothing until more than this many nodes are cached.
constexpr size_t kMaxCachedNodes = 1024;
}

void NodeStore::put(std::unique_ptr<Node> node) {
  const size_t page = node->offset / kPageSize;
  // Grows by at least half again, so adding pages in ascending order does not reallocate on every
  // new page.
  if (page >= nodes_.size()) nodes_.resize(std::max<size_t>(page + 1, nodes_.size() * 3 / 2));
  // cached_ counts occupied slots, so replacing a node already held leaves it unchanged.
  if (!nodes_[page]) ++cached_;
  nodes_[page] = std::move(node);
}

void NodeStore::drop(uint32_t offset) {
  const size_t page = offset / kPageSize;
  if (page < nodes_.size() && nodes_[page]) {
    nodes_[page].reset();
    --cached_;
  }
}

void NodeStore::decode(uint32_t offset, const KeyFormat& format, Node& node) {
  // The header area, ranges past the logical end and pages freed this session are all rejected
  // before any read.
  if (offset < kHeaderSize || !file_.contains(offset, kPageSize) || pending_free_.count(offset))
    throwCorruptPage(offset, "node pointer outside the index file");
  uint8_t page[kPageSize];
  file_.read(offset, page, kPageSize);
  node.offset = offset;
  node.format = format;
  if (getLe16(page + kNodeAttr) & kAttrLeaf)
    decodeLeaf(page, node);
  else
    decodeInterior(page, node);
}

Node& NodeStore::get(uint32_t offset, const KeyFormat& format) {
  // An unaligned offset skips the cache lookup, since find() would round it to a page, and
  // decode() then rejects it.
  if (offset % kPageSize == 0) {
    if (Node* hit = find(offset)) {
      // One page decoded under two key formats means two tags point at it.
      if (hit->format != format) throwCorruptPage(offset, "page used by two tags");
      return *hit;
    }
  }
  auto node = std::make_unique<Node>();
  decode(offset, format, *node);
  Node& ref = *node;
  put(std::move(node));
  return ref;
}

const Node& NodeStore::peek(uint32_t offset, const KeyFormat& format, Node& scratch) {
  if (offset % kPageSize == 0) {
    if (const Node* hit = find(offset)) {
      if (hit->format != format) throwCorruptPage(offset, "page used by two tags");
      return *hit;
    }
  }
  // Nothing is cached here, so the result is only valid until scratch is reused or the cached node
  // changes.
  decode(offset, format, scratch);
  return scratch;
}

uint32_t NodeStore::nextFree(uint32_t offset) {
  auto pending = pending_free_.find(offset);
  // A page freed this session keeps its link only in memory until writeDirty().
  if (pending != pending_free_.end()) return pending->second;
  uint8_t raw[4];
  file_.read(offset, raw, 4);
  const uint32_t next = getLe32(raw);
  if (next != kNone && (next < kHeaderSize || !file_.contains(next, kPageSize)))
    throwCorruptPage(offset, "free list points outside the index file");
  return next;
}

uint32_t NodeStore::takeFree() {
  const uint32_t offset = free_head_;
  auto pending = pending_free_.find(offset);
  if (pending != pending_free_.end()) {
    free_head_ = pending->second;
    pending_free_.erase(pending);
    return offset;
  }
  // A page freed before this session: it must look free (zero after the
  // link), or a damaged list would hand out a page still in use.
  uint8_t page[kPageSize];
  // A page that still has a cached node cannot be free.
  if (offset < kHeaderSize || offset % kPageSize != 0 || find(offset))
    throwCorruptPage(offset, "page on the free list is in use");
  file_.read(offset, page, kPageSize);
  // This zero test matches what writeDirty() writes for a freed page: a 4-byte link and zeros
  // after it.
  if (std::any_of(page + 4, page + kPageSize, [](uint8_t b) { return b != 0; }))
    throwCorruptPage(offset, "page on the free list is in use");
  free_head_ = nextFree(offset);
  return offset;
}

Node& NodeStore::create(uint16_t attr, const KeyFormat& format) {
  const uint32_t offset = free_head_ != kNone ? takeFree() : file_.grow(1);
  auto node = std::make_unique<Node>();
  node->offset = offset;
  node->format = format;
  node->attr = attr;
  Node& ref = *node;
  put(std::move(node));
  markDirty(ref);
  return ref;
}

void NodeStore::release(Node& node) {
  const uint32_t offset = node.offset;
  // The freed page links to the old head, making it the new head (a LIFO list).
  pending_free_[offset] = free_head_;
  free_head_ = offset;
  // Destroys the Node, so any reference to it is dangling afterwards.
  drop(offset);
}

void NodeStore::writeDirty() {
  std::vector<uint32_t> offsets;
  offsets.reserve(dirty_.size() + pending_free_.size());
  for (uint32_t off : dirty_) {
    // Offsets queued for nodes since released, or already written, are skipped; a released page is
    // written below as free instead.
    const Node* n = find(off);
    if (n && n->dirty) offsets.push_back(off);
  }
  for (const auto& [off, next] : pending_free_) offsets.push_back(off);
  std::sort(offsets.begin(), offsets.end());
  // A page reused by create() can appear both as dirty and, before reuse, as freed; after
  // takeFree() erases it from pending_free_ only the node form remains, and unique() removes
  // repeated dirty offsets.
  offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());

  buf_.resize(offsets.size() * kPageSize);
  for (size_t i = 0; i < offsets.size(); ++i) {
    uint8_t* page = buf_.data() + i * kPageSize;
    if (const Node* found = find(offsets[i])) {
      const Node& n = *found;
      if (n.leaf())
        encodeLeaf(n, page);
      else
        encodeInterior(n, page);
    } else {
      // No cached node means a freed page: zeros with its next-free link in the first 4 bytes.
      std::memset(page, 0, kPageSize);
      putLe32(page, pending_free_.at(offsets[i]));
    }
  }
  // One write per run of consecutive pages.
  for (size_t i = 0; i < offsets.size();) {
    size_t j = i + 1;
    while (j < offsets.size() && offsets[j] == offsets[j - 1] + kPageSize) ++j;
    file_.write(offsets[i], buf_.data() + i * kPageSize, (j - i) * kPageSize);
    i = j;
  }
  for (uint32_t off : offsets)
    if (Node* n = find(off)) n->dirty = false;
  dirty_.clear();
  pending_free_.clear();
  // Releases the buffer after a large flush so it does not stay allocated.
  if (buf_.capacity() > 64 * kPageSize) buf_ = {};
}

void NodeStore::clear() {
  nodes_.clear();
  cached_ = 0;
  dirty_.clear();
  pending_free_.clear();
}

void NodeStore::trim() {
  if (cached_ <= kMaxCachedNodes) return;
  writeDirty();
  // Interior nodes are kept since descents read them most often; leaves can be decoded again from
  // disk after the flush above.
  for (std::unique_ptr<Node>& n : nodes_) {
    if (n && n->leaf()) {
      n.reset();
      --cached_;
    }
  }
  // If interior nodes alone still exceed half the limit, the whole cache is dropped.
  if (cached_ > kMaxCachedNodes / 2) clear();
}

}  // namespace postkeep::xbase::cdx
