// Table: the check of the index bag against the records.
#include <algorithm>

#include "xbase/table_impl.h"

namespace postkeep::xbase {
namespace {

// A key made readable for messages: printable ASCII as is, other bytes hex.
std::string showKey(std::string_view key) {
  std::string out;
  bool printable = std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  if (printable) return "'" + std::string(key) + "'";
  static const char* hex = "0123456789ABCDEF";
  out = "0x";
  for (unsigned char c : key) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// Orders by key bytes, then by record number for equal keys, so two entries count as equal only
// when both key and record match; the sort and the merge below rely on this.
bool entryLess(const IndexEntry& a, const IndexEntry& b) {
  int c = a.key.compare(b.key);
  return c < 0 || (c == 0 && a.recno < b.recno);
}

}  // namespace

std::vector<std::string> Table::checkIndex() {
  Impl& d = *impl_;
  std::vector<std::string> out;
  if (!d.bag) return out;
  // Commits the current record first, so that its change is in both the file and the bag; refresh
  // then takes other processes' record count in shared mode.
  d.commit();
  d.refresh();
  // Shared index lock for the whole check, so another process cannot change the bag between
  // reading its tags and scanning them.
  Impl::IndexLock guard(d, LockKind::Shared);
  std::vector<TagInfo> infos = d.bag->tags();
  constexpr size_t kMaxLines = 10;
  for (int t = 0; t < static_cast<int>(infos.size()); ++t) {
    const KeyExpr& expr = d.bag->expr(t);
    const std::string& name = infos[static_cast<size_t>(t)].name;
    std::vector<IndexEntry> expected;
    expected.reserve(d.count());
    d.scanner()([&](uint32_t r, const uint8_t* bytes) { expected.push_back(IndexEntry{expr.eval(bytes), r}); });
    std::stable_sort(expected.begin(), expected.end(), entryLess);
    // For a unique tag, the sort puts the lowest record number first for each key and std::unique
    // keeps that one: records 3 and 7 both keyed 'A' leave only ('A', 3) expected.
    if (infos[static_cast<size_t>(t)].unique) {
      auto last = std::unique(expected.begin(), expected.end(),
                              [](const IndexEntry& a, const IndexEntry& b) { return a.key == b.key; });
      expected.erase(last, expected.end());
    }
    std::vector<IndexEntry> actual;
    actual.reserve(expected.size());
    d.bag->scan(t, [&](const IndexEntry& e) { actual.push_back(e); });
    size_t lines = 0, more = 0;
    // Keeps at most kMaxLines lines per tag; the rest are only counted for the closing summary.
    auto report = [&](std::string line) {
      if (lines < kMaxLines) {
        out.push_back(name + ": " + line);
        ++lines;
      } else {
        ++more;
      }
    };
    // Checks the bag's own scan order; an entry equal to the one before it also counts as out of
    // order.
    for (size_t i = 1; i < actual.size(); ++i)
      if (!entryLess(actual[i - 1], actual[i])) report("entries out of order at record " + std::to_string(actual[i].recno));
    std::vector<IndexEntry> sorted_actual = actual;
    std::sort(sorted_actual.begin(), sorted_actual.end(), entryLess);
    size_t i = 0, j = 0;
    // Merges the two sorted lists: an entry only in expected is missing, one only in the bag does
    // not match. Expected (A,1),(B,2) against actual (B,2),(C,5) reports A missing and (C,5) not
    // matching.
    while (i < expected.size() || j < sorted_actual.size()) {
      if (j >= sorted_actual.size() || (i < expected.size() && entryLess(expected[i], sorted_actual[j]))) {
        report("record " + std::to_string(expected[i].recno) + " key " + showKey(expected[i].key) + " is missing");
        ++i;
      } else if (i >= expected.size() || entryLess(sorted_actual[j], expected[i])) {
        report("entry " + showKey(sorted_actual[j].key) + " for record " + std::to_string(sorted_actual[j].recno) +
               " does not match the table");
        ++j;
      } else {
        ++i;
        ++j;
      }
    }
    if (more > 0) out.push_back(name + ": " + std::to_string(more) + " more differences");
  }
  return out;
}

std::vector<std::string> Table::checkMemos() {
  Impl& d = *impl_;
  std::vector<std::string> out;
  if (!d.memo) return out;
  d.commit();
  d.refresh();
  struct Use {
    uint32_t first, blocks, recno;
    const FieldSlot* slot;
  };
  std::vector<Use> uses;
  d.scanner()([&](uint32_t r, const uint8_t* bytes) {
    for (const FieldSlot& s : d.layout.fields) {
      if (s.def.type != 'M') continue;
      const std::string where = "record " + std::to_string(r) + " field " + s.def.name + ": ";
      try {
        const uint32_t block = dbf::readMemoBlock({reinterpret_cast<const char*>(bytes) + s.offset, s.def.length});
        // Block 0 means the field holds no memo.
        if (block == 0) continue;
        uses.push_back(Use{block, d.memo->inspect(block), r, &s});
      } catch (const Error& e) {
        // Only damage becomes a report line; any other error ends the check.
        if (e.code() != Error::Code::Corrupt) throw;
        out.push_back(where + e.what());
      }
    }
  });
  // Sorted by first block, so each memo's block range is compared with the memo just before it.
  std::sort(uses.begin(), uses.end(), [](const Use& a, const Use& b) { return a.first < b.first; });
  for (size_t i = 1; i < uses.size(); ++i) {
    const Use& a = uses[i - 1];
    const Use& b = uses[i];
    // Widened so first + blocks cannot wrap: a memo at block 10 spanning 3 blocks covers 10 to 12,
    // so one starting at 12 overlaps it.
    if (uint64_t{a.first} + a.blocks > b.first)
      out.push_back("record " + std::to_string(b.recno) + " field " + b.slot->def.name + ": the memo at block " +
                    std::to_string(b.first) + " shares blocks with the memo of record " + std::to_string(a.recno) +
                    " field " + a.slot->def.name);
  }
  return out;
}

}  // namespace postkeep::xbase
