// The B+tree of one tag (or of the tag directory): ordered access, insert and
// remove with node splits and merges, bulk building and a structural check.
// A Tree is a short-lived view over the bag's node cache and one header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "xbase/cdx_bag.h"
#include "xbase/cdx_header.h"
#include "xbase/cdx_store.h"

namespace postkeep::xbase::cdx {

// Keys to build a tag from: `count` entries, key i at keys + i * key length.
struct KeyBatch {
  std::string keys;
  std::vector<uint32_t> recnos;
  size_t count() const { return recnos.size(); }
};

class Tree {
 public:
  Tree(NodeStore& store, TagHeader& tag) : store_(store), tag_(tag) {}

  // key has exactly the key length. Returns false when nothing changed (the
  // entry exists, or a unique tag has the key already / lacks the entry).
  bool insert(std::string_view key, uint32_t recno);
  bool remove(std::string_view key, uint32_t recno);
  bool containsKey(std::string_view key);

  std::optional<IndexEntry> first();
  std::optional<IndexEntry> last();
  // First entry whose leading key bytes are >= prefix.
  std::optional<IndexEntry> seek(std::string_view prefix);
  // Neighbours of a position (key of full length, record number).
  std::optional<IndexEntry> next(std::string_view key, uint32_t recno);
  std::optional<IndexEntry> prev(std::string_view key, uint32_t recno);
  void scan(const std::function<void(std::string_view key, uint32_t recno)>& visit);
  // CdxBag::walk; key (full length) null for a walk from the first or last entry.
  size_t walk(const char* key, uint32_t recno, bool inclusive, bool forward, size_t max, std::vector<uint32_t>& out,
              IndexEntry& last);

  // An empty tree: one root leaf.
  void createEmpty();
  // Builds the tree from unsorted keys (the tree must have no pages). A
  // unique tag keeps the lowest record number of each key.
  void build(const KeyBatch& batch);
  // Gives every page of the tree to the free list; the tree has no pages.
  void destroy();
  // Walks the whole tree and throws Error(Corrupt) for a structural fault:
  // pages outside the file or used twice (`used`, one flag per page),
  // sibling links that do not match the levels, loops, bad nodes.
  void check(std::vector<bool>& used);

 private:
  struct Step {
    Node* node;
    size_t index;
  };
  static constexpr int kMaxDepth = 64;

  Node& node(uint32_t offset) { return store_.get(offset, tag_.format); }
  Node& child(Step* path, int depth, uint32_t offset);
  Node& edgeLeaf(bool rightmost);
  Node& descend(const char* key, uint32_t recno, Step* path, int& depth);
  size_t lowerBound(const Node& n, const char* key, uint32_t recno) const;
  size_t upperBound(const Node& n, const char* key, uint32_t recno) const;
  std::optional<IndexEntry> entryFrom(Node* leaf, size_t pos);
  std::optional<IndexEntry> entryBefore(Node* leaf, size_t pos);
  uint32_t walkLimit() const;

  void propagate(Step* path, int depth, Node* child, std::vector<Node*>& extras);
  void splitLeaf(Node& leaf, size_t pos, std::vector<Node*>& extras);
  void splitInterior(Node& n, size_t pos, std::vector<Node*>& extras);
  void splitAt(Node& n, const std::vector<size_t>& cuts, std::vector<Node*>& extras);
  void growRoot(Node& old_root, const std::vector<Node*>& extras);
  void removeEmpty(Step* path, int depth, Node& leaf);
  bool mergeLeaf(Step* path, int depth, Node*& leaf);
  void collapseRoot();
  void unlink(Node& n);
  void setRoot(uint32_t offset) {
    tag_.root = offset;
    tag_.touch();
  }

  NodeStore& store_;
  TagHeader& tag_;
};

}  // namespace postkeep::xbase::cdx
