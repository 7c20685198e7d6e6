#include "fetch/sign_list.h"

#include <algorithm>
#include <array>
#include <deque>
#include <iterator>
#include <map>

#include "fetch/text_functions.h"

namespace postkeep::fetch {

// Aho-Corasick automaton over the distinct signs, as a full transition table
// on byte classes (bytes that occur in no sign share class 0). A transition
// holds the row offset of its target state; into a state at which signs end
// it carries the flag kEnds.
struct SignList::Automaton {
  static constexpr uint32_t kEnds = 0x80000000u;

  struct Pair {
    std::string sign;
    std::string replacement;
    int pattern = -1;    // -1: a sign of blanks only, never applied
    bool later = false;  // a later pair has a sign
    std::vector<std::pair<uint32_t, size_t>> inside;  // signs inside the replacement (sign, offset)
  };
  std::vector<Pair> pairs;
  std::vector<std::string> patterns;  // distinct signs
  std::vector<size_t> lastUse;        // per pattern: index of the last pair using it
  size_t longest = 0;                 // longest sign

  std::array<uint8_t, 256> byteClass{};
  size_t classes = 1;
  std::vector<uint32_t> next;      // state * classes + class, with kEnds
  std::vector<uint32_t> outBegin;  // per state, into outputs
  std::vector<uint32_t> outputs;   // pattern ids ending at the state (suffixes included)
  // Where each byte pair occurs inside the signs: (pair, sign, offset),
  // sorted, with a bit set of the pairs present for a quick miss.
  struct PairAt {
    uint16_t key;
    uint32_t pattern;
    uint32_t offset;
    bool operator<(const PairAt& o) const { return key < o.key; }
  };
  std::vector<PairAt> pairsAt;
  std::vector<uint64_t> pairPresent = std::vector<uint64_t>(1024, 0);

  static uint16_t pairKey(unsigned char x, unsigned char y) { return static_cast<uint16_t>(x << 8 | y); }

  // Calls found(pattern, start) for every sign of which text[at - 1] and
  // text[at] are two neighbouring bytes, where the sign occurs there.
  template <typename Found>
  void spanning(std::string_view text, size_t at, Found&& found) const {
    if (at == 0 || at >= text.size()) return;
    const uint16_t key = pairKey(static_cast<unsigned char>(text[at - 1]), static_cast<unsigned char>(text[at]));
    if (!((pairPresent[key >> 6] >> (key & 63)) & 1)) return;
    auto it = std::lower_bound(pairsAt.begin(), pairsAt.end(), PairAt{key, 0, 0});
    for (; it != pairsAt.end() && it->key == key; ++it) {
      const std::string& sign = patterns[it->pattern];
      if (at - 1 < it->offset) continue;
      const size_t start = at - 1 - it->offset;
      if (start + sign.size() <= text.size() && text.compare(start, sign.size(), sign) == 0) found(it->pattern, start);
    }
  }

