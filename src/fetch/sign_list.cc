#include "fetch/sign_list.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

#include "fetch/text_functions.h"

namespace postkeep::fetch {

// Aho-Corasick automaton over the distinct signs, as a full transition table
// on byte classes (bytes that occur in no sign share class 0).
struct SignList::Automaton {
  struct Pair {
    std::string sign;
    std::string replacement;
    int pattern = -1;  // -1: a sign of blanks only, never applied
  };
  std::vector<Pair> pairs;
  std::vector<std::string> patterns;  // distinct signs
  size_t longest = 0;

  std::array<uint8_t, 256> byteClass{};
  size_t classes = 1;
  std::vector<uint32_t> next;        // state * classes + class
  std::vector<uint32_t> outBegin;    // per state, into outputs
  std::vector<uint32_t> outputs;     // pattern ids ending at the state (suffixes included)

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
    out[0] = ends[0];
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
  }

  // Marks every sign that occurs wholly inside text[from, to).
  void scan(std::string_view text, size_t from, size_t to, std::vector<uint8_t>& found) const {
    uint32_t s = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const uint32_t* table = next.data();
    const size_t width = classes;
    for (size_t i = from; i < to; ++i) {
      s = table[s * width + byteClass[p[i]]];
      const uint32_t b = outBegin[s], e = outBegin[s + 1];
      for (uint32_t o = b; o < e; ++o) found[outputs[o]] = 1;
    }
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
      }
      p.pattern = it->second;
    }
    a.pairs.push_back(std::move(p));
  }
  a.build();
}

SignList::~SignList() = default;
SignList::SignList(SignList&&) noexcept = default;
SignList& SignList::operator=(SignList&&) noexcept = default;

namespace {

// Replaces every occurrence of `what` (left to right, not searched again) and
// records where each replacement starts in the new text.
size_t replaceRecording(std::string& text, std::string_view what, std::string_view with, std::vector<size_t>& sites) {
  sites.clear();
  size_t at = findFrom(text, what, 0);
  if (at == std::string_view::npos) return 0;
  std::string out;
  out.reserve(text.size() + (with.size() > what.size() ? text.size() / 8 : 0));
  size_t done = 0;
  while (at != std::string_view::npos) {
    out.append(text, done, at - done);
    sites.push_back(out.size());
    out.append(with);
    done = at + what.size();
    at = findFrom(text, what, done);
  }
  out.append(text, done, std::string::npos);
  text.swap(out);
  return sites.size();
}

}  // namespace

void SignList::apply(std::string& body) const {
  const Automaton& a = *automaton_;
  if (a.patterns.empty() || body.empty()) return;
  std::vector<uint8_t> found(a.patterns.size(), 0);
  a.scan(body, 0, body.size(), found);
  std::vector<size_t> sites;
  const size_t reach = a.longest - 1;  // a sign formed at a change overlaps it
  for (const Automaton::Pair& p : a.pairs) {
    if (p.pattern < 0 || !found[static_cast<size_t>(p.pattern)]) continue;
    found[static_cast<size_t>(p.pattern)] = 0;
    if (replaceRecording(body, p.sign, p.replacement, sites) == 0) continue;
    // Any sign occurring now that did not occur before touches a replaced
    // place; scan those neighbourhoods (merged) again.
    size_t windowStart = 0, windowEnd = 0;
    bool open = false;
    for (size_t site : sites) {
      const size_t start = site > reach ? site - reach : 0;
      const size_t end = std::min(body.size(), site + p.replacement.size() + reach);
      if (open && start <= windowEnd) {
        windowEnd = std::max(windowEnd, end);
        continue;
      }
      if (open) a.scan(body, windowStart, windowEnd, found);
      windowStart = start;
      windowEnd = end;
      open = true;
    }
    if (open) a.scan(body, windowStart, windowEnd, found);
    if (body.empty()) return;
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
