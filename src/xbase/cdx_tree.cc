/*
 * Implements one tag's B+ tree over NodeStore pages: each interior entry carries the greatest key
 * and record number of its child, and every level forms a left/right sibling chain. Lookups
 * descend from tag_.root comparing (key, record number) pairs, then move along leaf siblings;
 * every walk is bounded by kMaxDepth or by the page count so damaged links throw Error(Corrupt)
 * instead of looping. Insertions split overfull nodes and propagate() carries new separators and
 * siblings upwards, growing the root when needed; removals free empty leaves, merge small ones
 * with a neighbour and collapse single-child roots. build() creates a whole tree bottom-up from a
 * batch, while destroy() and check() visit it level by level.
 */
#include "xbase/cdx_tree.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "xbase/cdx_interior.h"
#include "xbase/cdx_leaf.h"

namespace postkeep::xbase::cdx {

namespace {

[[noreturn]] void corruptTree(const TagHeader& tag, const std::string& what) {
  throw Error(Error::Code::Corrupt, "index tag at offset " + std::to_string(tag.offset) + ": " + what);
}

// Keys, record numbers and children are parallel arrays and must be changed together to stay
// aligned.
void insertInterior(Node& n, size_t pos, const char* key, uint32_t recno, uint32_t child) {
  const size_t kl = n.format.length;
  n.keys.insert(pos * kl, key, kl);
  n.recnos.insert(n.recnos.begin() + static_cast<std::ptrdiff_t>(pos), recno);
  n.children.insert(n.children.begin() + static_cast<std::ptrdiff_t>(pos), child);
}

void eraseInterior(Node& n, size_t pos) {
  const size_t kl = n.format.length;
  n.keys.erase(pos * kl, kl);
  n.recnos.erase(n.recnos.begin() + static_cast<std::ptrdiff_t>(pos));
  n.children.erase(n.children.begin() + static_cast<std::ptrdiff_t>(pos));
}

IndexEntry entryOf(const Node& n, size_t i) { return IndexEntry{std::string(n.key(i)), n.recnos[i]}; }

}  // namespace

// A sibling chain longer than the number of pages must visit some page twice.
uint32_t Tree::walkLimit() const { return store_.file().pageCount() + 1; }

Node& Tree::child(Step* path, int depth, uint32_t offset) {
  // Only the current descent is compared, so this catches a child pointing at one of its own
  // ancestors.
  for (int d = 0; d < depth; ++d)
    if (path[d].node->offset == offset) corruptTree(tag_, "a child pointer loops back to its ancestor");
  return node(offset);
}

// Index of the first entry not less than (key, recno); count() when all entries are smaller.
size_t Tree::lowerBound(const Node& n, const char* key, uint32_t recno) const {
  size_t lo = 0, hi = n.count();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compareEntry(n.keyAt(mid), n.recnos[mid], key, recno, n.format.length) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Index of the first entry greater than (key, recno), so equal entries are skipped.
size_t Tree::upperBound(const Node& n, const char* key, uint32_t recno) const {
  size_t lo = 0, hi = n.count();
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (compareEntry(n.keyAt(mid), n.recnos[mid], key, recno, n.format.length) <= 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

Node& Tree::descend(const char* key, uint32_t recno, Step* path, int& depth) {
  depth = 0;
  Node* n = &node(tag_.root);
  while (!n->leaf()) {
    if (n->count() == 0) throwCorruptPage(n->offset, "empty interior node");
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    // Separators are child maxima, so this picks the first child whose greatest entry is at least
    // the target; e.g. maxima B, D, F and key E give child 2.
    size_t i = lowerBound(*n, key, recno);
    // A target above every separator goes to the last child, which is where an insert past the end
    // must land.
    if (i == n->count()) i = n->count() - 1;
    path[depth++] = {n, i};
    n = &child(path, depth, n->children[i]);
  }
  return *n;
}

std::optional<IndexEntry> Tree::entryFrom(Node* leaf, size_t pos) {
  uint32_t steps = 0;
  // Past the end of this leaf: the answer is the first entry of a later sibling, skipping empty
  // leaves.
  while (pos >= leaf->count()) {
    if (leaf->right == kNone) return std::nullopt;
    if (++steps > walkLimit()) corruptTree(tag_, "leaf siblings form a loop");
    leaf = &node(leaf->right);
    if (!leaf->leaf()) throwCorruptPage(leaf->offset, "right sibling of a leaf is not a leaf");
    pos = 0;
  }
  return entryOf(*leaf, pos);
}

std::optional<IndexEntry> Tree::entryBefore(Node* leaf, size_t pos) {
  uint32_t steps = 0;
  // The wanted entry lies before position 0, so it is the last entry of an earlier sibling.
  while (pos == 0) {
    if (leaf->left == kNone) return std::nullopt;
    if (++steps > walkLimit()) corruptTree(tag_, "leaf siblings form a loop");
    leaf = &node(leaf->left);
    if (!leaf->leaf()) throwCorruptPage(leaf->offset, "left sibling of a leaf is not a leaf");
    pos = leaf->count();
  }
  return entryOf(*leaf, pos - 1);
}

Node& Tree::edgeLeaf(bool rightmost) {
  Node* n = &node(tag_.root);
  for (int depth = 0; !n->leaf(); ++depth) {
    if (n->count() == 0) throwCorruptPage(n->offset, "empty interior node");
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    n = &node(rightmost ? n->children.back() : n->children.front());
  }
  return *n;
}

std::optional<IndexEntry> Tree::first() { return entryFrom(&edgeLeaf(false), 0); }

std::optional<IndexEntry> Tree::last() {
  Node& n = edgeLeaf(true);
  // Passing count() makes entryBefore() return the leaf's last entry, or go left if the leaf is
  // empty.
  return entryBefore(&n, n.count());
}

std::optional<IndexEntry> Tree::seek(std::string_view prefix) {
  // Only the first len bytes are compared, so a prefix longer than the key is cut to the key
  // length.
  const size_t len = std::min<size_t>(prefix.size(), tag_.format.length);
  if (len == 0) return first();
  auto firstNotBelow = [&](const Node& n) {
    size_t lo = 0, hi = n.count();
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      // Compares only the prefix bytes, so keys starting with the prefix count as not below it.
      if (std::memcmp(n.keyAt(mid), prefix.data(), len) < 0)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  };
  Node* n = &node(tag_.root);
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    if (n->count() == 0) throwCorruptPage(n->offset, "empty interior node");
    const size_t i = firstNotBelow(*n);
    // Every key in this subtree is below the prefix, hence so is every key in the tag.
    if (i == n->count()) return std::nullopt;
    n = &node(n->children[i]);
  }
  // Returns the first entry not below the prefix, which need not start with it.
  return entryFrom(n, firstNotBelow(*n));
}

std::optional<IndexEntry> Tree::next(std::string_view key, uint32_t recno) {
  Node* n = &node(tag_.root);
  for (int depth = 0; !n->leaf(); ++depth) {
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    if (n->count() == 0) throwCorruptPage(n->offset, "empty interior node");
    // key.data() is compared over the full key length, so key must hold format.length bytes.
    const size_t i = upperBound(*n, key.data(), recno);
    if (i == n->count()) return std::nullopt;
    n = &node(n->children[i]);
  }
  return entryFrom(n, upperBound(*n, key.data(), recno));
}

std::optional<IndexEntry> Tree::prev(std::string_view key, uint32_t recno) {
  Step path[kMaxDepth];
  int depth = 0;
  Node& leaf = descend(key.data(), recno, path, depth);
  // lowerBound() finds the first entry not below (key, recno); the one before it is the greatest
  // smaller entry.
  return entryBefore(&leaf, lowerBound(leaf, key.data(), recno));
}

bool Tree::containsKey(std::string_view key) {
  Step path[kMaxDepth];
  int depth = 0;
  // Record number 0 sorts before any record number, so the descent lands on the first entry with
  // this key if one exists.
  Node& leaf = descend(key.data(), 0, path, depth);
  const std::optional<IndexEntry> e = entryFrom(&leaf, lowerBound(leaf, key.data(), 0));
  return e && e->key == key;
}

void Tree::scan(const std::function<void(std::string_view, uint32_t)>& visit) {
  // Copy each leaf before visiting it: the visitor may use the bag.
  std::string keys;
  std::vector<uint32_t> recnos;
  const size_t kl = tag_.format.length;
  uint32_t offset = edgeLeaf(false).offset;
  for (uint32_t steps = 0; offset != kNone; ++steps) {
    if (steps > walkLimit()) corruptTree(tag_, "leaf siblings form a loop");
    Node& leaf = node(offset);
    if (!leaf.leaf()) throwCorruptPage(offset, "right sibling of a leaf is not a leaf");
    keys = leaf.keys;
    recnos = leaf.recnos;
    offset = leaf.right;
    for (size_t i = 0; i < recnos.size(); ++i) visit(std::string_view(keys.data() + i * kl, kl), recnos[i]);
  }
}

size_t Tree::walk(const char* key, uint32_t recno, bool inclusive, bool forward, size_t max,
                  std::vector<uint32_t>& out, IndexEntry& last) {
  // The result counts only entries appended here; out may already hold entries.
  if (max == 0) return 0;
  // The start: a leaf and the index of the first entry to hand out, which
  // may lie one past either end of the leaf.
  const Node* leaf = nullptr;
  std::ptrdiff_t i = 0;
  if (key == nullptr) {
    leaf = &edgeLeaf(!forward);
    i = forward ? 0 : static_cast<std::ptrdiff_t>(leaf->count()) - 1;
  } else {
    Step path[kMaxDepth];
    int depth = 0;
    Node& n = descend(key, recno, path, depth);
    leaf = &n;
    // For example, with leaf entries (A,1) (B,2) (B,3) (C,4) and key (B,2): forward inclusive
    // starts at index 1, forward exclusive at 2, backward inclusive at 1, backward exclusive at 0.
    const bool after = forward != inclusive;  // forward exclusive, or backward inclusive
    const size_t bound = after ? upperBound(n, key, recno) : lowerBound(n, key, recno);
    // The start may be -1 or count(); the loop then takes nothing from this leaf and moves to its
    // sibling.
    i = static_cast<std::ptrdiff_t>(bound) - (forward ? 0 : 1);
  }
  // Pages the walk moves on to are read into a scratch node (or taken from
  // the cache when held there, dirty ones included) and not kept.
  Node scratch;
  size_t added = 0;
  uint32_t steps = 0;
  for (;;) {
    const std::ptrdiff_t count = static_cast<std::ptrdiff_t>(leaf->count());
    std::ptrdiff_t taken = 0;
    for (; i >= 0 && i < count && added < max; i += forward ? 1 : -1, ++added, ++taken)
      out.push_back(leaf->recnos[static_cast<size_t>(i)]);
    if (taken > 0) {
      // i has already stepped past the last entry taken, so one step back names it.
      const size_t at = static_cast<size_t>(i - (forward ? 1 : -1));
      // last records where the walk stopped, so a later call can resume from it with inclusive
      // false.
      last.key.assign(leaf->key(at));
      last.recno = leaf->recnos[at];
    }
    if (added == max) return added;
    const uint32_t from = leaf->offset;
    const uint32_t next = forward ? leaf->right : leaf->left;
    if (next == kNone) return added;
    if (++steps > walkLimit()) corruptTree(tag_, "leaf siblings form a loop");
    leaf = &store_.peek(next, tag_.format, scratch);
    if (!leaf->leaf()) throwCorruptPage(next, "sibling of a leaf is not a leaf");
    // The sibling must link back to the leaf just left, which catches chains that skip or cross.
    if ((forward ? leaf->left : leaf->right) != from) throwCorruptPage(next, "sibling links do not match");
    i = forward ? 0 : static_cast<std::ptrdiff_t>(leaf->count()) - 1;
  }
}

// --- changes -------------------------------------------------------------

void Tree::unlink(Node& n) {
  // Splices n out of its level's sibling chain; n's own links are left as they were.
  if (n.left != kNone) {
    Node& l = node(n.left);
    l.right = n.right;
    store_.markDirty(l);
  }
  if (n.right != kNone) {
    Node& r = node(n.right);
    r.left = n.left;
    store_.markDirty(r);
  }
}

bool Tree::insert(std::string_view key, uint32_t recno) {
  const char* k = key.data();
  // A unique tag refuses a second record number for a key already present.
  if (tag_.unique() && containsKey(key)) return false;
  Step path[kMaxDepth];
  int depth = 0;
  Node& leaf = descend(k, recno, path, depth);
  const size_t pos = lowerBound(leaf, k, recno);
  // The exact (key, recno) pair is already indexed, so the tree is unchanged.
  if (pos < leaf.count() && leaf.recnos[pos] == recno &&
      std::memcmp(leaf.keyAt(pos), k, tag_.format.length) == 0)
    return false;
  leafInsert(leaf, pos, k, recno);
  store_.markDirty(leaf);
  std::vector<Node*> extras;
  if (!leafFits(leaf)) splitLeaf(leaf, pos, extras);
  // Runs even without a split, because the new entry may be the leaf's new greatest and its
  // parent's separator must follow.
  propagate(path, depth, &leaf, extras);
  return true;
}

// After a child changed: brings its parent's entry up to date, adds the
// child's new right siblings (`extras`) to the parent, and so on upwards.
void Tree::propagate(Step* path, int depth, Node* child, std::vector<Node*>& extras) {
  const size_t kl = tag_.format.length;
  for (int d = depth - 1; d >= 0; --d) {
    Node& parent = *path[d].node;
    const size_t i = path[d].index;
    // Only a change to a parent's last entry changes the parent's own maximum, which its parent
    // holds.
    const bool was_last = i + 1 == parent.count();
    bool changed = false;
    // An empty child has no greatest entry to copy, so its separator is left as it was.
    if (child->count() > 0) {
      const size_t c = child->count() - 1;
      if (parent.recnos[i] != child->recnos[c] || std::memcmp(parent.keyAt(i), child->keyAt(c), kl) != 0) {
        std::memcpy(parent.keys.data() + i * kl, child->keyAt(c), kl);
        parent.recnos[i] = child->recnos[c];
        changed = true;
      }
    }
    if (extras.empty()) {
      if (!changed) return;
      store_.markDirty(parent);
      // The parent's greatest entry is untouched, so nothing above it changes.
      if (!was_last) return;
      child = &parent;
      continue;
    }
    for (size_t e = 0; e < extras.size(); ++e) {
      const Node& x = *extras[e];
      // Each new right sibling goes right after the entry of the node it was split from, in order.
      insertInterior(parent, i + 1 + e, x.keyAt(x.count() - 1), x.recnos.back(), x.offset);
    }
    store_.markDirty(parent);
    std::vector<Node*> up;
    // The position of the last inserted entry decides whether splitInterior() treats this as an
    // append at the right end.
    if (parent.count() > interiorCapacity(tag_.format.length)) splitInterior(parent, i + extras.size(), up);
    extras.swap(up);
    child = &parent;
  }
  // The top node split too, so the tree grows a level above it.
  if (!extras.empty()) growRoot(*child, extras);
}

void Tree::growRoot(Node& old_root, const std::vector<Node*>& extras) {
  // The new root lists the old root and each of its new siblings by greatest entry; if that
  // overflows, it splits and grows again.
  Node& r = store_.create(kAttrRoot, tag_.format);
  old_root.attr &= static_cast<uint16_t>(~kAttrRoot);
  store_.markDirty(old_root);
  insertInterior(r, 0, old_root.keyAt(old_root.count() - 1), old_root.recnos.back(), old_root.offset);
  for (const Node* x : extras) insertInterior(r, r.count(), x->keyAt(x->count() - 1), x->recnos.back(), x->offset);
  setRoot(r.offset);
  if (r.count() > interiorCapacity(tag_.format.length)) {
    std::vector<Node*> up;
    splitInterior(r, r.count() - 1, up);
    growRoot(r, up);
  }
}

// Each cut is a start index in ascending order; every segment from one cut up to the next, the
// last reaching the end, moves to a new node chained to the right of its predecessor, and n keeps
// the entries before cuts[0].
void Tree::splitAt(Node& n, const std::vector<size_t>& cuts, std::vector<Node*>& extras) {
  const size_t kl = tag_.format.length;
  Node* prev = &n;
  for (size_t s = 0; s < cuts.size(); ++s) {
    const size_t begin = cuts[s];
    // n.count() is still the original count here, since n is truncated only after the loop.
    const size_t end = s + 1 < cuts.size() ? cuts[s + 1] : n.count();
    // New nodes never carry the root flag; growRoot() adds a root above them when needed.
    Node& x = store_.create(static_cast<uint16_t>(n.attr & ~kAttrRoot), tag_.format);
    x.keys.assign(n.keys, begin * kl, (end - begin) * kl);
    x.recnos.assign(n.recnos.begin() + static_cast<std::ptrdiff_t>(begin),
                    n.recnos.begin() + static_cast<std::ptrdiff_t>(end));
    if (!n.leaf())
      x.children.assign(n.children.begin() + static_cast<std::ptrdiff_t>(begin),
                        n.children.begin() + static_cast<std::ptrdiff_t>(end));
    else
      leafRecount(x);
    // x goes to the right of prev.
    x.left = prev->offset;
    x.right = prev->right;
    if (prev->right != kNone) {
      Node& r = node(prev->right);
      r.left = x.offset;
      store_.markDirty(r);
    }
    prev->right = x.offset;
    store_.markDirty(*prev);
    // extras come out in left-to-right order, which propagate() relies on when inserting
    // separators.
    extras.push_back(&x);
    prev = &x;
  }
  n.keys.resize(cuts[0] * kl);
  n.recnos.resize(cuts[0]);
  if (n.leaf())
    leafRecount(n);
  else
    n.children.resize(cuts[0]);
  store_.markDirty(n);
}

void Tree::splitLeaf(Node& leaf, size_t pos, std::vector<Node*>& extras) {
  const KeyFormat& f = tag_.format;
  const size_t n = leaf.count();
  std::vector<size_t> cuts;
  // When appending at the right end, the new entry alone moves to a fresh leaf, so sequential
  // inserts leave full leaves behind.
  if (pos == n - 1 && leaf.right == kNone) {
    // Appending at the right end: keep this leaf full, start a new one.
    cuts.push_back(n - 1);
    splitAt(leaf, cuts, extras);
    return;
  }
  std::vector<uint32_t> stored(n), full(n), pmax(n + 1, 0), smax(n + 1, 0);
  std::vector<size_t> sum(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    // stored[i] is entry i's key length after prefix compression against the previous key; full[i]
    // is its length as the first key of a leaf.
    stored[i] = storedLength(i ? leaf.keyAt(i - 1) : nullptr, leaf.keyAt(i), f);
    full[i] = storedLength(nullptr, leaf.keyAt(i), f);
    sum[i + 1] = sum[i] + stored[i];
    pmax[i + 1] = std::max(pmax[i], leaf.recnos[i]);
  }
  for (size_t i = n; i-- > 0;) smax[i] = std::max(smax[i + 1], leaf.recnos[i]);
  auto width = [&](uint32_t max_recno) { return leafBits(f.length, max_recno).bytes; };
  size_t best = 0, best_gap = SIZE_MAX;
  for (size_t k = 1; k < n; ++k) {
    const size_t left = k * width(pmax[k]) + sum[k];
    // The right part starts at entry k, so that key is counted at full length and the rest
    // compressed; entry widths grow with each part's greatest record number.
    const size_t right = (n - k) * width(smax[k]) + full[k] + (sum[n] - sum[k + 1]);
    if (left > kLeafSpace || right > kLeafSpace) continue;
    const size_t gap = left > right ? left - right : right - left;
    // For example, stored 10, 4, 4, full 10 each and 3-byte entries: cut 1 gives 13 and 20, cut 2
    // gives 20 and 13; both gaps are 7 and the first, cut 1, is kept.
    if (gap < best_gap) {
      best_gap = gap;
      best = k;
    }
  }
  // best stays 0 when no cut from 1 to n-1 lets both parts fit.
  if (best) {
    cuts.push_back(best);
  } else {  // no single cut works: fill leaves one after the other
    size_t start = 0, bytes = full[0];
    uint32_t mx = leaf.recnos[0];
    for (size_t i = 1; i < n; ++i) {
      const uint32_t mx2 = std::max(mx, leaf.recnos[i]);
      // Each new leaf begins with its first key at full length and takes entries while the count
      // times width plus key bytes fits.
      if ((i - start + 1) * width(mx2) + bytes + stored[i] > kLeafSpace) {
        cuts.push_back(i);
        start = i;
        bytes = full[i];
        mx = leaf.recnos[i];
      } else {
        bytes += stored[i];
        mx = mx2;
      }
    }
  }
  splitAt(leaf, cuts, extras);
}

void Tree::splitInterior(Node& n, size_t pos, std::vector<Node*>& extras) {
  const size_t cap = interiorCapacity(tag_.format.length);
  const size_t count = n.count();
  std::vector<size_t> cuts;
  // An append at the right end fills nodes to capacity and leaves the remainder last; with
  // capacity 10 and 11 entries the cut is 10.
  if (pos == count - 1 && n.right == kNone) {
    for (size_t c = cap; c < count; c += cap) cuts.push_back(c);
  } else {
    const size_t parts = (count + cap - 1) / cap;
    // Otherwise entries are spread evenly; with capacity 10 and 11 entries, two parts cut at 5.
    for (size_t j = 1; j < parts; ++j) cuts.push_back(j * count / parts);
  }
  splitAt(n, cuts, extras);
}

bool Tree::remove(std::string_view key, uint32_t recno) {
  const char* k = key.data();
  Step path[kMaxDepth];
  int depth = 0;
  Node* leaf = &descend(k, recno, path, depth);
  const size_t pos = lowerBound(*leaf, k, recno);
  // Only the exact (key, recno) pair is removed; any other entry leaves the tree unchanged.
  if (pos == leaf->count() || leaf->recnos[pos] != recno ||
      std::memcmp(leaf->keyAt(pos), k, tag_.format.length) != 0)
    return false;
  leafErase(*leaf, pos);
  store_.markDirty(*leaf);
  // A root leaf may become empty and stays as the tree's only node.
  if (depth > 0 && leaf->count() == 0) {
    removeEmpty(path, depth, *leaf);
  } else {
    if (depth > 0) mergeLeaf(path, depth, leaf);
    std::vector<Node*> none;
    // Refreshes separators after a merge or after erasing the leaf's greatest entry.
    propagate(path, depth, leaf, none);
  }
  collapseRoot();
  return true;
}

void Tree::removeEmpty(Step* path, int depth, Node& leaf) {
  Node* gone = &leaf;
  for (int d = depth - 1; d >= 0; --d) {
    // Unlinking reads the neighbours and must precede release(), which destroys the node.
    unlink(*gone);
    store_.release(*gone);
    Node& parent = *path[d].node;
    const size_t i = path[d].index;
    eraseInterior(parent, i);
    store_.markDirty(parent);
    if (parent.count() > 0) {
      std::vector<Node*> none;
      // Erasing the parent's last entry lowers its maximum, so the separators above must be
      // refreshed from the parent.
      if (i == parent.count()) propagate(path, d, &parent, none);  // its last key changed
      return;
    }
    if (d == 0) {  // the root lost its last child: it is an empty leaf now
      // The root stays on its page as an empty leaf instead of being freed.
      parent.attr = kAttrRoot | kAttrLeaf;
      parent.keys.clear();
      parent.recnos.clear();
      parent.children.clear();
      leafRecount(parent);
      return;
    }
    gone = &parent;
  }
}

// Joins a leaf that has become small with a neighbour under the same parent
// when both fit one page. `leaf` and the path then name the surviving leaf.
bool Tree::mergeLeaf(Step* path, int depth, Node*& leaf) {
  // Only a leaf filled to at most a third of the page is merged.
  if (leafSize(*leaf) > kLeafSpace / 3) return false;
  const KeyFormat& f = tag_.format;
  Step& up = path[depth - 1];
  Node& parent = *up.node;
  auto fits = [&](const Node& a, const Node& b) {
    // The second leaf's first key, stored at full length, becomes compressed against the first
    // leaf's last key in the joined leaf.
    const size_t stored = a.stored_bytes + b.stored_bytes - storedLength(nullptr, b.keyAt(0), f) +
                          storedLength(a.keyAt(a.count() - 1), b.keyAt(0), f);
    const uint32_t mx = std::max(a.max_recno, b.max_recno);
    return (a.count() + b.count()) * leafBits(f.length, mx).bytes + stored <= kLeafSpace;
  };
  auto absorb = [&](Node& into, Node& from) {  // from follows into
    into.keys += from.keys;
    into.recnos.insert(into.recnos.end(), from.recnos.begin(), from.recnos.end());
    leafRecount(into);
    store_.markDirty(into);
    unlink(from);
    store_.release(from);
  };
  const size_t i = up.index;
  if (i + 1 < parent.count()) {
    // Only siblings under the same parent are considered, so no other parent's entries change.
    Node& r = node(parent.children[i + 1]);
    if (r.leaf() && r.count() > 0 && fits(*leaf, r)) {
      absorb(*leaf, r);
      // The leaf's separator at i still holds its old maximum; propagate() in remove() updates it
      // to the absorbed entries' maximum.
      eraseInterior(parent, i + 1);
      store_.markDirty(parent);
      return true;
    }
  }
  if (i > 0) {
    Node& l = node(parent.children[i - 1]);
    if (l.leaf() && l.count() > 0 && fits(l, *leaf)) {
      absorb(l, *leaf);
      // Entry i already holds the merged leaf's greatest entry, so it is pointed at l and l's old
      // entry i-1 is erased.
      parent.children[i] = l.offset;
      eraseInterior(parent, i - 1);
      store_.markDirty(parent);
      // The path must name the surviving leaf for propagate().
      up.index = i - 1;
      leaf = &l;
      return true;
    }
  }
  return false;
}

void Tree::collapseRoot() {
  // Each pass removes one level; the guard bounds the loop on damaged trees.
  for (int guard = 0; guard < kMaxDepth; ++guard) {
    Node& r = node(tag_.root);
    if (r.leaf() || r.count() != 1) return;
    Node& c = node(r.children[0]);
    c.attr |= kAttrRoot;
    // An only child has no siblings on its level.
    c.left = c.right = kNone;
    store_.markDirty(c);
    setRoot(c.offset);
    store_.release(r);
  }
}

// --- whole trees -----------------------------------------------------------

void Tree::createEmpty() {
  Node& r = store_.create(kAttrRoot | kAttrLeaf, tag_.format);
  setRoot(r.offset);
}

void Tree::build(const KeyBatch& batch) {
  const size_t kl = tag_.format.length;
  const char* keys = batch.keys.data();
  std::vector<uint32_t> order(batch.count());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return compareEntry(keys + a * kl, batch.recnos[a], keys + b * kl, batch.recnos[b], kl) < 0;
  });
  if (tag_.unique()) {
    auto same = [&](uint32_t a, uint32_t b) { return std::memcmp(keys + a * kl, keys + b * kl, kl) == 0; };
    // Sorting puts equal keys together in record-number order, so unique() keeps the lowest record
    // number of each key.
    order.erase(std::unique(order.begin(), order.end(), same), order.end());
  }
  if (order.empty()) {
    createEmpty();
    return;
  }
  // Leaves, filled in key order.
  std::vector<uint32_t> level;  // nodes of the level being built
  Node* cur = &store_.create(kAttrLeaf, tag_.format);
  for (uint32_t idx : order) {
    const char* k = keys + idx * kl;
    leafInsert(*cur, cur->count(), k, batch.recnos[idx]);
    // A leaf keeps a lone entry even if it does not fit, so filling always makes progress.
    if (leafFits(*cur) || cur->count() == 1) continue;
    leafErase(*cur, cur->count() - 1);
    // Erasing the last entry only trims the bounds; recounting restores exact values before the
    // leaf is finished.
    leafRecount(*cur);
    Node& next = store_.create(kAttrLeaf, tag_.format);
    cur->right = next.offset;
    next.left = cur->offset;
    level.push_back(cur->offset);
    cur = &next;
    leafInsert(*cur, 0, k, batch.recnos[idx]);
  }
  level.push_back(cur->offset);
  // Interior levels, entries spread evenly over the nodes.
  const size_t cap = interiorCapacity(tag_.format.length);
  while (level.size() > 1) {
    std::vector<uint32_t> upper;
    // For example, 25 children with capacity 10 give 3 nodes holding children 0 to 7, 8 to 15 and
    // 16 to 24.
    const size_t parts = (level.size() + cap - 1) / cap;
    Node* prev = nullptr;
    for (size_t p = 0; p < parts; ++p) {
      Node& in = store_.create(0, tag_.format);
      for (size_t j = p * level.size() / parts; j < (p + 1) * level.size() / parts; ++j) {
        const Node& c = node(level[j]);
        insertInterior(in, in.count(), c.keyAt(c.count() - 1), c.recnos.back(), c.offset);
      }
      if (prev) {
        prev->right = in.offset;
        in.left = prev->offset;
      }
      upper.push_back(in.offset);
      prev = &in;
    }
    level.swap(upper);
  }
  // The last level has one node, the root; a single leaf serves as the root directly.
  Node& root = node(level[0]);
  root.attr |= kAttrRoot;
  setRoot(root.offset);
}

void Tree::destroy() {
  if (tag_.root == kNone) return;
  std::vector<uint32_t> level{tag_.root};
  for (int depth = 0; !level.empty(); ++depth) {
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    std::vector<uint32_t> lower;
    for (uint32_t off : level) {
      // Children are collected before release() destroys the node.
      Node& n = node(off);
      if (!n.leaf()) lower.insert(lower.end(), n.children.begin(), n.children.end());
      store_.release(n);
    }
    level.swap(lower);
  }
  setRoot(kNone);
}

void Tree::check(std::vector<bool>& used) {
  std::vector<uint32_t> level{tag_.root};
  for (int depth = 0;; ++depth) {
    if (depth == kMaxDepth) corruptTree(tag_, "tree deeper than 64 levels");
    std::vector<uint32_t> lower;
    bool leaves = false;
    for (size_t j = 0; j < level.size(); ++j) {
      // Trimming happens before the node is fetched, so no Node& is held across it.
      store_.trim();
      const uint32_t off = level[j];
      const size_t page = off / kPageSize;
      // used holds one flag per page, so an offset past it lies outside the file.
      if (off % kPageSize != 0 || page >= used.size())
        throwCorruptPage(off, "node pointer outside the index file");
      if (used[page]) throwCorruptPage(off, "page reached twice (a loop, or shared by two tags)");
      used[page] = true;
      Node& n = node(off);
      if (j == 0)
        leaves = n.leaf();
      else if (n.leaf() != leaves)
        throwCorruptPage(off, "leaf and interior nodes on one level");
      const uint32_t want_left = j > 0 ? level[j - 1] : kNone;
      const uint32_t want_right = j + 1 < level.size() ? level[j + 1] : kNone;
      // Each level must be one chain in the order of its parents' children, with no neighbour at
      // either end.
      if (n.left != want_left || n.right != want_right) throwCorruptPage(off, "sibling links do not match the tree");
      if (!leaves) {
        if (n.count() == 0) throwCorruptPage(off, "empty interior node");
        lower.insert(lower.end(), n.children.begin(), n.children.end());
      }
    }
    if (leaves) return;
    level.swap(lower);
  }
}

}  // namespace postkeep::xbase::cdx