  void build() {
    for (const std::string& p : patterns)
      for (unsigned char c : p)
        if (byteClass[c] == 0) byteClass[c] = static_cast<uint8_t>(classes++);
    // Trie.
    std::vector<std::vector<std::pair<uint8_t, uint32_t>>> children(1);
    std::vector<std::vector<uint32_t>> ends(1);
    for (size_t id = 0; id < patterns.size(); ++id) {
      uint32_t s = 0;
      for (unsigned char c : patterns[id]) {
        const uint8_t k = byteClass[c];
        uint32_t child = 0;
        for (auto& [key, to] : children[s])
          if (key == k) child = to;
        if (child == 0) {
          child = static_cast<uint32_t>(children.size());
          children[s].emplace_back(k, child);
          children.emplace_back();
          ends.emplace_back();
        }
        s = child;
      }
      ends[s].push_back(static_cast<uint32_t>(id));
    }
    const size_t states = children.size();
    next.assign(states * classes, 0);
    std::vector<uint32_t> fail(states, 0);
    std::vector<std::vector<uint32_t>> out(states);
    std::deque<uint32_t> queue;
    for (auto& [k, to] : children[0]) {
      next[k] = to;
      queue.push_back(to);
    }
    while (!queue.empty()) {
      const uint32_t s = queue.front();
      queue.pop_front();
      out[s] = ends[s];
      out[s].insert(out[s].end(), out[fail[s]].begin(), out[fail[s]].end());
      for (size_t k = 0; k < classes; ++k) next[s * classes + k] = next[fail[s] * classes + k];
      for (auto& [k, to] : children[s]) {
        fail[to] = next[fail[s] * classes + k];
        next[s * classes + k] = to;
        queue.push_back(to);
      }
    }
    outBegin.resize(states + 1);
    for (size_t s = 0; s < states; ++s) {
      outBegin[s] = static_cast<uint32_t>(outputs.size());
      outputs.insert(outputs.end(), out[s].begin(), out[s].end());
    }
    outBegin[states] = static_cast<uint32_t>(outputs.size());
    for (uint32_t& t : next) t = static_cast<uint32_t>(t * classes) | (out[t].empty() ? 0 : kEnds);
    for (size_t id = 0; id < patterns.size(); ++id) {
      const std::string& p = patterns[id];
      for (size_t i = 0; i + 1 < p.size(); ++i) {
        const uint16_t key = pairKey(static_cast<unsigned char>(p[i]), static_cast<unsigned char>(p[i + 1]));
        pairsAt.push_back({key, static_cast<uint32_t>(id), static_cast<uint32_t>(i)});
        pairPresent[key >> 6] |= uint64_t{1} << (key & 63);
      }
    }
    std::stable_sort(pairsAt.begin(), pairsAt.end());
  }

  // Calls found(pattern, start) for every sign occurring wholly inside
  // text[from, to), in the order of their ends.
  template <typename Found>
  void scan(std::string_view text, size_t from, size_t to, Found&& found) const {
    uint32_t row = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t* table = next.data();
    for (size_t i = from; i < to; ++i) {
      const uint32_t t = table[row + byteClass[p[i]]];
      row = t & ~kEnds;
      if (t & kEnds) {
        const size_t s = row / classes;
        for (uint32_t o = outBegin[s], e = outBegin[s + 1]; o < e; ++o) {
          const uint32_t id = outputs[o];
          found(id, i + 1 - patterns[id].size());
        }
      }
    }
  }

