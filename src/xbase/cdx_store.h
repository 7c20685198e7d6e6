// The node cache of one bag: decoded nodes by page offset, dirty tracking,
// page allocation and the file's free page list.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "xbase/cdx_node.h"
#include "xbase/cdx_page.h"

namespace postkeep::xbase::cdx {

class NodeStore {
 public:
  explicit NodeStore(PageFile& file) : file_(file) {}

  // The node at a page offset, read and decoded on first use. Throws
  // Error(Corrupt) for an offset outside the file or a malformed page.
  Node& get(uint32_t offset, const KeyFormat& format);
  // The same node without keeping it: the cached one when held, else read
  // and decoded into `scratch`.
  const Node& peek(uint32_t offset, const KeyFormat& format, Node& scratch);
  // A new, empty, dirty node on a free page (or a page added to the file).
  Node& create(uint16_t attr, const KeyFormat& format);
  // Gives the node's page to the free list; the node is gone afterwards.
  void release(Node& node);
  void markDirty(Node& node) {
    if (!node.dirty) {
      node.dirty = true;
      dirty_.push_back(node.offset);
    }
  }

  uint32_t freeHead() const { return free_head_; }
  void setFreeHead(uint32_t head) { free_head_ = head; }
  // The page after `offset` in the free list (reads it when not pending).
  uint32_t nextFree(uint32_t offset);

  bool hasDirty() const { return !dirty_.empty() || !pending_free_.empty(); }
  // Encodes and writes every dirty node and freed page.
  void writeDirty();
  // Forgets every cached node (dirty ones must have been written).
  void clear();
  // Keeps the cache bounded: when it holds many nodes, writes the dirty
  // ones and forgets the leaves. Call only while no Node& is held.
  void trim();
  size_t cached() const { return cached_; }
  const PageFile& file() const { return file_; }

 private:
  PageFile& file_;
  Node* find(uint32_t offset) const {
    const size_t page = offset / kPageSize;
    return page < nodes_.size() ? nodes_[page].get() : nullptr;
  }
  void put(std::unique_ptr<Node> node);
  uint32_t takeFree();  // the head of the free list, checked to be free
  // Reads and decodes the page at offset into node (checks as get()).
  void decode(uint32_t offset, const KeyFormat& format, Node& node);
  void drop(uint32_t offset);

  std::vector<std::unique_ptr<Node>> nodes_;  // by page number
  size_t cached_ = 0;
  std::vector<uint32_t> dirty_;
  std::unordered_map<uint32_t, uint32_t> pending_free_;  // freed page -> next free
  uint32_t free_head_ = kNone;
  std::vector<uint8_t> buf_;
};

}  // namespace postkeep::xbase::cdx