  // The same over the whole text, as two interleaved halves (the second
  // starts one longest sign early and reports only what ends in its half),
  // so that two independent table walks overlap.
  template <typename Found>
  void scanAll(std::string_view text, std::vector<std::pair<uint32_t, size_t>>& later, Found&& found) const {
    const size_t n = text.size();
    const size_t mid = n / 2;
    if (n < 512 || longest > mid) return scan(text, 0, n, found);
    const size_t startB = mid - (longest - 1);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t* table = next.data();
    later.clear();
    auto report = [&](uint32_t row, size_t end, bool second) {
      const size_t s = row / classes;
      for (uint32_t o = outBegin[s], e = outBegin[s + 1]; o < e; ++o) {
        const uint32_t id = outputs[o];
        if (!second)
          found(id, end - patterns[id].size());
        else if (end > mid)
          later.emplace_back(id, end - patterns[id].size());
      }
    };
    uint32_t rowA = 0, rowB = 0;
    const size_t common = mid;  // the second half is at least as long
    for (size_t k = 0; k < common; ++k) {
      const uint32_t ta = table[rowA + byteClass[p[k]]];
      const uint32_t tb = table[rowB + byteClass[p[startB + k]]];
      rowA = ta & ~kEnds;
      rowB = tb & ~kEnds;
      if ((ta | tb) & kEnds) {
        if (ta & kEnds) report(rowA, k + 1, false);
        if (tb & kEnds) report(rowB, startB + k + 1, true);
      }
    }
    for (size_t k = startB + common; k < n; ++k) {
      const uint32_t tb = table[rowB + byteClass[p[k]]];
      rowB = tb & ~kEnds;
      if (tb & kEnds) report(rowB, k + 1, true);
    }
    for (const auto& [id, start] : later) found(id, start);
  }
};

SignList::SignList(const std::vector<core::SignPair>& pairs) : source_(pairs), automaton_(std::make_unique<Automaton>()) {
  Automaton& a = *automaton_;
  std::map<std::string, int, std::less<>> ids;
  for (const auto& [sign, replacement] : pairs) {
    Automaton::Pair p;
    p.sign = std::string(rtrimBlanks(sign));
    p.replacement = std::string(rtrimBlanks(replacement));
    if (!p.sign.empty()) {
      auto [it, added] = ids.emplace(p.sign, static_cast<int>(a.patterns.size()));
      if (added) {
        a.patterns.push_back(p.sign);
        a.longest = std::max(a.longest, p.sign.size());
        a.lastUse.push_back(0);
      }
      p.pattern = it->second;
      a.lastUse[static_cast<size_t>(p.pattern)] = a.pairs.size();
    }
    a.pairs.push_back(std::move(p));
  }
  bool anyLater = false;
  for (size_t i = a.pairs.size(); i-- > 0;) {
    a.pairs[i].later = anyLater;
    anyLater = anyLater || a.pairs[i].pattern >= 0;
  }
  a.build();
  for (Automaton::Pair& p : a.pairs)
    a.scan(p.replacement, 0, p.replacement.size(), [&](uint32_t id, size_t at) { p.inside.emplace_back(id, at); });
}

SignList::~SignList() = default;
SignList::SignList(SignList&&) noexcept = default;
SignList& SignList::operator=(SignList&&) noexcept = default;

namespace {

// What one application keeps: for every sign the positions where it may
// occur in the current text (ascending; every occurrence is among them,
// stale ones are checked away), and reusable buffers.
struct Work {
  std::vector<std::vector<size_t>> where;
  std::vector<uint32_t> active;     // signs whose position list may be non-empty
  std::vector<uint8_t> isActive;
  std::vector<size_t> oldSites, newSites;
  std::vector<std::vector<size_t>> fresh;  // per sign: positions a change formed
  std::vector<uint32_t> grown;             // signs with fresh positions
  std::vector<size_t> merged;
  std::vector<std::pair<uint32_t, size_t>> later;
  std::string scratch;
};

}  // namespace

// One scan of the body lists every occurrence of every sign. The pairs are
// then applied in list order, each only at its listed positions (checked
// against the current text, leftmost first, without overlaps, as a plain
// replace-all does). After a pair changed the text, the positions of the
// other signs are moved by the change (those the change overlapped are
// dropped), and the signs a change formed are added: those inside the
// replacement (known beforehand) and those holding the two bytes that meet
// at either end of the change (looked up by that byte pair).
void SignList::apply(std::string& body) const {
  const Automaton& a = *automaton_;
  if (a.patterns.empty() || body.empty()) return;
  thread_local Work w;
  // The buffers stay for the next body, unless this one is large.
  struct Release {
    Work& w;
    bool large;
    ~Release() {
      if (large) w = Work{};
    }
  } release{w, body.size() > (size_t{1} << 20)};
  w.where.resize(std::max(w.where.size(), a.patterns.size()));
  w.fresh.resize(w.where.size());
  w.isActive.assign(a.patterns.size(), 0);
  for (uint32_t k : w.active) w.where[k].clear();
  w.active.clear();
  auto note = [&](uint32_t id, size_t start) {
    w.where[id].push_back(start);
    if (!w.isActive[id]) {
      w.isActive[id] = 1;
      w.active.push_back(id);
    }
  };
  a.scanAll(body, w.later, note);

  for (size_t i = 0; i < a.pairs.size(); ++i) {
    const Automaton::Pair& p = a.pairs[i];
    if (p.pattern < 0) continue;
    const size_t self = static_cast<size_t>(p.pattern);
    std::vector<size_t>& mine = w.where[self];
    if (mine.empty()) continue;
    const std::string_view sign = p.sign, with = p.replacement;

    // The leftmost occurrences, each after the previous one.
    w.oldSites.clear();
    size_t allowed = 0;
    for (size_t at : mine)
      if (at >= allowed && at + sign.size() <= body.size() && body.compare(at, sign.size(), sign) == 0) {
        w.oldSites.push_back(at);
        allowed = at + sign.size();
      }
    mine.clear();
    if (w.oldSites.empty()) continue;

    // The new text.
    std::string& out = w.scratch;
    out.clear();
    out.reserve(body.size() + w.oldSites.size() * with.size());
    w.newSites.clear();
    size_t done = 0;
    for (size_t at : w.oldSites) {
      out.append(body, done, at - done);
      w.newSites.push_back(out.size());
      out.append(with);
      done = at + sign.size();
    }
    out.append(body, done, std::string::npos);
    body.swap(out);
    if (!p.later) continue;

    // Move the positions of the signs still needed.
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(with.size()) - static_cast<std::ptrdiff_t>(sign.size());
    size_t stillActive = 0;
    for (uint32_t k : w.active) {
      std::vector<size_t>& list = w.where[k];
      if (list.empty() || a.lastUse[k] <= i) {
        list.clear();
        w.isActive[k] = 0;
        continue;
      }
      w.active[stillActive++] = k;
      const size_t len = a.patterns[k].size();
      size_t site = 0, kept = 0;
      for (size_t at : list) {
        while (site < w.oldSites.size() && w.oldSites[site] + sign.size() <= at) ++site;
        if (site < w.oldSites.size() && w.oldSites[site] < at + len) continue;  // overlapped: changed
        list[kept++] = static_cast<size_t>(static_cast<std::ptrdiff_t>(at) + static_cast<std::ptrdiff_t>(site) * delta);
      }
      list.resize(kept);
    }
    w.active.resize(stillActive);

    // A sign the change formed lies inside the replacement, or it holds the
    // two bytes that meet at one end of it: look exactly there.
    // They are gathered apart and merged into the sorted lists afterwards.
    w.grown.clear();
    auto found = [&](uint32_t id, size_t start) {
      if (a.lastUse[id] <= i) return;
      std::vector<size_t>& fresh = w.fresh[id];
      if (fresh.empty()) w.grown.push_back(id);
      fresh.push_back(start);
    };
    for (size_t site : w.newSites) {
      a.spanning(body, site, found);
      for (const auto& [id, offset] : p.inside) found(id, site + offset);
      if (!with.empty()) a.spanning(body, site + with.size(), found);
    }
    for (uint32_t id : w.grown) {
      std::vector<size_t>& fresh = w.fresh[id];
      std::vector<size_t>& list = w.where[id];
      std::sort(fresh.begin(), fresh.end());
      if (list.empty() || list.back() < fresh.front()) {
        for (size_t at : fresh) note(id, at);
      } else {
        w.merged.clear();
        std::merge(list.begin(), list.end(), fresh.begin(), fresh.end(), std::back_inserter(w.merged));
        list.swap(w.merged);
      }
      list.erase(std::unique(list.begin(), list.end()), list.end());
      fresh.clear();
    }
  }
}

const SignList& preparedSignList(const std::vector<core::SignPair>& pairs) {
  static std::unique_ptr<SignList> cached;
  if (!cached || cached->source() != pairs) cached = std::make_unique<SignList>(pairs);
  return *cached;
}

void applySignList(std::string& body, const std::vector<core::SignPair>& pairs) {
  preparedSignList(pairs).apply(body);
}

}  // namespace postkeep::fetch
